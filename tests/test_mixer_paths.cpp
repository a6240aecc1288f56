// Every mixing path this machine runs gives the plain path's bits: the loop on
// its own, and the whole mixer on varied voices (loops both ways, ramps,
// backward play, sample ends, odd run lengths).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "module/module.h"
#include "mixer/mixer_paths.h"
#include "mixer/mixer.h"
#include "tests/support/mix_paths_here.h"

namespace {

// Bit patterns, so that -0 and +0 (and any NaN) count as different.
std::vector<std::uint32_t> bits_of(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

// A buffer that already holds a mix: `frames` frames of thirds of integers
// up to `limit` either way.
std::vector<float> mix_so_far(std::mt19937& random, std::size_t frames, int limit)
{
    std::vector<float> values(2 * frames);
    for (float& value : values)
        value = static_cast<float>(static_cast<int>(random() % (2 * limit + 1)) - limit) / 3.0f;
    return values;
}

class MixPaths : public ::testing::TestWithParam<MixPath> {
protected:
    void SetUp() override { ASSERT_TRUE(mix_path_select(MixPath::plain)); }
    void TearDown() override { mix_path_select(best_path_); }
    MixPath best_path_ = mix_path_in_use();
    Mixer mixer{};
};

TEST(MixPathsChoice, PlainIsAlwaysThereAndTheWidestIsInUse)
{
    const std::vector<MixPath> paths = mix_paths_here();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(MixPath::plain, paths.front());
    EXPECT_EQ(paths.back(), mix_path_in_use());
#if defined(__x86_64__)
    EXPECT_GE(paths.size(), 2u);  // SSE2 is part of x86-64
#endif
}

// The loop alone: run lengths 0..40 (every tail of every pass width), steps
// forward and backward, small and large, on a sample of random values.
TEST_P(MixPaths, ConstantRunMatchesPlainLoop)
{
    std::mt19937 random(5);
    std::vector<std::int16_t> data(5000);
    for (auto& value : data) value = static_cast<std::int16_t>(random());
    data[10] = -32768;
    data[11] = 32767;
    struct Case {
        std::uint64_t position;
        std::int64_t step;
        double gain_left, gain_right;
    };
    const double scale = 1.0 / 2147483648.0;
    const Case cases[] = {
        {std::uint64_t{10} << 32, std::int64_t{1} << 32, 1.0 * scale, 1.0 * scale},
        {(std::uint64_t{100} << 32) | 0xFFFFFFFE, 0x0000000081234566, 0.3 * scale, 0.7 * scale},
        {std::uint64_t{4000} << 32, -0x00000001FEDCBA98, 0.5019608 * scale, 0.1 * scale},
        {(std::uint64_t{12} << 32) | 0x80000000, 0x0000000000012346, -0.25 * scale, 2.0 * scale},
        {std::uint64_t{0}, 0x0000003A7654321E, 0.77 * scale, 0.0},
        {(std::uint64_t{2500} << 32) | 0x12345678, 0, 1.5 * scale, 0.9 * scale},
    };
    for (const Case& c : cases) {
        for (std::int32_t frames = 0; frames <= 40; ++frames) {
            SCOPED_TRACE(testing::Message() << "step " << c.step << " frames " << frames);
            std::vector<float> expected = mix_so_far(random, 41, 40000);
            std::vector<float> actual = expected;
            ASSERT_TRUE(mix_path_select(MixPath::plain));
            const std::uint64_t plain_end =
                mix_constant_run(expected.data(), frames, data.data(), c.position,
                                 static_cast<std::uint64_t>(c.step), c.gain_left, c.gain_right);
            ASSERT_TRUE(mix_path_select(GetParam()));
            const std::uint64_t end =
                mix_constant_run(actual.data(), frames, data.data(), c.position,
                                 static_cast<std::uint64_t>(c.step), c.gain_left, c.gain_right);
            EXPECT_EQ(plain_end, end);
            ASSERT_EQ(bits_of(expected), bits_of(actual));
        }
    }
}

// Ramped runs: the wide paths take frame k's gain as first + k * step when
// every frame-by-frame sum is exact, and go frame by frame otherwise; both
// must give the plain loop's bits and leave its gains.
// The bound of ramp_sums_exact, |gain| + frames * |step| < 2^(lowest bit + 52),
// at its edges: exactly at the power of two, and where that power lies past
// the doubles' range either way (the check reads the bound's exponent).
TEST(MixPathsChoice, RampSumsBoundAtItsEdges)
{
    struct Case {
        const char* what;
        double gain, step;
        std::int32_t frames;
        bool exact;
    };
    const Case cases[] = {
        {"bound just below 2^52 units of the step", 0.0, 1.0, (1 << 30) - 1, true},
        {"the sums reach 2^53 units", std::ldexp(1.0, 52) - 1.0, 1.0, 1, false},
        {"the sums stay below 2^53 units", std::ldexp(1.0, 52) - 2.0, 1.0, 1, true},
        {"huge gain and step", std::ldexp(1.0, 1000), std::ldexp(1.0, 990), 100, true},
        {"the sum overflows", std::ldexp(1.0, 1023), std::ldexp(1.0, 1023), 4, false},
        {"tiny step below a large gain", 1.0, std::ldexp(1.0, -1000), 8, false},
        {"a step of 2^-1000, gain 0", 0.0, std::ldexp(1.0, -1000), 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exact, ramp_sums_exact(c.gain, c.step, c.frames));
    }
}

// Whenever the check says exact, every frame-by-frame sum must equal first +
// k * step: singles of many sizes (the mixer's gains and steps are singles,
// which the check reads by their exponents alone), and a few doubles.
TEST(MixPathsChoice, RampSumsCalledExactAreExact)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<int> exponent(-60, 2);
    std::uniform_int_distribution<int> frames_of(0, 2000);
    const auto single_of = [&](bool may_be_zero) {
        if (may_be_zero && random() % 8 == 0) return 0.0;
        const float significand = static_cast<float>(random() % (1u << 24)) / 16777216.0f;
        const double value = std::ldexp(static_cast<double>(1.0f + significand), exponent(random));
        return random() % 2 ? -value : value;
    };
    int called_exact = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const bool doubles = trial % 10 == 0;
        double gain = single_of(true);
        double step = single_of(false);
        if (doubles) {
            gain *= 1.0 + std::ldexp(static_cast<double>(random() % 1000), -40);
            step *= 1.0 + std::ldexp(static_cast<double>(random() % 1000), -45);
        }
        const std::int32_t frames = frames_of(random);
        if (!ramp_sums_exact(gain, step, frames)) continue;
        ++called_exact;
        double sum = gain;
        for (std::int32_t k = 1; k <= frames; ++k) {
            sum += step;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(sum),
                      std::bit_cast<std::uint64_t>(gain + static_cast<double>(k) * step))
                << "gain " << gain << " step " << step << " frame " << k << " of " << frames;
        }
    }
    // Most such pairs are exact: a check that said so for none would pass above.
    EXPECT_GT(called_exact, 2000);
}

