// quillamoro's command line: what each asks for, and the usage errors with
// their reasons.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/track_list.h"

namespace {

Command parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "quillamoro");
    return command_line_parse(static_cast<int>(arguments.size()), arguments.data());
}

std::string shown(const std::vector<const char*>& arguments) {
    std::string text;
    for (const char* argument : arguments) text += std::string(text.empty() ? "" : " ") + "'" + argument + "'";
    return text.empty() ? "(nothing)" : text;
}

struct Expected {
    CommandAction action = CommandAction::play;
    std::vector<std::string> songs = {};
    std::vector<std::string> playlists = {};
    bool shuffle = false;
    bool seed_given = false;
    std::uint64_t seed = 0;
    std::int64_t repeats = 0;
    bool loop = false;
    std::uint32_t muted_tracks = 0;
    std::int32_t buffer_ms = buffer_default_ms;
    std::int32_t stereo_percent = 100;
    Replay replay = Replay::compact;  // forced when replay_given; the embedded song's otherwise
    bool replay_given = false;
};

}  // namespace

TEST(CommandLine, WhatEachGoodCommandLineAsksFor) {
    using A = CommandAction;
    const struct {
        std::vector<const char*> arguments;
        Expected expected;
    } cases[] = {
        {{}, {.replay = Replay::compact}},
        {{"--replay", "tracker"}, {.replay = Replay::tracker, .replay_given = true}},
        {{"--replay", "protracker", "a.mod"}, {.songs = {"a.mod"}, .replay = Replay::protracker, .replay_given = true}},
        {{"a.mod", "b.xm"}, {.songs = {"a.mod", "b.xm"}}},  // each by its own format
        {{"song.xm"}, {.songs = {"song.xm"}}},
        {{"a.xm", "music", "b.xm"}, {.songs = {"a.xm", "music", "b.xm"}}},
        {{"--", "-odd-name.xm", "--shuffle"}, {.songs = {"-odd-name.xm", "--shuffle"}}},
        {{"-"}, {.songs = {"-"}}},  // a file named "-", as far as we know
        {{"song.xm", "--replay", "compact"}, {.songs = {"song.xm"}, .replay = Replay::compact, .replay_given = true}},
        {{"--playlist", "a.m3u", "x.xm", "--playlist", "b.m3u"},
         {.songs = {"x.xm"}, .playlists = {"a.m3u", "b.m3u"}}},
        {{"--playlist", "a.m3u"}, {.playlists = {"a.m3u"}}},
        {{"--shuffle", "dir"}, {.songs = {"dir"}, .shuffle = true}},
        {{"--seed", "0", "--shuffle", "dir"}, {.songs = {"dir"}, .shuffle = true, .seed_given = true, .seed = 0}},
        {{"--shuffle", "--seed", "18446744073709551615", "dir"},
         {.songs = {"dir"}, .shuffle = true, .seed_given = true, .seed = 18446744073709551615ull}},
        {{"--repeat", "0", "a.xm"}, {.songs = {"a.xm"}, .repeats = 0}},
        {{"--repeat", "3", "a.xm"}, {.songs = {"a.xm"}, .repeats = 3}},
        {{"--repeat", "9223372036854775807", "a.xm"}, {.songs = {"a.xm"}, .repeats = 9223372036854775807}},
        {{"a.xm", "--repeat", "forever", "--shuffle"}, {.songs = {"a.xm"}, .shuffle = true, .repeats = -1}},
        {{"--loop", "a.xm"}, {.songs = {"a.xm"}, .loop = true}},
        {{"--loop", "--shuffle", "dir"}, {.songs = {"dir"}, .shuffle = true, .loop = true}},
        {{"--mute", "3,5-8", "a.xm"}, {.songs = {"a.xm"}, .muted_tracks = 0x000000F4}},
        {{"--mute", "1", "a.xm", "--mute", "32"}, {.songs = {"a.xm"}, .muted_tracks = 0x80000001}},  // they add up
        {{"--mute", "1-32", "a.xm"}, {.songs = {"a.xm"}, .muted_tracks = 0xFFFFFFFF}},
        {{"--solo", "2", "a.xm"}, {.songs = {"a.xm"}, .muted_tracks = 0xFFFFFFFD}},
        {{"--solo", "1-4", "--solo", "32", "--playlist", "p.m3u"},
         {.playlists = {"p.m3u"}, .muted_tracks = 0x7FFFFFF0}},
        {{"--solo", "1-32", "a.xm"}, {.songs = {"a.xm"}, .muted_tracks = 0}},
        {{"--buffer", "40", "a.xm"}, {.songs = {"a.xm"}, .buffer_ms = 40}},
        {{"a.xm", "--buffer", "2000"}, {.songs = {"a.xm"}, .buffer_ms = 2000}},
        {{"--stereo", "0", "a.xm"}, {.songs = {"a.xm"}, .stereo_percent = 0}},
        {{"a.mod", "--stereo", "100"}, {.songs = {"a.mod"}, .stereo_percent = 100}},
        {{"--stereo", "35"}, {.stereo_percent = 35, .replay = Replay::compact}},  // the built-in song takes it too
        {{"--info", "a.xm", "dir"}, {.action = A::info, .songs = {"a.xm", "dir"}}},
        {{"--playlist", "p.m3u", "--info", "--replay", "compact"},
         {.action = A::info, .playlists = {"p.m3u"}, .replay = Replay::compact, .replay_given = true}},
        {{"--help"}, {.action = A::help, .replay = Replay::compact}},
        {{"--shuffle", "-h", "--bogus"}, {.action = A::help, .shuffle = true, .replay = Replay::compact}},
        {{"song.xm", "--version"}, {.action = A::version, .songs = {"song.xm"}, .replay = Replay::compact}},
        {{"-V"}, {.action = A::version, .replay = Replay::compact}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        const Command command = parse(c.arguments);
        EXPECT_EQ(command.error, "");
        EXPECT_EQ(command.action, c.expected.action);
        EXPECT_EQ(command.songs, c.expected.songs);
        EXPECT_EQ(command.playlists, c.expected.playlists);
        EXPECT_EQ(command.shuffle, c.expected.shuffle);
        EXPECT_EQ(command.seed_given, c.expected.seed_given);
        EXPECT_EQ(command.seed, c.expected.seed);
        EXPECT_EQ(command.repeats, c.expected.repeats);
        EXPECT_EQ(command.loop, c.expected.loop);
        EXPECT_EQ(command.muted_tracks, c.expected.muted_tracks);
        EXPECT_EQ(command.buffer_ms, c.expected.buffer_ms);
        EXPECT_EQ(command.stereo_percent, c.expected.stereo_percent);
        EXPECT_EQ(command.replay_given, c.expected.replay_given);
        EXPECT_EQ(command.song_replay().forced, c.expected.replay_given);
        if (c.expected.action == CommandAction::play || c.expected.action == CommandAction::info) {
            EXPECT_EQ(command.replay, c.expected.replay);
            if (c.expected.replay_given) {
                EXPECT_EQ(command.song_replay().replay, c.expected.replay);
            }
        }
        EXPECT_EQ(command.plays_embedded_song(), c.expected.songs.empty() && c.expected.playlists.empty());
    }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"--loud"}, "unknown option '--loud'"},
        {{"-x", "a.xm"}, "unknown option '-x'"},
        {{"--shuffle=1", "a.xm"}, "unknown option '--shuffle=1'"},
        {{"--replay", "ft2", "a.xm"}, "--replay wants compact, tracker or protracker, not 'ft2'"},
        {{"--replay", "ProTracker", "a.mod"}, "--replay wants compact, tracker or protracker, not 'ProTracker'"},
        {{"--replay", "compact", "--replay", "tracker"}, "--replay given more than once"},
        {{"a.xm", "--replay"}, "--replay needs a value"},
        {{"a.xm", "--playlist"}, "--playlist needs a value"},
        {{"--playlist", ""}, "the playlist name is empty"},
        {{"--shuffle", "--shuffle", "a.xm"}, "--shuffle given more than once"},
        {{"--loop", "a.xm", "--loop"}, "--loop given more than once"},
        {{"--info", "--info", "a.xm"}, "--info given more than once"},
        {{"--shuffle", "a.xm", "--seed"}, "--seed needs a value"},
        {{"--shuffle", "--seed", "1", "--seed", "2", "a.xm"}, "--seed given more than once"},
        {{"--shuffle", "--seed", "-1", "a.xm"}, "--seed wants a whole number from 0 to 18446744073709551615, not '-1'"},
        {{"--shuffle", "--seed", "18446744073709551616", "a.xm"},
         "--seed wants a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {{"--shuffle", "--seed", "0x10", "a.xm"},
         "--seed wants a whole number from 0 to 18446744073709551615, not '0x10'"},
        {{"--shuffle", "--seed", "", "a.xm"}, "--seed wants a whole number from 0 to 18446744073709551615, not ''"},
        {{"--shuffle", "--seed", " 5", "a.xm"}, "--seed wants a whole number from 0 to 18446744073709551615, not ' 5'"},
        {{"--seed", "5", "a.xm"}, "--seed needs --shuffle"},
        {{"--repeat", "-1", "a.xm"}, "--repeat wants a whole number or forever, not '-1'"},
        {{"--repeat", "9223372036854775808", "a.xm"},
         "--repeat wants a whole number or forever, not '9223372036854775808'"},
        {{"--repeat", "Forever", "a.xm"}, "--repeat wants a whole number or forever, not 'Forever'"},
        {{"--repeat", "2", "--repeat", "2", "a.xm"}, "--repeat given more than once"},
        {{"--loop", "--repeat", "0", "a.xm"}, "--repeat cannot go with --loop, which plays until Escape"},
        {{"--info"}, "--info needs a song, folder or playlist"},
        {{"--info", "--replay", "compact"}, "--info needs a song, folder or playlist"},
        {{"--info", "--shuffle", "a.xm"}, "--info plays nothing: --shuffle cannot go with it"},
        {{"--info", "a.xm", "--repeat", "1"}, "--info plays nothing: --repeat cannot go with it"},
        {{"--loop", "--info", "a.xm"}, "--info plays nothing: --loop cannot go with it"},
        // The built-in song plays alone, as it always has.
        {{"--shuffle"}, "--shuffle needs a song, folder or playlist"},
        {{"--loop", "--replay", "tracker"}, "--loop needs a song, folder or playlist"},
        {{"--repeat", "forever"}, "--repeat needs a song, folder or playlist"},
        {{"--seed", "3"}, "--seed needs a song, folder or playlist"},
        {{"--mute", "1"}, "--mute needs a song, folder or playlist"},
        {{"--solo", "1", "--replay", "compact"}, "--solo needs a song, folder or playlist"},
        {{"--info", "a.xm", "--mute", "2"}, "--info plays nothing: --mute cannot go with it"},
        {{"a.xm", "--mute", "1", "--solo", "2"}, "--mute cannot go with --solo, which silences every other track"},
        {{"--solo", "2", "--mute", "1", "a.xm"}, "--mute cannot go with --solo, which silences every other track"},
        {{"a.xm", "--mute"}, "--mute needs a value"},
        {{"--mute", "x", "a.xm"}, "--mute wants track numbers 1 to 32 like 3,5-8, not 'x'"},
        {{"--solo", "33", "a.xm"}, "--solo wants track numbers 1 to 32 like 3,5-8, not '33'"},
        {{"--mute", "", "a.xm"}, "--mute wants track numbers 1 to 32 like 3,5-8, not ''"},
        {{"--buffer", "39", "a.xm"}, "--buffer wants milliseconds from 40 to 2000, not '39'"},
        {{"--buffer", "2001", "a.xm"}, "--buffer wants milliseconds from 40 to 2000, not '2001'"},
        {{"--buffer", "1e3", "a.xm"}, "--buffer wants milliseconds from 40 to 2000, not '1e3'"},
        {{"--buffer", "200"}, "--buffer needs a song, folder or playlist"},
        {{"--stereo", "101", "a.xm"}, "--stereo wants a percentage from 0 to 100, not '101'"},
        {{"--stereo", "-1", "a.xm"}, "--stereo wants a percentage from 0 to 100, not '-1'"},
        {{"--stereo", "50%", "a.xm"}, "--stereo wants a percentage from 0 to 100, not '50%'"},
        {{"--stereo", "0.5", "a.xm"}, "--stereo wants a percentage from 0 to 100, not '0.5'"},
        {{"--stereo", "", "a.xm"}, "--stereo wants a percentage from 0 to 100, not ''"},
        {{"--stereo", "99999999999999999999", "a.xm"},
         "--stereo wants a percentage from 0 to 100, not '99999999999999999999'"},
        {{"a.xm", "--stereo"}, "--stereo needs a value"},
        {{"--stereo", "10", "--stereo", "20", "a.xm"}, "--stereo given more than once"},
        {{"--info", "a.xm", "--stereo", "50"}, "--info plays nothing: --stereo cannot go with it"},
        // The first option that needs a song is named, not --stereo, which does not.
        {{"--stereo", "50", "--loop"}, "--loop needs a song, folder or playlist"},
    };
    for (const auto& c : cases) {
        const Command command = parse(c.arguments);
        EXPECT_EQ(command.action, CommandAction::usage_error) << shown(c.arguments);
        EXPECT_EQ(command.error, c.error) << shown(c.arguments);
    }
}

