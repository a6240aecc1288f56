// The volume envelope, stepped once per tick as the row and tick code do:
// only while the envelope is not done.
#include <gtest/gtest.h>

#include <vector>

#include "module/module.h"
#include "sequencer/channel.h"

namespace {

// One table row: an envelope record, the channel state it starts from, and the volume expected
// after each step.
struct EnvelopeCase {
    const char* name;
    std::vector<EnvelopePoint> points;
    std::uint8_t type;
    std::uint8_t sustain;
    std::uint8_t loop_start;
    std::uint8_t loop_end;
    std::int32_t start_value;       // env_value left from before the instrument start
    int key_off_at;                 // step on which key_off is set; -1 never
    // env_volume after each step, in order; its size is also the number of steps the row runs.
    std::vector<std::int32_t> outputs;
    int done_at;                    // step on which the envelope is done; -1 never
    std::int32_t point_count = -1;  // -1: the number of points given
};

struct EnvelopeRun {
    std::vector<std::int32_t> outputs;
    int done_at = -1;
};

// Steps the envelope `steps` times from a zeroed Channel, so env_point, env_tick and env_delta
// start at 0, and records env_volume after every step.
EnvelopeRun run_envelope(const EnvelopeCase& c, std::size_t steps) {
    // Exactly the record's room, on the heap, so a read past it is caught.
    std::vector<EnvelopePoint> points(ENVELOPE_POINTS);
    // Entries past the given points keep their default value, so a point count larger than the
    // list reads those entries.
    for (std::size_t i = 0; i < c.points.size(); ++i) points[i] = c.points[i];
    // An explicit count lets a row pass a count the points disagree with, such as 255 or -4.
    const std::int32_t count = c.point_count == -1 ? static_cast<std::int32_t>(c.points.size()) : c.point_count;

    // The state an instrument start leaves.
    Channel channel{};
    channel.env_volume = 64;
    channel.env_value = c.start_value;
    EnvelopeRun run;
    for (std::size_t step = 0; step < steps; ++step) {
        // Key-off is set before that step runs, so the step numbered key_off_at already sees it.
        if (static_cast<int>(step) == c.key_off_at) channel.key_off = 1;
        // Cleared each step so the check below proves this step set UPDATE_VOLUME and no other
        // flag.
        channel.update_flags = 0;
        // Once done, the envelope is no longer stepped, so every later output repeats the last
        // volume.
        if (!channel.env_done) {
            envelope_step(channel, channel.env_point, channel.env_tick, c.type, count, points.data(), c.loop_end,
                          c.loop_start, c.sustain, channel.env_volume, channel.env_value, channel.env_done,
                          channel.env_delta, UPDATE_VOLUME);
            EXPECT_EQ(channel.update_flags, UPDATE_VOLUME) << c.name << " step " << step;
            // Only the first step that finds it done is kept.
            if (channel.env_done && run.done_at == -1) run.done_at = static_cast<int>(step);
        }
        run.outputs.push_back(channel.env_volume);
    }
    return run;
}

constexpr std::uint8_t ON = ENV_ON;
constexpr std::uint8_t SUSTAIN = ENV_ON | ENV_SUSTAIN;
constexpr std::uint8_t LOOP = ENV_ON | ENV_LOOP;
constexpr std::uint8_t SUSTAIN_LOOP = ENV_ON | ENV_SUSTAIN | ENV_LOOP;

TEST(EnvelopeStep, FigureSequences) {
    // In "plain fall", 64 falls to 0 over 10 ticks with a delta of -419430 in 16.16. Step 1 gives
    // 4194304 - 419430 = 3774874, which is 57 in the top bits. At step 10 the last point is
    // reached, so the envelope is done.
    const EnvelopeCase cases[] = {
        {"plain fall", {{0, 64}, {10, 0}}, ON, 0, 0, 0, 0, -1,
         {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0}, 10},
        {"sustain holds until key-off", {{0, 64}, {4, 32}, {8, 0}}, SUSTAIN, 1, 0, 0, 0, 7,
         {64, 56, 48, 40, 32, 32, 32, 32, 24, 16, 8, 0, 0}, 11},
        {"loop 0..2 over the last point", {{0, 0}, {2, 64}, {4, 0}}, LOOP, 0, 0, 2, 0, -1,
         {0, 32, 64, 32, 0, 32, 64, 32, 0, 32, 64, 32, 0}, -1},
        {"loop 1..2 over the last point", {{0, 0}, {2, 64}, {4, 0}}, LOOP, 0, 1, 2, 0, -1,
         {0, 32, 64, 32, 64, 32, 64, 32, 64, 32, 64}, -1},
        {"loop start equal to loop end does nothing", {{0, 64}, {2, 32}, {4, 0}}, LOOP, 0, 1, 1, 0, -1,
         {64, 48, 32, 16, 0, 0, 0}, 4},
        {"sustain on the loop end never holds", {{0, 0}, {2, 64}, {4, 32}, {6, 0}}, SUSTAIN_LOOP, 2, 1, 2, 0, -1,
         {0, 32, 64, 48, 64, 48, 64, 48, 64}, -1},
        {"equal x holds the first of the two", {{0, 64}, {3, 32}, {3, 16}, {6, 0}}, ON, 0, 0, 0, 0, -1,
         {64, 53, 42, 32, 32, 32, 32, 32, 32, 32, 32}, -1},
        {"first point at x 3", {{3, 64}, {6, 0}}, ON, 0, 0, 0, 0, -1, {0, 0, 0, 64, 42, 21, 0, 0}, 6},
    };
    for (const EnvelopeCase& c : cases) {
        const EnvelopeRun run = run_envelope(c, c.outputs.size());
        EXPECT_EQ(run.outputs, c.outputs) << c.name;
        EXPECT_EQ(run.done_at, c.done_at) << c.name;
    }
}

// The delta is worked out once per segment. On reaching a point, the value snaps to that point's
// y, so truncation never builds up across segments.
TEST(EnvelopeStep, SegmentSlopeTruncatesAndRestartsAtEachPoint) {
    std::vector<EnvelopePoint> points = {{0, 64}, {10, 0}, {13, 64}};
    Channel channel{};
    std::uint8_t done = 0;
    std::int32_t output = 0;
    envelope_step(channel, channel.env_point, channel.env_tick, ON, 3, points.data(), 0, 0, 0, output,
                  channel.env_value, done, channel.env_delta, UPDATE_VOLUME);
    // -64 * 65536 / 10 = -419430.4, truncated toward zero.
    EXPECT_EQ(channel.env_delta, -419430);
    // The first call places the value on point 0's y, 64 in 16.16.
    EXPECT_EQ(channel.env_value, 64 * 65536);
    for (int step = 1; step <= 10; ++step)
        envelope_step(channel, channel.env_point, channel.env_tick, ON, 3, points.data(), 0, 0, 0, output,
                      channel.env_value, done, channel.env_delta, UPDATE_VOLUME);
    // At the point the value is exactly the point's, not the drifted sum.
    EXPECT_EQ(channel.env_value, 0);
    // The next segment rises 64 over 3 ticks: 4194304 / 3 = 1398101, truncated.
    EXPECT_EQ(channel.env_delta, 64 * 65536 / 3);
}

// Records that break the point, loop or sustain ranges must still give volumes from the points or
// the held value, never a read outside the record.
TEST(EnvelopeStep, MalformedEnvelopesStayInsideThePoints) {
    const EnvelopeCase cases[] = {
        // Points past the 12 loaded are zero: the segment toward (0, 0) runs backward.
        {"point count 255 reads no further than 20 points", {{0, 64}, {4, 0}}, ON, 0, 0, 0, 0, -1,
         {64, 48, 32, 16, 0, 0, 0, 0}, -1, 255},
        {"a point behind the one before holds the value", {{0, 64}, {4, 32}, {2, 0}, {8, 0}}, ON, 0, 0, 0, 0, -1,
         {64, 56, 48, 40, 32, 32, 32, 32, 32, 32, 32, 32}, -1},
        {"loop start past the points is no loop", {{0, 64}, {2, 0}}, LOOP, 0, 25, 1, 0, -1, {64, 32, 0, 0}, 2},
        {"loop end past the points is never reached", {{0, 64}, {2, 0}}, LOOP, 0, 0, 9, 0, -1, {64, 32, 0, 0}, 2},
        {"sustain past the points never holds", {{0, 64}, {2, 0}}, SUSTAIN, 7, 0, 0, 0, -1, {64, 32, 0, 0}, 2},
        {"no points: the value only holds", {}, ON, 0, 0, 0, 5 * 65536, -1, {5, 5, 5}, -1, 0},
        {"negative point count: the value only holds", {}, ON, 0, 0, 0, 9 * 65536, -1, {9, 9}, -1, -4},
    };
    for (const EnvelopeCase& c : cases) {
        const EnvelopeRun run = run_envelope(c, c.outputs.size());
        EXPECT_EQ(run.outputs, c.outputs) << c.name;
        EXPECT_EQ(run.done_at, c.done_at) << c.name;
    }
}

TEST(EnvelopeStep, LongBackwardEnvelopeStaysInRange) {
    // The third point's x of 0 lies behind the second point's x of 100, so the last segment would
    // run backward.
    const EnvelopeCase c = {"backward", {{0, 0}, {100, 64}, {0, 0}}, ON, 0, 0, 0, 0, -1, {}, -1};
    const EnvelopeRun run = run_envelope(c, 100000);
    // Every step's output is checked over 100000 steps, not only the last one.
    for (std::int32_t output : run.outputs) {
        ASSERT_GE(output, 0);
        ASSERT_LE(output, 64);
    }
    // The value climbs to the second point and then holds its y of 64.
    EXPECT_EQ(run.outputs.back(), 64);
}

}  // namespace