TEST_P(MixPaths, RampRunMatchesPlainLoop)
{
    std::mt19937 random(9);
    std::vector<std::int16_t> data(3000);
    for (auto& value : data) value = static_cast<std::int16_t>(random());
    const double scale = 1.0 / 2147483648.0;
    const float G = std::bit_cast<float>(0x3B808081u);
    struct Case {
        const char* what;
        double gain_left, gain_right, step_left, step_right;
        bool exact;
    };
    const Case cases[] = {
        {"up from silence", 0.0, 0.0, G * scale, G / 2 * scale, true},
        {"down to silence", 64 * G * scale, 32 * G * scale, -G / 2 * scale, -G / 4 * scale, true},
        {"one side still", 0.25 * scale, double(0.7f) * scale, 0.0, float(-0.7 / 128) * scale, true},
        {"odd levels", float(25600 * 0.00390625 * G) * scale, float(3 * 0.00390625 * G) * scale,
         float(77 * G / 139) * scale, float(-200 * G / 139) * scale, true},
        {"steps far below the gain", 1.0 * scale, 1.0 * scale, 1e-12 * scale, 1e-12 * scale, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exact, ramp_sums_exact(c.gain_left, c.step_left, 139) &&
                               ramp_sums_exact(c.gain_right, c.step_right, 139));
        for (std::int32_t frames : {0, 1, 3, 4, 5, 7, 8, 9, 17, 128, 139}) {
            SCOPED_TRACE(testing::Message() << frames << " frames");
            std::vector<float> expected = mix_so_far(random, 139, 30000);
            std::vector<float> actual = expected;
            const std::uint64_t position = (std::uint64_t{1000} << 32) | 0x6789ABCE;
            const std::uint64_t step = 0x00000001357BDF02;
            double plain_left = c.gain_left, plain_right = c.gain_right;
            ASSERT_TRUE(mix_path_select(MixPath::plain));
            const std::uint64_t plain_end =
                mix_ramp_run(expected.data(), frames, data.data(), position, step, plain_left,
                             plain_right, c.step_left, c.step_right);
            double left = c.gain_left, right = c.gain_right;
            ASSERT_TRUE(mix_path_select(GetParam()));
            const std::uint64_t end = mix_ramp_run(actual.data(), frames, data.data(), position,
                                                   step, left, right, c.step_left, c.step_right);
            EXPECT_EQ(plain_end, end);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(plain_left), std::bit_cast<std::uint64_t>(left));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(plain_right), std::bit_cast<std::uint64_t>(right));
            ASSERT_EQ(bits_of(expected), bits_of(actual));
        }
    }
}