// Every option the parser takes is in the usage, and the usage's lines fit a
// terminal of 80 columns.
TEST(CommandLine, TheUsageNamesEveryOptionWithinEightyColumns) {
    const std::string usage = command_line_usage();
    for (const char* option : {"--replay", "--playlist", "--shuffle", "--seed", "--repeat", "--loop", "--mute",
                               "--solo", "--buffer", "--stereo", "--info", "--help", "--version", "-h", "-V"})
        EXPECT_NE(usage.find(std::string(" ") + option), std::string::npos) << option;
    for (std::size_t start = 0; start < usage.size();) {
        const std::size_t end = usage.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every line ends in a line feed";
        EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

// Numbers and ranges become bits from track 1 up; anything else is refused
// whole.
TEST(TrackList, NumbersAndRangesBecomeBits) {
    const struct {
        const char* text;
        bool taken;
        std::uint32_t tracks;
    } cases[] = {
        {"1", true, 0x00000001},
        {"32", true, 0x80000000},
        {"3,5-8", true, 0x000000F4},
        {"1-32", true, 0xFFFFFFFF},
        {"7-7", true, 0x00000040},
        {"8,1,8", true, 0x00000081},    // any order, twice is once
        {"1-3,2-4", true, 0x0000000F},  // overlapping ranges
        {"04", true, 0x00000008},
        {"0", false, 0},
        {"33", false, 0},
        {"1-33", false, 0},
        {"0-3", false, 0},
        {"99999999999999999999", false, 0},
        {"8-5", false, 0},
        {"", false, 0},
        {",", false, 0},
        {"1,", false, 0},
        {",1", false, 0},
        {"1,,2", false, 0},
        {"1-", false, 0},
        {"-3", false, 0},
        {"1--3", false, 0},
        {"1-2-3", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ,2", false, 0},
        {"1;2", false, 0},
        {"x", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t tracks = 0xA5A5A5A5;  // left alone when refused
        EXPECT_EQ(track_list_parse(c.text, tracks), c.taken) << "'" << c.text << "'";
        EXPECT_EQ(tracks, c.taken ? c.tracks : 0xA5A5A5A5) << "'" << c.text << "'";
    }
}
