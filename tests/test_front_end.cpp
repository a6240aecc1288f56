// The front end's pieces: the status line's text, and the song's length that
// the status line shows as its total time (the command line:
// test_command_line.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/no_sound.h"
#include "app/song_credit.h"
#include "app/status_line.h"
#include "module/file_cut_text.h"
#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/run_process.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_writer.h"

namespace {

// Each order position one row of speed 3; `tempo_from` sets 150 BPM (F96) on
// the row of that position, or never when negative.
std::vector<std::uint8_t> one_row_song(int orders, int tempo_from = -1) {
    XmSong song = xm_song_basic(1);
    song.speed = 3;
    song.patterns = {xm_pattern(1), xm_pattern(1)};
    xm_cell(song, 0, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(song, 1, 0, 0) = {49, 1, 0, 0xF, 150};
    song.orders.clear();
    for (int i = 0; i < orders; ++i) song.orders.push_back(tempo_from >= 0 && i >= tempo_from ? 1 : 0);
    return xm_write(song);
}

constexpr std::uint64_t FNV_OFFSET_BASIS = 14695981039346656037ull;

// FNV-1a over the PCM of the player's next `blocks` blocks, going on from `hash`.
std::uint64_t render_hash(Player* player, int blocks, std::uint64_t hash = FNV_OFFSET_BASIS) {
    for (int i = 0; i < blocks; ++i) {
        for (const std::int16_t value : test_render(player, player->block_frames))
            hash = (hash ^ static_cast<std::uint16_t>(value)) * 1099511628211ull;
    }
    return hash;
}

// The same over `blocks` blocks from the start, on a player of its own.
std::uint64_t render_hash(const Module* module, int blocks) {
    TestPlayer player = test_player(module);
    return player ? render_hash(player.get(), blocks) : 0;
}

constexpr std::int32_t rate = 44100;
constexpr std::int64_t no_limit = std::int64_t{30} * 60 * rate;

}  // namespace

TEST(StatusLine, TextShowsPositionPatternAndBothTimes) {
    struct Case {
        std::int32_t order, song_length, pattern;
        std::int64_t elapsed_frames, total_frames;
        const char* text;
    };
    const Case cases[] = {
        {0, 108, 0, 0, 44100 * 195, "Order 000/108  Pattern 000  00:00 / 03:15"},
        {107, 108, 12, 44100 * 195 - 1, 44100 * 195, "Order 107/108  Pattern 012  03:14 / 03:15"},
        {5, 6, 255, 44100 * 61, -1, "Order 005/006  Pattern 255  01:01 / --:--"},
        {0, 1, 0, std::int64_t{44100} * 6000, 44100, "Order 000/001  Pattern 000  100:00 / 00:01"},
    };
    for (const Case& c : cases) {
        char text[status_text_size];
        const std::size_t length =
            status_line_format(text, sizeof text, c.order, c.song_length, c.pattern, c.elapsed_frames, c.total_frames);
        EXPECT_EQ(std::string(text, length), c.text);
    }
}

// A narrow console gets the longest form that leaves its last column free,
// so that the line never wraps.
TEST(StatusLine, TheLongestFormThatFitsTheConsole) {
    const StatusValues values{12, 108, 5, 44100 * 42, 44100 * 195};
    struct Case {
        std::int32_t columns;
        const char* text;
    };
    const Case cases[] = {
        {0, "Order 012/108  Pattern 005  00:42 / 03:15"},  // width not known
        {80, "Order 012/108  Pattern 005  00:42 / 03:15"},
        {42, "Order 012/108  Pattern 005  00:42 / 03:15"},
        {41, "Ord 012/108 Pat 005 00:42/03:15"},
        {30, "012/108 00:42/03:15"},
        {20, "012/108 00:42/03:15"},
        {19, "00:42/03:15"},
        {11, "00:42"},
        {6, "00:42"},
        {5, ""},
    };
    for (const Case& c : cases) {
        char text[status_text_size];
        const std::size_t length = status_line_fit(text, sizeof text, &values, c.columns);
        EXPECT_EQ(std::string(text, length), c.text) << c.columns << " columns";
    }
    // Paused, every form says so, and the word counts in its width.
    StatusValues paused = values;
    paused.paused = true;
    const Case paused_cases[] = {
        {80, "Order 012/108  Pattern 005  00:42 / 03:15  Paused"},
        {50, "Order 012/108  Pattern 005  00:42 / 03:15  Paused"},
        {49, "Ord 012/108 Pat 005 00:42/03:15  Paused"},
        {14, "00:42  Paused"},
        {13, ""},
    };
    for (const Case& c : paused_cases) {
        char text[status_text_size];
        const std::size_t length = status_line_fit(text, sizeof text, &paused, c.columns);
        EXPECT_EQ(std::string(text, length), c.text) << c.columns << " columns, paused";
    }
    const std::pair<std::int32_t, const char*> silent[] = {
        {0, "No sound device: nothing will be heard"}, {39, "No sound device: nothing will be heard"},
        {38, "No sound device"}, {15, "No sound"}, {8, ""},
    };
    for (const auto& [columns, line] : silent) {
        char text[status_text_size];
        const std::size_t length = status_line_fit(text, sizeof text, nullptr, columns);
        EXPECT_EQ(std::string(text, length), line) << columns << " columns";
    }
}

// Without a sound device: the program's own song on a console waits for
// Escape without a word; a file song says why; with no console to press
// Escape in, nothing could end the program, so it says why and exits.
TEST(NoSound, WhatTheProgramDoes) {
    EXPECT_EQ(no_sound_action(false, true), NoSound::wait);
    EXPECT_EQ(no_sound_action(true, true), NoSound::tell_and_wait);
    EXPECT_EQ(no_sound_action(false, false), NoSound::tell_and_exit);
    EXPECT_EQ(no_sound_action(true, false), NoSound::tell_and_exit);
}

// The song's own name and tracker, from its header: printable characters
// only, trimmed.
TEST(SongCredit, NameAndTrackerAsTheHeaderHasThem) {
    struct Case {
        const char* name;
        const char* tracker;
        const char* line;
    };
    const Case cases[] = {
        {"walk", "FastTracker v2.00", "Song: walk   Tracker: FastTracker v2.00\n"},
        {"  padded name       ", "MilkyTracker        ", "Song: padded name   Tracker: MilkyTracker\n"},
        {"tab\tand\x1B[2Jescape", "", "Song: tab and [2Jescape\n"},
        {"caf\xE9 \xFF", "Open\x7FMPT", "Song: caf? ?   Tracker: Open MPT\n"},
        {"", "", "Song: (no name)\n"},
        {"\x01\x02  ", "x", "Song: (no name)   Tracker: x\n"},
    };
    for (const Case& c : cases) {
        Module module{};
        std::snprintf(module.name, sizeof module.name, "%s", c.name);
        std::snprintf(module.tracker_name, sizeof module.tracker_name, "%s", c.tracker);
        EXPECT_EQ(song_credit_line(module), c.line) << c.name;
    }
}

// The words for each place a file may end in.
TEST(FileCutText, NamesThePartAndWhatFollowsIt) {
    struct Case {
        FileCut cut;
        const char* text;
    };
    const Case cases[] = {
        {{FilePart::none, 0, 0, 0, 0, 0, 0, SongFormat::xm}, ""},
        {{FilePart::header, 0, 0, 340, 900, 2, 3, SongFormat::xm},
         "cut short at byte 340, inside the header: at least 900 bytes are missing and play as silence: "
         "the rest of the header, patterns 0 to 1, instruments 1 to 3"},
        {{FilePart::pattern, 0, 0, 400, 7825, 4, 8, SongFormat::xm},
         "cut short at byte 400, inside pattern 0: at least 7825 bytes are missing and play as silence: "
         "the rest of pattern 0, patterns 1 to 4, instruments 1 to 8"},
        {{FilePart::pattern, 5, 0, 4000, 10, 0, 1, SongFormat::xm},
         "cut short at byte 4000, inside pattern 5: at least 10 bytes are missing and play as silence: "
         "the rest of pattern 5, instrument 1"},
        {{FilePart::instrument, 1, 0, 5000, 300, 1, 1, SongFormat::xm},
         "cut short at byte 5000, inside instrument 2: at least 300 bytes are missing and play as silence: "
         "the rest of instrument 2, instrument 3"},
        {{FilePart::sample, 2, 1, 9000, 1, 0, 0, SongFormat::xm},
         "cut short at byte 9000, inside sample 1 of instrument 3: at least 1 byte is missing and plays as "
         "silence: the rest of sample 1 of instrument 3"},
        // A MOD's samples are its instruments, numbered from 1.
        {{FilePart::pattern, 1, 0, 2000, 1332, 0, 4, SongFormat::mod},
         "cut short at byte 2000, inside pattern 1: at least 1332 bytes are missing and play as silence: "
         "the rest of pattern 1, samples 1 to 4"},
        {{FilePart::sample, 2, 0, 3200, 132, 0, 5, SongFormat::mod},
         "cut short at byte 3200, inside sample 3: at least 132 bytes are missing and play as silence: "
         "the rest of sample 3, samples 4 to 8"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_cut_text(c.cut), c.text);
}

TEST(SongLength, TheDryRunCountsEveryTickUntilTheSongGoesBack) {
    struct Case {
        int orders, tempo_from;
        std::int64_t frames;
    };
    const Case cases[] = {
        {5, -1, 5 * 3 * 882},                 // 125 BPM: 882 frames a tick
        {4, 2, 2 * 3 * 882 + 2 * 3 * 735},    // 150 BPM from position 2: 735
        {1, -1, 3 * 882},                     // one position: back to itself
    };
    for (const Case& c : cases) {
        Module* module = memory_stream_load(one_row_song(c.orders, c.tempo_from));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(output_song_frames(module, rate, no_limit), c.frames) << c.orders << " positions";
        EXPECT_EQ(output_song_frames(module, rate, c.frames - 1), -1) << "beyond the limit";
        module_release(module);
    }
}

TEST(SongLength, TheDryRunLeavesNothingBehindForThePlayThatFollows) {
    const std::vector<std::uint8_t> song = read_file_bytes(corpus_songs().front().c_str());
    ASSERT_FALSE(song.empty());
    Module* module = memory_stream_load(song);
    ASSERT_NE(module, nullptr);
    const std::uint64_t fresh = render_hash(module, 200);
    const std::int64_t frames = output_song_frames(module, rate, no_limit);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(render_hash(module, 200), fresh);

    // Nor in the middle of a play: the dry run runs on its own player, counts
    // the same, and the play goes on as if it had not run.
    TestPlayer player = test_player(module, rate);
    ASSERT_NE(player, nullptr);
    const std::uint64_t first_half = render_hash(player.get(), 100);
    EXPECT_EQ(output_song_frames(module, rate, no_limit), frames);
    EXPECT_EQ(render_hash(player.get(), 100, first_half), fresh);
    module_free(player.get(), module);
}

TEST(SongLength, AgreesWithWhereXmrenderStopsUnderEachReplay) {
    const std::string song = corpus_songs().front();
    for (Replay replay : xm_replays) {
        Module* module = memory_stream_load(read_file_bytes(song.c_str()), nullptr, replay);
        ASSERT_NE(module, nullptr);
        const std::int64_t frames = output_song_frames(module, rate, no_limit);
        module_release(module);

        const std::string wav = testing::TempDir() + "song_length.wav";
        const ProcessResult result = run_process(
            {std::string(QUILL_BIN_DIR) + "/xmrender", "--song", song, "--replay", replay_name(replay), wav}, 300);
        ASSERT_EQ(result.exit_code, 0) << result.standard_error;
        std::ifstream in(wav, std::ios::binary | std::ios::ate);
        const std::int64_t bytes = static_cast<std::int64_t>(in.tellg());
        std::remove(wav.c_str());
        EXPECT_EQ(frames, (bytes - 44) / 4) << song << " " << replay_name(replay);
    }
}
