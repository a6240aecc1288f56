// The natural end of a song under each replay (sequencer/song_end.h), from
// songs the writer makes and from a scripted driver that goes where a test
// says: compact ends at the first jump back after the last order position,
// tracker at the first row played twice (pattern-loop repeats aside) or past
// the end of the order list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module/module.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

namespace {

constexpr std::int32_t RATE = 44100;
constexpr std::int64_t no_limit = std::int64_t{30} * 60 * RATE;
constexpr std::int64_t row_frames = 3 * 882;  // speed 3 at 125 BPM

std::int64_t natural_end(const XmSong& song, Replay replay) {
    Module* module = memory_stream_load(xm_write(song), nullptr, replay);
    EXPECT_NE(module, nullptr);
    if (!module) return -2;
    const std::int64_t frames = output_song_frames(module, RATE, no_limit);
    module_release(module);
    return frames;
}

// `orders` positions of a `rows`-row pattern 0 at speed 3.
XmSong rows_song(int rows, std::vector<std::uint8_t> orders) {
    XmSong song = xm_song_basic(2);
    song.speed = 3;
    song.patterns = {xm_pattern(static_cast<std::uint16_t>(rows))};
    xm_cell(song, 0, 0, 0) = xm_note_cell(49, 1);
    song.orders = std::move(orders);
    return song;
}

// A driver that plays the rows of a script, one row tick per tick, and then
// stays on the script's last row.
struct ScriptedRow {
    std::int32_t order, row;
    bool jump;  // reached by a jump (next_order set) rather than by the row advance or a loop
};
std::vector<ScriptedRow> script;
std::size_t script_step = 0;

void scripted_tick(Sequencer* sequencer) {
    const ScriptedRow& now = script[script_step < script.size() ? script_step : script.size() - 1];
    sequencer->order_position = now.order;
    sequencer->row = now.row;
    ++script_step;
    const ScriptedRow& next = script[script_step < script.size() ? script_step : script.size() - 1];
    sequencer->next_order = next.jump || next.order != now.order ? next.order : -1;
    sequencer->next_row = next.row;
    sequencer->tick = 0;  // every tick a row tick
}

std::int64_t scripted_end(Replay replay, std::int16_t song_length, std::vector<ScriptedRow> rows) {
    script = std::move(rows);
    script_step = 0;
    Module module{};
    module.replay = replay;
    module.song_length = song_length;
    module.default_speed = 1;
    module.default_bpm = 125;
    module.tick_handler = scripted_tick;
    return output_song_frames(&module, RATE, no_limit);
}

}  // namespace

TEST(SongEnd, TheLoaderGivesEachReplayItsOwnTickHandler) {
    for (Replay replay : xm_replays) {
        Module* module = memory_stream_load(xm_write(rows_song(4, {0})), nullptr, replay);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->replay, replay);
        EXPECT_EQ(module->tick_handler, replay_tick_handler(replay));
        module_release(module);
    }
    EXPECT_NE(replay_tick_handler(Replay::compact), replay_tick_handler(Replay::tracker));
}

TEST(SongEnd, BothReplaysEndWhereTheOrderListRunsOut) {
    struct Case {
        const char* what;
        XmSong song;
        std::int64_t frames;
    };
    XmSong restart = rows_song(4, {0, 0, 0});
    restart.restart_position = 1;
    XmSong broken = rows_song(4, {0, 0});
    xm_cell(broken, 0, 1, 1) = xm_effect_cell(pattern_break(2));  // order 0 plays rows 0 and 1, order 1 rows 2 and 3
    const Case cases[] = {
        {"three positions of 4 rows", rows_song(4, {0, 0, 0}), 12 * row_frames},
        {"restart position 1", restart, 12 * row_frames},
        {"breaks into row 2", broken, (2 + 2) * row_frames},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(natural_end(c.song, Replay::compact), c.frames) << c.what;
        EXPECT_EQ(natural_end(c.song, Replay::tracker), c.frames) << c.what;
    }
}

// E60 on row 1, E62 on row 2: rows 1 and 2 play three times, which is no
// return to a row already played.
TEST(SongEnd, PatternLoopRepeatsDoNotEndTheSong) {
    XmSong song = rows_song(4, {0, 0});
    xm_cell(song, 0, 1, 1) = xm_effect_cell(pattern_loop_start());
    xm_cell(song, 0, 2, 1) = xm_effect_cell(pattern_loop(2));
    const std::int64_t frames = 2 * (4 + 2 * 2) * row_frames;
    // FastTracker 2 keeps the loop's row as the break row, so the next
    // pattern starts at row 1 (ft2-clone getNextPos: pattPos = pBreakPos at
    // the pattern's end): order 1 plays rows 1, 2 three times, then row 3.
    EXPECT_EQ(natural_end(song, Replay::tracker), (4 + 2 * 2 + 3 + 2 * 2) * row_frames);
    EXPECT_EQ(natural_end(song, Replay::compact), frames);
}

TEST(SongEnd, TrackerEndsOnTheFirstRowPlayedTwice) {
    const std::int64_t tick = 882;
    struct Case {
        const char* what;
        std::int16_t song_length;
        std::vector<ScriptedRow> rows;
        std::int64_t compact_frames, tracker_frames;
    };
    const Case cases[] = {
        // A jump from position 1 back to position 0: played before. compact
        // waits for the last position, which never comes.
        {"back before the last position", 3, {{0, 0, false}, {0, 1, false}, {1, 0, false}, {0, 0, true}}, -1,
         3 * tick},
        // From the last position back to a row of position 1 never played:
        // the end of the order list for both.
        {"back from the last position", 3,
         {{0, 0, false}, {1, 5, true}, {2, 0, false}, {1, 0, true}, {1, 1, false}}, 3 * tick, 3 * tick},
        // A jump back inside one position is a row played twice; a loop
        // (no next order) is not.
        {"a jump back in one position", 2, {{0, 0, false}, {0, 1, false}, {0, 0, true}, {1, 0, false}}, -1,
         2 * tick},
        {"a loop back in one position", 2,
         {{0, 0, false}, {0, 1, false}, {0, 0, false}, {0, 1, false}, {1, 0, false}, {0, 0, true}}, 5 * tick,
         5 * tick},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scripted_end(Replay::compact, c.song_length, c.rows), c.compact_frames) << c.what;
        EXPECT_EQ(scripted_end(Replay::tracker, c.song_length, c.rows), c.tracker_frames) << c.what;
    }
}