struct OwnedSample {
    std::vector<std::int16_t> values;
    Sample sample{};
};

void make_sample(OwnedSample& out, std::mt19937& random, int length, std::uint8_t mode,
                 std::uint32_t loop_start, std::uint32_t loop_length)
{
    out.values.assign(length + SAMPLE_GUARD_VALUES, 0);
    for (int i = 0; i < length; ++i) out.values[i] = static_cast<std::int16_t>(random());
    if (mode == LOOP_OFF) {
        loop_start = 0;
        loop_length = length;
    }
    const std::uint32_t end = loop_start + loop_length;
    if (mode == LOOP_FORWARD) out.values[end] = out.values[loop_start];
    if (mode == LOOP_PINGPONG) out.values[end] = out.values[end - 1];
    out.sample = Sample{};
    out.sample.data = out.values.data();
    out.sample.length = static_cast<std::uint32_t>(length);
    out.sample.loop_start = loop_start;
    out.sample.loop_length = loop_length;
    out.sample.bits = 16;
    out.sample.loop_mode = mode;
}

// The whole mixer, voices 0..63, over many calls of varied length: the path
// under test and the plain path, each from the same start, must leave the same
// buffer bits and the same voices.
TEST_P(MixPaths, WholeMixerMatchesPlainPath)
{
    std::mt19937 random(77);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    std::vector<OwnedSample> samples(20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int length = i % 3 == 0 ? int(uniform(2000, 9000)) : int(uniform(2, 64));
        const std::uint8_t modes[] = {LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG};
        const std::uint8_t mode = modes[i % 3];
        const auto start = std::uint32_t(uniform(0, length - 1));
        make_sample(samples[i], random, length, mode, start,
                    std::uint32_t(uniform(1, length - start)));
    }
    mixer.ramp_frames = 128;
    mixer.ramp_reciprocal = 1.0f / 128.0f;
    Voice* const voices = mixer.voices;
    const auto start_voice = [&](Voice& voice, int index) {
        voice = Voice{};
        voice.index = index;
        const Sample& sample = samples[uniform(0, samples.size() - 1)].sample;
        voice.sample = &sample;
        voice.direction = sample.loop_mode == LOOP_PINGPONG && uniform(0, 1) ? 2 : 1;
        voice.position = std::int32_t(
            voice.direction == 1 ? uniform(0, sample.length - 1)
                                 : uniform(sample.loop_start, sample.loop_start + sample.loop_length - 1));
        voice.position_frac = std::uint32_t(uniform(0, 0xFFFFFFFFLL));
        voice.step_int = std::int32_t(uniform(0, 3) == 0 ? uniform(2, 40) : uniform(0, 1));
        voice.step_frac = std::uint32_t(uniform(0, 0xFFFFFFFFLL));
        voice.left_volume = std::int32_t(uniform(0, 255));
        voice.right_volume = std::int32_t(uniform(0, 4) == 0 ? 0 : uniform(0, 255));
        if (uniform(0, 1)) {  // at rest at those volumes
            voice.left_level = voice.left_volume * 256;
            voice.right_level = voice.right_volume * 256;
            voice.left_ramp_to = voice.left_volume;
            voice.right_ramp_to = voice.right_volume;
        }
    };
    for (int i = 0; i < MIXED_VOICES; ++i) start_voice(voices[i], i);

    for (int call = 0; call < 300; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        for (int i = 0; i < MIXED_VOICES; ++i) {
            if (voices[i].sample == nullptr || uniform(0, 40) == 0) start_voice(voices[i], i);
            else if (uniform(0, 6) == 0) voices[i].left_volume = std::int32_t(uniform(0, 255));
        }
        const std::int32_t frames = std::int32_t(uniform(0, 3) == 0 ? uniform(1, 17) : uniform(18, 2000));
        std::vector<float> plain(2 * frames);
        for (float& value : plain) value = float(uniform(-30000, 30000)) / 7.0f;
        std::vector<float> wide = plain;
        Voice start[MIXED_VOICES];
        std::memcpy(start, voices, sizeof start);

        ASSERT_TRUE(mix_path_select(MixPath::plain));
        mixer_mix(&mixer, plain.data(), frames);
        Voice after_plain[MIXED_VOICES];
        std::memcpy(after_plain, voices, sizeof after_plain);

        std::memcpy(voices, start, sizeof start);
        ASSERT_TRUE(mix_path_select(GetParam()));
        mixer_mix(&mixer, wide.data(), frames);
        ASSERT_EQ(0, std::memcmp(after_plain, voices, sizeof after_plain));
        ASSERT_EQ(bits_of(plain), bits_of(wide));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPathHere, MixPaths, ::testing::ValuesIn(mix_paths_here()),
                         mix_path_test_name);

}  // namespace
