// Float mix to 16-bit PCM: halves to the even neighbour, then clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "mixer/mixer_paths.h"
#include "mixer/mixer.h"
#include "tests/support/mix_paths_here.h"

namespace {

// Every mixing path this machine runs: the conversion follows the one in use.
class MixToPcm16 : public ::testing::TestWithParam<MixPath> {
protected:
    // An ASSERT here fails the test when the path for this parameter cannot be selected on this
    // machine.
    void SetUp() override { ASSERT_TRUE(mix_path_select(GetParam())); }
    void TearDown() override { mix_path_select(best_path_); }
    // Set when the fixture is constructed, before SetUp switches paths, so TearDown can put back
    // the path that was in use.
    MixPath best_path_ = mix_path_in_use();
};

// Halves go to the even neighbour (2.5 to 2, -2.5 to -2), 32767.5 rounds to 32768 and is then
// clipped to 32767, and NaN comes out as -32768; the 20 values are read as 10 interleaved frames.
TEST_P(MixToPcm16, RoundsHalvesToEvenAndClips)
{
    struct Case {
        float in;
        std::int16_t out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.5f, 0},          {1.5f, 2},           {2.5f, 2},
                          {-1.5f, -2},        {-0.5f, 0},          {-2.5f, -2},
                          {0.49999997f, 0},   {1.0000001f, 1},     {12345.5f, 12346},
                          {-12344.5f, -12344}, {32767.4f, 32767},  {32767.5f, 32767},
                          {-32767.6f, -32768}, {-32768.5f, -32768}, {40000.0f, 32767},
                          {-40000.0f, -32768}, {1e30f, 32767},     {nan, -32768},
                          {-std::numeric_limits<float>::infinity(), -32768}, {3.0f, 3}};
    std::vector<float> source;
    for (const Case& c : cases) source.push_back(c.in);
    // All at once (eight at a time where it can), and one frame per call.
    std::vector<std::int16_t> whole(source.size(), 99);
    mix_to_pcm16(whole.data(), source.data(), static_cast<std::int32_t>(source.size() / 2));
    std::vector<std::int16_t> by_frame(source.size(), 99);
    // One frame per call runs the path that handles a remainder too short for a block.
    for (std::size_t i = 0; i < source.size(); i += 2)
        mix_to_pcm16(by_frame.data() + i, source.data() + i, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].out, whole[i]) << "from " << cases[i].in;
        EXPECT_EQ(cases[i].out, by_frame[i]) << "from " << cases[i].in;
    }
}

// Quarter steps are exact in float; nearbyint in the default rounding mode rounds to even. The
// 264001 values give 132000 frames of 264000 values, so the last value is never written and the
// loop stops before it.
TEST_P(MixToPcm16, MatchesRoundingInDoubleOverARange)
{
    // Every quarter step from -33000 to 33000: nearest-even in double, then clipped.
    std::vector<float> source;
    for (int i = -132000; i <= 132000; ++i) source.push_back(static_cast<float>(i * 0.25));
    std::vector<std::int16_t> destination(source.size());
    mix_to_pcm16(destination.data(), source.data(), static_cast<std::int32_t>(source.size() / 2));
    for (std::size_t i = 0; i + 1 < source.size(); ++i) {
        const double nearest = std::nearbyint(static_cast<double>(source[i]));
        const double clipped = nearest < -32768 ? -32768 : nearest > 32767 ? 32767 : nearest;
        ASSERT_EQ(static_cast<std::int16_t>(clipped), destination[i]) << source[i];
    }
}

// A frame count of zero or below, or a null pointer on either side, must write nothing; one frame
// then writes exactly two values.
TEST_P(MixToPcm16, NothingForNoFramesOrNullPointers)
{
    const float source[4] = {100.0f, 200.0f, 300.0f, 400.0f};
    std::int16_t destination[4] = {7, 7, 7, 7};
    mix_to_pcm16(destination, source, 0);
    mix_to_pcm16(destination, source, -3);
    mix_to_pcm16(nullptr, source, 2);
    mix_to_pcm16(destination, nullptr, 2);
    for (std::int16_t value : destination) EXPECT_EQ(7, value);
    mix_to_pcm16(destination, source, 1);  // one frame: two values
    EXPECT_EQ(100, destination[0]);
    EXPECT_EQ(200, destination[1]);
    EXPECT_EQ(7, destination[2]);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MixToPcm16, ::testing::ValuesIn(mix_paths_here()),
                         mix_path_test_name);

}  // namespace
