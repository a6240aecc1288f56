// The vibrato effect and the instrument auto-vibrato: period offsets per tick.
#include <gtest/gtest.h>

#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"

namespace {

// The sequencer the auto-vibrato is played for: a zero one, no command switched off.
const Sequencer all_commands_on{};

// Runs channel_vibrato on a zeroed channel and returns the offset it leaves. The 999 preset shows
// the result overwrites period_delta rather than adding to it. The flag check requires
// UPDATE_FREQUENCY to be the only flag the call sets.
std::int32_t vibrato_delta(std::int8_t position, std::uint8_t depth) {
    Channel channel{};
    channel.vibrato_position = position;
    channel.vibrato_depth = depth;
    channel.period_delta = 999;  // replaced, not added to
    channel_vibrato(&channel);
    EXPECT_EQ(channel.update_flags, UPDATE_FREQUENCY);
    return channel.period_delta;
}

// The cases fit (m * depth >> 7) * 4, with m from the table in the next test and negated for
// positive positions. Position 6 has m 142: 142 * 15 = 2130, >> 7 = 16, times 4 = 64, so -64. At
// depth 1 every m below 128 shifts to 0, which positions 1 to 5 confirm, while m 256 at position
// 16 gives 2 * 4 = 8. Position -32 lands on a zero of the wave.
TEST(ChannelVibrato, OffsetsAtDepth15And1) {
    struct Case {
        std::int8_t position;
        std::uint8_t depth;
        std::int32_t delta;
    };
    const Case cases[] = {{16, 15, -120}, {-16, 15, 120}, {0, 15, 0},  {6, 15, -64}, {-32, 15, 0}, {16, 1, -8},
                          {1, 1, 0},      {2, 1, 0},      {3, 1, 0},   {4, 1, 0},    {5, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(vibrato_delta(c.position, c.depth), c.delta) << "pos " << int(c.position) << " depth " << int(c.depth);
}

TEST(ChannelVibrato, SineMagnitudesRoundToTheTable) {
    // At depth 128 the offset is exactly 4 * m, m the rounded |sine| * 256.
    const std::int32_t m[] = {0, 25, 50, 74, 98, 121, 142, 162, 181, 198, 213, 226, 237, 245, 251, 255, 256};
    // Each magnitude is checked three ways. Position pos gives -4m and -pos gives +4m, so the sign
    // of the position picks the half wave. 32 - pos gives the same offset as pos, the wave being
    // symmetric about its peak at 16.
    for (int pos = 0; pos <= 16; ++pos) {
        EXPECT_EQ(vibrato_delta(static_cast<std::int8_t>(pos), 128), -4 * m[pos]) << "pos " << pos;
        if (pos > 0) {
            EXPECT_EQ(vibrato_delta(static_cast<std::int8_t>(-pos), 128), 4 * m[pos]) << "pos -" << pos;
        }
        if (pos > 0 && pos < 16) {
            EXPECT_EQ(vibrato_delta(static_cast<std::int8_t>(32 - pos), 128), -4 * m[pos]) << "pos " << 32 - pos;
        }
    }
}

// Keeps the whole channel next to the change in period_delta, so cases can also check the phase,
// the sweep counter and the flags after the call.
struct AutoVibratoResult {
    std::int32_t added;
    Channel channel;
};

// Runs one auto-vibrato tick for an instrument built from the arguments, on a channel whose phase
// and sweep counter the case presets. period_delta starts at 100, so a correct "added" shows the
// auto-vibrato adds to the offset already there instead of replacing it, unlike channel_vibrato.
// The default rate 0 keeps the phase where the case put it.
AutoVibratoResult auto_vibrato(std::uint8_t type, std::uint8_t depth, std::uint8_t sweep, std::int32_t position,
                               std::int32_t swept, std::uint8_t rate = 0) {
    Instrument instrument{};
    instrument.vibrato_type = type;
    instrument.vibrato_depth = depth;
    instrument.vibrato_sweep = sweep;
    instrument.vibrato_rate = rate;
    Channel channel{};
    channel.period_delta = 100;  // the vibrato or arpeggio offset of the same tick
    channel.autovib_position = position;
    channel.autovib_sweep = swept;
    channel_auto_vibrato(&all_commands_on, &channel, &instrument);
    return {channel.period_delta - 100, channel};
}

// Wave numbers as stored in vibrato_type; higher numbers produce no wave, as the last test shows.
constexpr std::uint8_t SINE = 0, SQUARE = 1, RAMP_DOWN = 2, RAMP_UP = 3;

TEST(ChannelAutoVibrato, WaveShapes) {
    // Depth 64 without sweep adds exactly the wave value w.
    struct Case {
        std::uint8_t type;
        std::int32_t position;
        std::int32_t w;
    };
    // A cycle spans 256 positions. The sine peaks at 64 and gives 45 at position 32. The square
    // holds +64 for 0 to 127 and -64 from 128. The ramp down falls from 0 to -64 by 127, then
    // restarts at +64 and climbs back toward 0. The ramp up rises to 64 at 128, then jumps to -64
    // and climbs to -1 at 255.
    const Case cases[] = {
        {SINE, 0, 0},        {SINE, 1, 2},         {SINE, 32, 45},       {SINE, 64, 64},      {SINE, 128, 0},
        {SINE, 192, -64},    {SQUARE, 0, 64},      {SQUARE, 127, 64},    {SQUARE, 128, -64},  {SQUARE, 255, -64},
        {RAMP_DOWN, 0, 0},   {RAMP_DOWN, 1, -1},   {RAMP_DOWN, 127, -64}, {RAMP_DOWN, 128, 64}, {RAMP_DOWN, 255, 0},
        {RAMP_UP, 0, 0},     {RAMP_UP, 1, 0},      {RAMP_UP, 128, 64},   {RAMP_UP, 129, -64}, {RAMP_UP, 255, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auto_vibrato(c.type, 64, 0, c.position, 0).added, c.w)
            << "type " << int(c.type) << " position " << c.position;
}

TEST(ChannelAutoVibrato, DepthSweepAndRounding) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::uint8_t depth;
        std::uint8_t sweep;
        std::int32_t position;
        std::int32_t swept;
        std::int32_t added;
    };
    // The cases fit w * depth * swept / sweep >> 6, with sweep 0 meaning full depth. The shift
    // rounds toward minus infinity: half swept gives 64 * 15 * 5 / 10 = 480, >> 6 = 7, but -480 >>
    // 6 = -8. Likewise w * depth = -1 gives -1, not 0. The deepest case is -64 * 255 = -16320, >>
    // 6 = -255.
    const Case cases[] = {
        {"sine at 64, depth 15", SINE, 15, 0, 64, 0, 15},
        {"square low half, depth 15", SQUARE, 15, 0, 128, 0, -15},
        {"w * depth = -1 rounds down to -1", RAMP_DOWN, 1, 0, 1, 0, -1},
        {"w * depth = -1 on the ramp up", RAMP_UP, 1, 0, 255, 0, -1},
        {"half swept, w 64", SQUARE, 15, 10, 0, 5, 7},
        {"half swept, w -64", SQUARE, 15, 10, 128, 5, -8},
        {"first tick after the start", SQUARE, 15, 10, 0, 0, 0},
        {"fully swept", SQUARE, 15, 10, 0, 10, 15},
        {"deepest", SQUARE, 255, 255, 128, 255, -255},
    };
    for (const Case& c : cases) {
        const AutoVibratoResult result = auto_vibrato(c.type, c.depth, c.sweep, c.position, c.swept);
        EXPECT_EQ(result.added, c.added) << c.name;
        EXPECT_EQ(result.channel.update_flags, UPDATE_FREQUENCY) << c.name;
    }
}

TEST(ChannelAutoVibrato, SweepRampsInOverSweepTicks) {
    Instrument instrument{};
    instrument.vibrato_type = SQUARE;
    instrument.vibrato_depth = 64;
    instrument.vibrato_sweep = 4;
    Channel channel{};
    // 64 * 64 * k / 4 >> 6 = 16 k, k the ticks swept before this one, capped at 4.
    const std::int32_t expected_added[] = {0, 16, 32, 48, 64, 64, 64};
    const std::int32_t expected_swept[] = {1, 2, 3, 4, 4, 4, 4};
    // Each call scales by the counter as it was before the call, then raises autovib_sweep by one,
    // up to vibrato_sweep. So tick 0 adds 0 and leaves 1, and tick 4 onward adds the full 64. Rate
    // 0 keeps the phase at 0, on the square's +64 side.
    for (int tick = 0; tick < 7; ++tick) {
        channel.period_delta = 0;
        channel_auto_vibrato(&all_commands_on, &channel, &instrument);
        EXPECT_EQ(channel.period_delta, expected_added[tick]) << "tick " << tick;
        EXPECT_EQ(channel.autovib_sweep, expected_swept[tick]) << "tick " << tick;
    }
}

TEST(ChannelAutoVibrato, PhaseAdvancesAndWraps) {
    struct Case {
        std::int32_t position;
        std::uint8_t rate;
        std::int32_t next;
    };
    // The new phase is position + rate modulo 256: 255 + 255 = 510 gives 254, 200 + 56 = 256 gives
    // 0, and 200 + 55 stays 255.
    const Case cases[] = {{255, 255, 254}, {100, 50, 150}, {200, 55, 255}, {200, 56, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(auto_vibrato(SINE, 0, 0, c.position, 0, c.rate).channel.autovib_position, c.next)
            << c.position << " + " << int(c.rate);
}

// With dummy_instrument the offset and the sweep counter stay as they were, yet UPDATE_FREQUENCY
// is still raised.
TEST(ChannelAutoVibrato, WithoutAutoVibratoStillRecomputesTheFrequency) {
    Channel channel{};
    channel.period_delta = -24;
    channel_auto_vibrato(&all_commands_on, &channel, &dummy_instrument);
    EXPECT_EQ(channel.period_delta, -24);
    EXPECT_EQ(channel.autovib_sweep, 0);
    EXPECT_EQ(channel.update_flags, UPDATE_FREQUENCY);
}

// Wave numbers past 3 add nothing even at depth 255. The phase still advances by the rate (64 + 10
// = 74), and the frequency flag is still set.
TEST(ChannelAutoVibrato, WaveNumberWithoutAShapeAddsNothing) {
    for (std::uint8_t type : {4, 7, 255}) {
        const AutoVibratoResult result = auto_vibrato(type, 255, 0, 64, 0, 10);
        EXPECT_EQ(result.added, 0) << "type " << int(type);
        EXPECT_EQ(result.channel.autovib_position, 74);
        EXPECT_EQ(result.channel.update_flags, UPDATE_FREQUENCY);
    }
}

}  // namespace
