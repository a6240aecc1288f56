// The program with many songs, as a listener runs it: songs one after
// another without a gap (the capture on SDL's disk driver is the songs'
// renders back to back), the credit line of each as it starts, files and
// folders that give nothing named and skipped, the order of --shuffle with a
// seed and of --repeat, and the exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/play_order.h"
#include "module/song_file.h"
#include "sequencer/channel.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"

namespace {

const std::string program = std::string(QUILL_BIN_DIR) + "/quillamoro";
const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";

// A song that ends by itself after `rows` rows of 3 ticks (2,646 frames a
// row): notes on two tracks panned apart, a looped wave, its own name.
std::vector<std::uint8_t> short_song(const std::string& name, std::uint8_t note, std::uint16_t rows) {
    XmSong song = xm_song_basic(2);
    song.name = name;
    song.speed = 3;
    std::vector<std::int16_t> wave;
    for (int i = 0; i < 50; ++i) wave.push_back(static_cast<std::int16_t>((i * 29 % 50 - 25) * 4));
    song.instruments[0].samples[0] = xm_sample_8bit(wave, XM_LOOP_FORWARD, 0, 50);
    song.patterns = {xm_pattern(rows)};
    for (std::uint16_t row = 0; row < rows; row += 2)
        xm_cell(song, 0, row, row / 2 % 2) = {static_cast<std::uint8_t>(note + row % 7), 1, 0, 0x8,
                                              static_cast<std::uint8_t>(row / 2 % 2 ? 0xD0 : 0x30)};
    return xm_write(song);
}

// A short song of the same kind as a MOD: 4 tracks at speed 3, notes taking turns on a left
// track (0) and two right ones (1 and 2), and a break on the last row, so
// that it ends by itself after `rows` rows of 2,646 frames.
std::vector<std::uint8_t> short_mod(const std::string& name, int note, int rows) {
    ModSong song = mod_song_basic(4);
    song.name = name;
    mod_cell(song, 0, 0, 2) = {0, 0, 0xF, 0x03};
    for (int row = 0; row < rows; row += 2)
        mod_cell(song, 0, row, row / 2 % 3) = {mod_note_period(note + row % 7), 1, 0, 0};
    mod_cell(song, 0, rows - 1, 2) = {0, 0, 0xD, 0x00};
    return mod_write(song);
}

// The names of the songs whose credit lines the program printed, in order.
std::vector<std::string> credited(const std::string& output) {
    std::vector<std::string> names;
    for (std::size_t at = output.find("Song: "); at != std::string::npos; at = output.find("Song: ", at + 1)) {
        const std::size_t end = output.find("  ", at + 6);
        names.push_back(output.substr(at + 6, end - at - 6));
    }
    return names;
}

ProcessResult play(const std::vector<std::string>& arguments, const std::string& capture = "") {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment{"SDL_AUDIODRIVER=dummy"};
    if (!capture.empty()) environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture};
    return run_process(command, 60, environment);
}

std::size_t leading_zeros(const std::vector<std::uint8_t>& data, std::size_t from) {
    std::size_t at = from;
    while (at < data.size() && data[at] == 0) ++at;
    return (at - from) & ~std::size_t{3};
}

