// Without a length, xmrender stops where the song first goes back to an
// earlier order position after its last one has played: at the first frame
// of the tick that goes back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "xm_writer/xm_writer.h"

namespace {

// Frames xmrender writes for the song, read off the WAV's size.
long rendered_frames(const XmSong& song) {
    char directory_pattern[] = "/tmp/xmrender-length-XXXXXX";
    const std::string directory = mkdtemp(directory_pattern);
    const std::string song_path = directory + "/song.xm";
    const std::string wav_path = directory + "/out.wav";
    const std::vector<std::uint8_t> bytes = xm_write(song);
    std::ofstream(song_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    ProcessResult result = run_process({std::string(QUILL_BIN_DIR) + "/xmrender", "--song", song_path, wav_path}, 120);
    long frames = -1;
    if (result.exit_code == 0) {
        std::ifstream wav(wav_path, std::ios::binary | std::ios::ate);
        frames = (static_cast<long>(wav.tellg()) - 44) / 4;
    }
    std::remove(song_path.c_str());
    std::remove(wav_path.c_str());
    rmdir(directory.c_str());
    return frames;
}

// One-row patterns at speed 1, 125 BPM: every order position is one tick of 882 frames.
XmSong one_tick_orders(std::vector<std::uint8_t> orders) {
    XmSong song = xm_song_basic(2);
    song.speed = 1;
    song.patterns = {xm_pattern(1), xm_pattern(1)};
    xm_cell(song, 0, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(song, 1, 0, 0) = {52, 1, 0, 0, 0};
    song.orders = std::move(orders);
    return song;
}

}  // namespace

TEST(XmRenderLength, EndsWhereTheSongFirstGoesBack) {
    struct Case {
        const char* name;
        XmSong song;
        long frames;
    };
    XmSong restart_at_1 = one_tick_orders({0, 1, 0});
    restart_at_1.restart_position = 1;
    XmSong break_at_last = one_tick_orders({0, 1, 0, 1});
    break_at_last.patterns.push_back(xm_pattern(4));
    xm_cell(break_at_last, 2, 0, 1) = {0, 0, 0, 0xD, 0x00};  // D00 on the last order: back to 0
    break_at_last.orders.back() = 2;
    XmSong longer_rows = one_tick_orders({0, 1});
    longer_rows.speed = 3;
    longer_rows.patterns[1].rows = 2;
    const Case cases[] = {
        {"three orders, back to 0", one_tick_orders({0, 1, 0}), 3 * 882},
        {"restart position 1", restart_at_1, 3 * 882},
        {"break on the last order", break_at_last, 3 * 882 + 882},
        {"a single order position", one_tick_orders({1}), 882},
        {"speed 3, rows of three ticks", longer_rows, (1 + 2) * 3 * 882},
    };
    for (const Case& c : cases) EXPECT_EQ(rendered_frames(c.song), c.frames) << c.name;
}
