// The tick driver on hand-built songs: frames per tick, row length, and where
// play goes at the end of a pattern and of the order list.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "tests/support/test_player.h"

namespace {

constexpr std::int16_t TRACKS = 4;
constexpr std::int32_t RATE = 44100;  // output frames per second, which the tick lengths count

// A song held in vectors: patterns of the given row counts, all cells empty.
struct HandSong {
    Module module{};
    std::vector<Pattern> patterns;
    std::vector<std::vector<Cell>> cells;
    TestPlayer player;

    HandSong(const std::vector<std::int32_t>& pattern_rows, const std::vector<std::uint8_t>& orders,
             std::int16_t restart = 0, std::int16_t tracks = TRACKS) {
        for (std::int32_t rows : pattern_rows) cells.emplace_back(static_cast<std::size_t>(rows) * tracks);
        for (std::size_t i = 0; i < pattern_rows.size(); ++i) patterns.push_back({pattern_rows[i], cells[i].data()});
        module.patterns = patterns.data();
        module.pattern_slots = static_cast<std::int32_t>(patterns.size());
        module.patterns_used = module.pattern_slots;
        module.channel_count = tracks;
        module.song_length = static_cast<std::int16_t>(orders.size());
        module.restart_position = restart;
        module.flags = FLAG_LINEAR;
        module.default_speed = 1;
        module.default_bpm = 125;
        module.global_volume = 64;
        for (std::size_t i = 0; i < orders.size(); ++i) module.order_table[i] = orders[i];
    }

    Cell& cell(std::size_t pattern, std::int32_t row, std::int32_t track) {
        return cells[pattern][static_cast<std::size_t>(row) * module.channel_count + track];
    }

    // A player set to play the song as it now stands from the start, as play
    // start does it (voices, tracks and position reset); its sequencer, or
    // null when memory fails.
    Sequencer* start_play() {
        player = test_player(&module, RATE);
        return player ? &player->sequencer : nullptr;
    }
};

struct Position {
    std::int32_t order;
    std::int32_t row;
    bool operator==(const Position&) const = default;
};

void PrintTo(const Position& position, std::ostream* out) {
    *out << "(order " << position.order << ", row " << position.row << ")";
}

// Runs ticks until `row_ticks` row ticks have been played; the position of
// each row tick, and the number of ticks each row lasted.
struct RowRun {
    std::vector<Position> positions;
    std::vector<int> row_lengths;
};

RowRun run_rows(Sequencer* sequencer, int row_ticks) {
    RowRun run;
    for (int guard = 0; guard < 100000; ++guard) {
        const bool row_tick = sequencer->tick == 0;
        if (row_tick) {
            if (static_cast<int>(run.positions.size()) == row_ticks) break;
            run.row_lengths.push_back(0);
        }
        sequencer_tick(sequencer);
        if (row_tick) run.positions.push_back({sequencer->order_position, sequencer->row});
        run.row_lengths.back() += 1;
    }
    return run;
}

std::vector<Position> row_positions(Sequencer* sequencer, int row_ticks) {
    return run_rows(sequencer, row_ticks).positions;
}

// Frames per tick at a tempo, on a sequencer that holds nothing but the rate.
std::int32_t frames_per_tick(std::int32_t bpm) {
    Sequencer sequencer{};
    sequencer.mix_rate = RATE;
    sequencer_set_bpm(&sequencer, bpm);
    return sequencer.samples_per_tick;
}

TEST(SequencerSetBpm, FramesPerTickAtEachTempo) {
    struct Case {
        std::int32_t bpm;
        std::int32_t frames;
    };
    // 100 and 60 land on a half (1102.5, 1837.5) and go to the even neighbour;
    // 36 lands just above a half (3062.50008) through the single-precision tick rate.
    const Case cases[] = {{125, 882}, {100, 1102}, {60, 1838}, {36, 3063}, {32, 3445}, {255, 432}};
    for (const Case& c : cases) EXPECT_EQ(frames_per_tick(c.bpm), c.frames) << "bpm " << c.bpm;
}

TEST(SequencerSetBpm, EveryTempoGivesATickAtLeastOneFrame) {
    for (std::int32_t bpm : {0, -1, -32768, INT_MIN, 32767, INT_MAX})
        EXPECT_GE(frames_per_tick(bpm), 1) << "bpm " << bpm;
}

TEST(SequencerTrackCount, NeverBeyondTheChannelsArray) {
    const std::int16_t counts[][2] = {{24, 24}, {32, 32}, {33, 32}, {40, 32}, {0, 0}, {-3, 0}};
    for (const auto& c : counts) {
        Module module{};
        module.channel_count = c[0];
        EXPECT_EQ(sequencer_track_count(&module), c[1]) << "channel_count " << c[0];
    }
}

TEST(SequencerTick, RowLengthFollowsSpeedAndRowEffects) {
    struct Case {
        const char* name;
        std::uint8_t effect;
        std::uint8_t param;
        int first_row_ticks;   // the row with the effect
        int second_row_ticks;  // the row after it
    };
    const Case cases[] = {
        {"speed 6", 0, 0, 6, 6},
        {"F03", 0xF, 0x03, 3, 3},
        {"F00: every tick a row tick", 0xF, 0x00, 1, 1},
        {"EE2: two more rows of ticks, this row only", 0xE, 0xE2, 18, 6},
    };
    for (const Case& c : cases) {
        HandSong song({8}, {0});
        song.module.default_speed = 6;
        song.cell(0, 0, 1) = {0, 0, 0, c.effect, c.param};
        Sequencer* sequencer = song.start_play();
        ASSERT_NE(sequencer, nullptr);
        const RowRun run = run_rows(sequencer, 3);
        ASSERT_EQ(run.row_lengths.size(), 3u) << c.name;
        EXPECT_EQ(run.row_lengths[0], c.first_row_ticks) << c.name;
        EXPECT_EQ(run.row_lengths[1], c.second_row_ticks) << c.name;
        EXPECT_EQ(run.positions, (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}})) << c.name;
    }
}