// With --stereo the device hears the renders at that width too: the ring's
// player narrows what it hands out, the second song's start included, which
// a player of its own set up before it was queued.
TEST(SongLists, TwoSongsPlayBackToBackWithoutAGap) {
    TempDir folder;
    const std::string first = folder.file("first.xm");
    // The second is a MOD: the ring takes a song of the other replay as
    // gaplessly, and the device hears what xmrender renders of it.
    const std::string second = folder.file("second.mod");
    write_file_bytes(first, short_song("alpha", 49, 13));  // 34,398 frames: not a whole number of blocks
    write_file_bytes(second, short_mod("beta", 13, 10));
    std::vector<std::uint8_t> full_width;
    const std::vector<std::vector<std::string>> widths = {{}, {"--stereo", "30"}};
    for (const std::vector<std::string>& stereo : widths) {
        SCOPED_TRACE(stereo.empty() ? "full width" : "--stereo 30");
        const std::string capture = folder.file("device.raw");
        std::vector<std::string> arguments = stereo;
        arguments.insert(arguments.end(), {first, second});
        const ProcessResult result = play(arguments, capture);
        ASSERT_EQ(result.exit_code, 0) << result.standard_error;
        EXPECT_EQ(credited(result.standard_output), (std::vector<std::string>{"alpha", "beta"}));

        std::vector<std::uint8_t> expected;
        for (const std::string& song : {first, second}) {
            const std::string wav = song + ".wav";
            std::vector<std::string> render_command = {xmrender, "--song", song, wav};
            render_command.insert(render_command.end(), stereo.begin(), stereo.end());
            const ProcessResult render = run_process(render_command, 60);
            ASSERT_EQ(render.exit_code, 0) << render.standard_error;
            const std::vector<std::uint8_t> bytes = read_file_bytes(wav);
            ASSERT_GT(bytes.size(), 44u);
            expected.insert(expected.end(), bytes.begin() + 44, bytes.end());
        }
        ASSERT_EQ(expected.size(), (34398u + 26460u) * 4);
        if (stereo.empty()) {
            full_width = expected;
        } else {
            EXPECT_NE(expected, full_width) << "the songs are panned: a narrower render differs";
        }
        // The device hears silence until the ring starts; from the first sound on
        // it must be the two renders, one straight after the other.
        const std::vector<std::uint8_t> device = read_file_bytes(capture);
        const std::size_t device_start = leading_zeros(device, 0);
        const std::size_t expected_start = leading_zeros(expected, 0);
        const std::size_t compared = expected.size() - expected_start;
        ASSERT_GE(device.size(), device_start + compared) << "the program ended before the second song was heard";
        std::size_t first_difference = compared;
        for (std::size_t i = 0; i < compared; ++i)
            if (device[device_start + i] != expected[expected_start + i]) {
                first_difference = i;
                break;
            }
        EXPECT_EQ(first_difference, compared) << "first difference at frame " << first_difference / 4
                                               << " (the second song starts at frame " << 34398 - expected_start / 4
                                               << ")";
        std::remove(capture.c_str());
    }
}

