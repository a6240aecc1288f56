// The replay's sine and power: correctly rounded everywhere, and with glibc's
// bits for every argument the replay passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sequencer/channel.h"
#include "sequencer/math_exact.h"
#include "sequencer/math_glibc_roundings.h"
#include "tools/math_arguments.h"

namespace {

std::int64_t bits_of(double value) {
    std::int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

#ifdef __GLIBC__
// What the Linux build computed before the replay had its own functions.
TEST(MathMatchesGlibc, SineAtEveryVibratoAngle) {
    for (double x : replay_sine_arguments()) EXPECT_EQ(bits_of(math_sin(x)), bits_of(std::sin(x))) << std::hexfloat << x;
}

TEST(MathMatchesGlibc, PowerOfTwoAtEveryReplayExponent) {
    const auto arguments = replay_power_arguments();
    ASSERT_GT(arguments.size(), 21000u);
    for (double y : arguments)
        ASSERT_EQ(bits_of(math_pow(2.0, y)), bits_of(std::exp2(y * std::log2(2.0)))) << std::hexfloat << y;
}
#endif

// The list holds only near-ties: glibc's result is a neighbour of the
// correctly rounded one, and the list is sorted for the lookup.
TEST(MathGlibcRoundings, OneBitFromTheExactResultAndSorted) {
    for (const MathRounding& entry : sine_glibc_roundings)
        EXPECT_EQ(std::abs(bits_of(entry.result) - bits_of(sine_correctly_rounded(entry.argument))), 1);
    for (const MathRounding& entry : exp2_glibc_roundings)
        EXPECT_EQ(std::abs(bits_of(entry.result) - bits_of(exp2_correctly_rounded(entry.argument))), 1);
    for (std::size_t i = 1; i < std::size(exp2_glibc_roundings); ++i)
        EXPECT_LT(exp2_glibc_roundings[i - 1].argument, exp2_glibc_roundings[i].argument);
}

// Exact cases any correct implementation must meet, whatever the runtime.
TEST(MathExact, ExactPowersAndSines) {
    const struct {
        double y, power;
    } powers[] = {{0.0, 1.0},       {10.0, 1024.0},    {-4.0, 0.0625},    {1023.0, 0x1p1023},
                  {1024.0, HUGE_VAL}, {-1022.0, 0x1p-1022}, {-1074.0, 0x1p-1074}, {-1075.0, 0.0},
                  {-1074.5, 0x1p-1074}, {-2000.0, 0.0},   {0.5, 0x1.6a09e667f3bcdp+0}};
    for (const auto& c : powers) EXPECT_EQ(exp2_correctly_rounded(c.y), c.power) << c.y;
    EXPECT_EQ(math_pow(2.0, 1.0 / 12.0), 0x1.0f38f92d97963p+0);  // semitone ratio
    EXPECT_NEAR(math_pow(3.0, 2.0), 9.0, 1e-12);
    EXPECT_EQ(sine_correctly_rounded(0.0), 0.0);
    EXPECT_EQ(sine_correctly_rounded(0x1.921fb54442d18p+0), 1.0);     // nearest double to pi/2
    EXPECT_EQ(sine_correctly_rounded(0x1.921fb54442d18p+1), 0x1.1a62633145c07p-53);  // sin of double pi
    EXPECT_EQ(sine_correctly_rounded(-0x1.921fb54442d18p+1), -0x1.1a62633145c07p-53);
    EXPECT_EQ(sine_correctly_rounded(0.5), 0x1.eaee8744b05fp-2);
}

// The vibrato's sine gives the documented magnitudes at positions 0..16.
TEST(MathExact, VibratoMagnitudes) {
    const std::int32_t expected[17] = {0, 25, 50, 74, 98, 121, 142, 162, 181, 198, 213, 226, 237, 245, 251, 255, 256};
    for (std::int32_t position = 0; position <= 16; ++position)
        EXPECT_EQ(std::nearbyint(std::fabs(math_sin(vibrato_sine_argument(position))) * 256), expected[position]);
}

// The kept values are the functions' own, on the first ask and on later
// ones, and outside the kept ranges too.
TEST(MathKept, LookupsGiveTheFunctionsBits) {
    for (int ask = 0; ask < 2; ++ask) {
        for (std::int32_t steps = POWER_STEPS_LOWEST - 3; steps <= POWER_STEPS_HIGHEST + 3; ++steps)
            ASSERT_EQ(bits_of(power_of_two_steps(steps)), bits_of(math_pow(2.0, steps / 768.0))) << steps;
        for (int semitones = 0; semitones <= 255; ++semitones)
            ASSERT_EQ(bits_of(power_of_two_semitones_down(static_cast<std::uint8_t>(semitones))),
                      bits_of(math_pow(2.0, -semitones / 12.0)));
        for (int position = -128; position <= 127; ++position)
            ASSERT_EQ(bits_of(vibrato_sine(static_cast<std::int8_t>(position))),
                      bits_of(math_sin(vibrato_sine_argument(position))));
        for (std::int32_t phase = -2; phase <= 257; ++phase)
            ASSERT_EQ(bits_of(auto_vibrato_sine(phase)), bits_of(math_sin(auto_vibrato_sine_argument(phase))));
    }
    EXPECT_EQ(vibrato_sine(0), 0.0);  // a zero result is kept like any other
    EXPECT_EQ(power_of_two_steps(768), 2.0);
}

}  // namespace