TEST(SequencerTick, EndOfPatternAndEndOfOrderList) {
    // Pattern 0 has 2 rows, pattern 1 has 3; the order list 0 1 0 restarts at position 1.
    HandSong song({2, 3}, {0, 1, 0}, 1);
    Sequencer* sequencer = song.start_play();
    ASSERT_NE(sequencer, nullptr);
    const std::vector<Position> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                            {2, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    EXPECT_EQ(row_positions(sequencer, 11), expected);
}

TEST(SequencerTick, BreakOrLoopOnTheLastRowDecidesAlone) {
    struct Case {
        const char* name;
        Cell row0;
        Cell row1;  // the pattern's last row
        std::vector<Position> expected;
    };
    const Case cases[] = {
        {"D02 breaks into row 2 of the next order", {}, {0, 0, 0, 0xD, 0x02}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {0, 0}}},
        {"E60 / E61 repeats the pattern once", {0, 0, 0, 0xE, 0x60}, {0, 0, 0, 0xE, 0x61},
         {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        HandSong song({2, 4}, {0, 1});
        song.cell(0, 0, 2) = c.row0;
        song.cell(0, 1, 2) = c.row1;
        Sequencer* sequencer = song.start_play();
        ASSERT_NE(sequencer, nullptr);
        EXPECT_EQ(row_positions(sequencer, static_cast<int>(c.expected.size())), c.expected) << c.name;
    }
}

TEST(SequencerTick, MalformedOrderListsStayInBounds) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> pattern_rows;
        std::vector<std::uint8_t> orders;
        std::int16_t restart;
        std::int16_t song_length;  // -1: the order count
        std::vector<Position> expected;
    };
    const Case cases[] = {
        {"restart position past the orders starts over", {2}, {0, 0}, 5, -1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}}},
        {"negative restart position starts over", {1}, {0, 0}, -1, -1, {{0, 0}, {1, 0}, {0, 0}}},
        {"no orders: the first order repeats", {2}, {0}, 0, 0, {{0, 0}, {0, 1}, {0, 0}, {0, 1}}},
        {"negative song length: the first order repeats", {1}, {0}, 0, -7, {{0, 0}, {0, 0}}},
        {"pattern of 0 rows moves on after one row", {0, 1}, {0, 1}, 0, -1, {{0, 0}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        HandSong song(c.pattern_rows, c.orders, c.restart);
        if (c.song_length != -1) song.module.song_length = c.song_length;
        Sequencer* sequencer = song.start_play();
        ASSERT_NE(sequencer, nullptr);
        EXPECT_EQ(row_positions(sequencer, static_cast<int>(c.expected.size())), c.expected) << c.name;
    }
}

std::vector<Position> rows_of(std::int32_t order, std::int32_t rows) {
    std::vector<Position> positions;
    for (std::int32_t row = 0; row < rows; ++row) positions.push_back({order, row});
    return positions;
}

TEST(SequencerTick, MissingPatternsPlayAsEmptyPatternsOf64Rows) {
    // Order 1 names pattern 9, which the song does not hold.
    HandSong named_but_missing({1}, {0, 9});
    Sequencer* sequencer = named_but_missing.start_play();
    ASSERT_NE(sequencer, nullptr);
    std::vector<Position> expected = rows_of(0, 1);
    for (const Position& p : rows_of(1, 64)) expected.push_back(p);
    expected.push_back({0, 0});
    EXPECT_EQ(row_positions(sequencer, 66), expected);

    // No pattern array at all.
    HandSong no_patterns({}, {0, 0});
    no_patterns.module.patterns = nullptr;
    sequencer = no_patterns.start_play();
    ASSERT_NE(sequencer, nullptr);
    expected = rows_of(0, 64);
    expected.push_back({1, 0});
    EXPECT_EQ(row_positions(sequencer, 65), expected);
}

TEST(SequencerTick, PatternWithoutCellsKeepsItsRowCount) {
    HandSong song({3}, {0});
    song.patterns[0].cells = nullptr;
    Sequencer* sequencer = song.start_play();
    ASSERT_NE(sequencer, nullptr);
    EXPECT_EQ(row_positions(sequencer, 4), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 0}}));
}

TEST(SequencerTick, OrderListLongerThanTheTableEndsAtTheTable) {
    HandSong song({1}, {0});
    song.module.song_length = 300;
    song.module.restart_position = 3;
    Sequencer* sequencer = song.start_play();
    ASSERT_NE(sequencer, nullptr);
    sequencer->next_order = 255;
    EXPECT_EQ(row_positions(sequencer, 2), (std::vector<Position>{{255, 0}, {3, 0}}));
}

TEST(SequencerTick, SongWithMoreTracksThanChannelsPlaysTheFirst32) {
    HandSong song({2}, {0}, 0, 40);
    // A note on a track past the channels array, and one on the last track played.
    song.cell(0, 0, 35) = {49, 1, 0, 0, 0};
    song.cell(0, 0, 31) = {49, 1, 0, 0, 0};
    Sequencer* sequencer = song.start_play();
    ASSERT_NE(sequencer, nullptr);
    EXPECT_EQ(row_positions(sequencer, 3), (std::vector<Position>{{0, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(sequencer->channels[31].note, 48);
}

}  // namespace