TEST(SongLists, LoopPlaysTheSongOnUntilTheProgramIsEnded) {
    TempDir folder;
    const std::string song = folder.file("song.xm");
    write_file_bytes(song, short_song("alpha", 49, 4));  // 10,584 frames to its natural end
    const std::string capture = folder.file("device.raw");
    const ProcessResult result = run_process({program, "--loop", song, song}, 4,
                                             {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
    EXPECT_TRUE(result.timed_out) << "ended by itself: " << result.exit_code;
    EXPECT_EQ(credited(result.standard_output), std::vector<std::string>{"alpha"}) << "the second is never reached";

    // What it played past the end is the song going round, as a render past
    // the end has it.
    const std::string wav = folder.file("render.wav");
    ASSERT_EQ(run_process({xmrender, "--song", song, "--seconds", "1.5", wav}, 60).exit_code, 0);
    const std::vector<std::uint8_t> rendered = read_file_bytes(wav);
    const std::vector<std::uint8_t> device = read_file_bytes(capture);
    const std::size_t device_start = leading_zeros(device, 0);
    const std::size_t render_start = 44 + leading_zeros(rendered, 44);
    const std::size_t compared = rendered.size() - render_start;
    ASSERT_GE(device.size(), device_start + compared);
    EXPECT_TRUE(std::equal(rendered.begin() + static_cast<std::ptrdiff_t>(render_start), rendered.end(),
                           device.begin() + static_cast<std::ptrdiff_t>(device_start)));
}

struct ListFolder {
    TempDir folder;
    std::string a, b, c;
    ListFolder() {
        a = folder.file("a.xm");
        b = folder.file("b.xm");
        c = folder.file("c.xm");
        write_file_bytes(a, short_song("alpha", 49, 4));
        write_file_bytes(b, short_song("beta", 52, 4));
        write_file_bytes(c, short_song("gamma", 55, 4));
    }
};

TEST(SongLists, WhatCannotPlayIsNamedAndTheRestPlays) {
    ListFolder songs;
    const std::string empty = songs.folder.file("empty");
    mkdir(empty.c_str(), 0755);
    write_file_bytes(songs.folder.file("empty/notes.txt"), {'h', 'i'});
    const std::string garbage = songs.folder.file("garbage.xm");
    write_file_bytes(garbage, std::vector<std::uint8_t>(600, 0x41));
    const std::string playlist = songs.folder.file("list.m3u");
    const std::string listed = "# a comment\r\nb.xm\r\n\r\nnot-here.xm\r\n";
    write_file_bytes(playlist, std::vector<std::uint8_t>(listed.begin(), listed.end()));
    const std::string missing = songs.folder.file("missing.xm");
    // A MOD of four rows at speed 1: it plays by protracker unless a replay is forced.
    ModSong delta = mod_song_basic(4);
    delta.name = "delta";
    mod_cell(delta, 0, 0, 0) = {mod_note_period(13), 1, 0, 0};
    mod_cell(delta, 0, 0, 1) = {0, 0, 0xF, 0x01};
    mod_cell(delta, 0, 3, 2) = {0, 0, 0xD, 0x00};
    const std::string mod = songs.folder.file("delta.mod");
    write_file_bytes(mod, mod_write(delta));
    const SongLoad refused = song_load_file(mod.c_str(), Replay::tracker, replay_tick_handler(Replay::tracker));
    EXPECT_EQ(refused.status, SongLoadStatus::wrong_replay);
    module_release(refused.module);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> played;
        std::vector<std::string> said;  // pieces of standard error
    };
    const Case cases[] = {
        {"all play", {songs.a, songs.b}, 0, {"alpha", "beta"}, {}},
        {"a missing file", {songs.a, missing, songs.b}, 1, {"alpha", "beta"}, {"skipping: cannot read '" + missing}},
        {"a folder without songs", {empty, songs.c}, 1, {"gamma"}, {"no songs in '" + empty}},
        {"a playlist with a bad line", {"--playlist", playlist}, 1, {"beta"}, {"not-here.xm"}},
        {"nothing plays", {missing, garbage}, 2, {}, {"skipping: cannot read", "skipping: '" + garbage}},
        {"repeat", {"--repeat", "1", songs.a, songs.b}, 0, {"alpha", "beta", "alpha", "beta"}, {}},
        {"a MOD by its own replay", {songs.a, mod}, 0, {"alpha", "delta"}, {}},
        {"a replay of the other format", {"--replay", "tracker", mod, songs.b}, 1, {"beta"},
         {"quillamoro: skipping: " + refused.message + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = play(c.arguments);
        EXPECT_EQ(result.exit_code, c.status) << result.standard_error;
        EXPECT_EQ(credited(result.standard_output), c.played);
        for (const std::string& piece : c.said)
            EXPECT_NE(result.standard_error.find(piece), std::string::npos) << piece << " in: " << result.standard_error;
        // Each skipped file is named once.
        if (c.said.empty()) {
            EXPECT_EQ(result.standard_error, "");
        }
    }
}

TEST(SongLists, AFolderWithALinkBackUpPlaysEachSongOnce) {
    ListFolder songs;
    const std::string inner = songs.folder.file("inner");
    mkdir(inner.c_str(), 0755);
    write_file_bytes(inner + "/d.xm", short_song("delta", 58, 4));
    ASSERT_EQ(symlink(songs.folder.path.c_str(), (inner + "/up").c_str()), 0);
    const ProcessResult result = play({songs.folder.path.string()});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(credited(result.standard_output), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
}

TEST(SongLists, ShuffleWithASeedIsRepeatableAndFollowsThePlayOrder) {
    ListFolder songs;
    const std::vector<std::string> names{"alpha", "beta", "gamma"};
    const ProcessResult first = play({"--shuffle", "--seed", "12345", songs.a, songs.b, songs.c});
    const ProcessResult again = play({"--shuffle", "--seed", "12345", songs.a, songs.b, songs.c});
    ASSERT_EQ(first.exit_code, 0) << first.standard_error;
    EXPECT_EQ(credited(first.standard_output), credited(again.standard_output));
    PlayOrder order = play_order_start(3, true, 12345, 0);
    std::vector<std::string> expected;
    for (std::size_t index = 0; play_order_next(order, index);) expected.push_back(names[index]);
    EXPECT_EQ(credited(first.standard_output), expected);
}

}  // namespace
