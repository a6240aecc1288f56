// The mixer: sample ends, loops, volume ramps, reads kept inside the data, and
// a frame-by-frame double-precision reference run against it on random voices.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "module/module.h"
#include "mixer/mixer.h"

namespace {

// Every gain in these tests is a volume times G, rounded to single precision with `single`; volume
// 255 gives a gain within float rounding of 1.
constexpr double G = std::bit_cast<float>(0x3B808081u);  // the float nearest 1/255
// Scale between a double and the 32.32 fixed point of positions and steps: the whole part sits in
// the high 32 bits (position, step_int), the fraction in the low 32 (position_frac, step_frac). A
// step of 1.5 is 1 and 0x80000000.
constexpr double ONE = 4294967296.0;                     // 2^32

// A sample laid out as loaded: the sound, the guard value at the loop end, zeros
// up to 8 values past the sound. The vector is exactly that long, so a read
// outside it shows under AddressSanitizer.
struct TestSample {
    // Holds the sound followed by SAMPLE_GUARD_VALUES more values, zeros except the guard copy
    // written at the loop end.
    std::vector<std::int16_t> values;
    // `sample.data` points into `values`, so a copied TestSample would still read the original's
    // vector; the tests fill each one in place.
    Sample sample{};
};

// The indexes written below must exist: `sound[loop_start]` for a forward loop, `sound[end - 1]`
// for ping-pong, and `values[end]` in either case.
void make_sample(TestSample& out, const std::vector<std::int16_t>& sound, std::uint8_t mode,
                 std::uint32_t loop_start = 0, std::uint32_t loop_length = 0)
{
    const std::uint32_t length = static_cast<std::uint32_t>(sound.size());
    // Without a loop the loop fields span the whole sound, so the loop end equals the length, and
    // the reference's forward limit is the sample end either way.
    if (mode == LOOP_OFF) {
        loop_start = 0;
        loop_length = length;
    }
    // assign zero-fills, so every guard value not overwritten below reads as 0.
    out.values.assign(length + SAMPLE_GUARD_VALUES, 0);
    std::copy(sound.begin(), sound.end(), out.values.begin());
    const std::uint32_t end = loop_start + loop_length;
    // The value after the loop end is the loop's first value, so interpolating across the wrap
    // blends toward where play resumes. Loop 2..5 of counting_sound(8) turns values[6] from 700
    // into 300.
    if (mode == LOOP_FORWARD) out.values[end] = sound[loop_start];
    // Ping-pong repeats the loop's last value, so interpolation at the turning point stays flat:
    // loop 2..5 of counting_sound(8) sets values[6] to 600.
    if (mode == LOOP_PINGPONG) out.values[end] = sound[end - 1];
    // Resets every other field, so nothing carries over from an earlier make_sample on the same
    // TestSample.
    out.sample = Sample{};
    out.sample.data = out.values.data();
    out.sample.length = length;
    out.sample.loop_start = loop_start;
    out.sample.loop_length = loop_length;
    out.sample.bits = 16;
    out.sample.loop_mode = mode;
}

// Values are (i + 1) * scale, so even index 0 is nonzero and a read that counts as 0 stands out;
// length 8 gives 100, 200, ..., 800.
std::vector<std::int16_t> counting_sound(int length, int scale = 100)
{
    std::vector<std::int16_t> sound(length);
    for (int i = 0; i < length; ++i) sound[i] = static_cast<std::int16_t>((i + 1) * scale);
    return sound;
}

// A voice at rest at the given volumes: no ramp pending.
void settle(Voice& voice, std::int32_t left, std::int32_t right)
{
    // Volume equals its ramp target and the level is volume * 256 (8 fraction bits), so the mixer
    // sees no change and sounds a constant gain with no ramp.
    voice.left_volume = voice.left_ramp_to = left;
    voice.right_volume = voice.right_ramp_to = right;
    voice.left_level = left * 256;
    voice.right_level = right * 256;
    voice.ramp_remaining = 0;
}

void set_step(Voice& voice, double step)
{
    // Only nonnegative steps are given here; the 64-bit value splits into high and low halves, 1.5
    // becoming step_int 1 and step_frac 0x80000000.
    const auto fixed = static_cast<std::uint64_t>(step * ONE);
    voice.step_int = static_cast<std::int32_t>(fixed >> 32);
    voice.step_frac = static_cast<std::uint32_t>(fixed);
}

double position_of(const Voice& voice)
{
    // Exact in a double as long as the whole part stays below 2^21, which all positions here do.
    return voice.position + voice.position_frac / ONE;
}

// Value of one frame read at the 32.32 position p, straight from the rules.
double interpolate(const std::vector<std::int16_t>& values, std::int64_t p)
{
    // Whole part of the position; reads before index 0 or past the vector count as 0, not as
    // out-of-range reads.
    const std::int64_t index = p >> 32;
    const auto read = [&](std::int64_t i) {
        return i >= 0 && i < static_cast<std::int64_t>(values.size()) ? double(values[i]) : 0.0;
    };
    // t uses the top 31 bits of the fraction over 2^31, so it lies in [0, 1) and the lowest
    // fraction bit never matters.
    const double t = double(static_cast<std::uint32_t>(p) >> 1) / 2147483648.0;
    const double a = read(index);
    // Fraction 0x80000000 at index 2 of counting_sound(8) gives 300 + 0.5 * (400 - 300) = 350.
    return a + t * (read(index + 1) - a);
}

// Rounds to single precision through memory: GCC 12's block vectorizer drops
// the rounding of two neighbouring (double)(float) conversions.
double single(double value)
{
    // The volatile store and load force the rounding to float to happen.
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

// Adds in double, then rounds once to float: the expected result of mixing one value onto what the
// buffer already holds.
float add_frame(float current, double value, double gain)
{
    return static_cast<float>(double(current) + value * gain);
}

// Field by field, so a failure names the field that differs between the mixer's voice and the
// expected one.
void expect_same_voice(const Voice& expected, const Voice& actual)
{
    EXPECT_EQ(expected.index, actual.index);
    EXPECT_EQ(expected.volume, actual.volume);
    EXPECT_EQ(expected.pan, actual.pan);
    EXPECT_EQ(expected.sample, actual.sample);
    EXPECT_EQ(expected.left_volume, actual.left_volume);
    EXPECT_EQ(expected.right_volume, actual.right_volume);
    EXPECT_EQ(expected.position, actual.position);
    EXPECT_EQ(expected.position_frac, actual.position_frac);
    EXPECT_EQ(expected.step_frac, actual.step_frac);
    EXPECT_EQ(expected.step_int, actual.step_int);
    EXPECT_EQ(expected.direction, actual.direction);
    EXPECT_EQ(expected.left_ramp_to, actual.left_ramp_to);
    EXPECT_EQ(expected.right_ramp_to, actual.right_ramp_to);
    EXPECT_EQ(expected.left_level, actual.left_level);
    EXPECT_EQ(expected.right_level, actual.right_level);
    EXPECT_EQ(expected.left_ramp_step, actual.left_ramp_step);
    EXPECT_EQ(expected.right_ramp_step, actual.right_ramp_step);
    EXPECT_EQ(expected.ramp_remaining, actual.ramp_remaining);
    EXPECT_EQ(expected.ramp_length, actual.ramp_length);
}

// The suite keeps the name the mixer's comments cite; the engine's record is
// ::Mixer in this file.
class Mixer : public ::testing::Test {
protected:
    ::Mixer mixer{};
    // Shorthand for the engine's voice array; writes through it change the mixer under test.
    Voice (&voices)[VOICE_COUNT] = mixer.voices;

    void SetUp() override
    {
        // A 128-frame ramp with its single-precision reciprocal; the ramp tests count on 128 (100
        // frames plus 28 remaining).
        mixer_reset(&mixer, 128, 1.0f / 128.0f);
        // The reference and expect_positions treat direction 1 as forward and any other value as
        // backward.
        for (Voice& voice : voices) voice.direction = 1;  // as a trigger leaves it
    }
};

// Volume 200 against level 0 would start a ramp, so any work done for zero or negative counts
// would show in the voice.
TEST_F(Mixer, ZeroOrNegativeFramesChangeNothing)
{
    TestSample sample;
    make_sample(sample, counting_sound(16), LOOP_FORWARD, 4, 8);
    Voice& voice = voices[7];
    voice.sample = &sample.sample;
    voice.left_volume = voice.right_volume = 200;  // a ramp would start
    voice.position = 3;
    const Voice before = voice;
    // Prefilled with 1..8, so any write to the buffer would show.
    float buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::int32_t frames : {0, -1, -884}) {
        mixer_mix(&mixer, buffer, frames);
        expect_same_voice(before, voice);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(float(i + 1), buffer[i]);
    }
}

// Voice 3 has volumes but no sample, and voices 64 upward have samples at full volume; the buffer
// must stay silent and both kinds keep their state.
TEST_F(Mixer, NullSamplesAndVoicesFrom64AddNothing)
{
    TestSample sample;
    make_sample(sample, counting_sound(64), LOOP_FORWARD, 0, 64);
    voices[3].left_volume = voices[3].right_volume = 255;  // no sample
    voices[3].position = 1000000;
    for (int i = 64; i < VOICE_COUNT; ++i) {
        voices[i].sample = &sample.sample;
        settle(voices[i], 255, 255);
    }
    // A copy of one high voice taken before the call, to show it is left untouched.
    const Voice high_before = voices[200];
    std::vector<float> buffer(2 * 300, 0.0f);
    mixer_mix(&mixer, buffer.data(), 300);
    for (float value : buffer) EXPECT_EQ(0.0f, value);
    expect_same_voice(high_before, voices[200]);
    EXPECT_EQ(1000000, voices[3].position);
}

TEST_F(Mixer, SampleWithoutLoopSoundsToItsEndThenStops)
{
    struct Case {
        int length;
        double step;
        int frames_heard;
    };
    // 0..9 at 1.0; 0, 0.5, ..., 4.5 at 0.5; 0 and 3 at 3.0; 0, 3, 6, 9 at 3.0.
    const Case cases[] = {{10, 1.0, 10}, {5, 0.5, 10}, {5, 3.0, 2}, {10, 3.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " step " << c.step);
        // voices[0] is reused from case to case, so the mixer is reset before each one.
        SetUp();
        TestSample sample;
        make_sample(sample, counting_sound(c.length), LOOP_OFF);
        Voice& voice = voices[0];
        voice.sample = &sample.sample;
        settle(voice, 255, 128);
        set_step(voice, c.step);
        std::vector<float> buffer(2 * 40, 0.0f);
        mixer_mix(&mixer, buffer.data(), 40);
        // Constant gains, as the mixer forms them for a voice at rest.
        const double gain_left = single(255 * G);
        const double gain_right = single(128 * G);
        for (int k = 0; k < 40; ++k) {
            // The last heard frame interpolates toward index `length`, the first guard value,
            // which is 0 for an unlooped sample.
            const double value =
                k < c.frames_heard
                    ? interpolate(sample.values, static_cast<std::int64_t>(k * c.step * ONE))
                    : 0.0;
            EXPECT_EQ(add_frame(0.0f, value, gain_left), buffer[2 * k]) << "frame " << k;
            EXPECT_EQ(add_frame(0.0f, value, gain_right), buffer[2 * k + 1]) << "frame " << k;
        }
        // An ended voice loses its sample and goes back to position 0 with no fraction.
        EXPECT_EQ(nullptr, voice.sample);
        EXPECT_EQ(0, voice.position);
        EXPECT_EQ(0u, voice.position_frac);
    }
}

// Mode 0 has no loop bit at all; with null data and length 0 the voice must end without reading
// and add nothing, whatever the mode.
TEST_F(Mixer, SampleWithoutDataEndsWithoutReading)
{
    for (std::uint8_t mode : {std::uint8_t{0}, LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG}) {
        Sample empty{};  // null data, length 0
        empty.loop_mode = mode;
        Voice& voice = voices[1];
        voice.sample = &empty;
        voice.position = 0;
        settle(voice, 100, 100);
        float buffer[2 * 16] = {};
        mixer_mix(&mixer, buffer, 16);
        EXPECT_EQ(nullptr, voice.sample) << int(mode);
        for (float value : buffer) EXPECT_EQ(0.0f, value);
    }
}

// Position, as a multiple of 2^-32, at each frame k of a 1.0-step voice on a
// loop of 2..5, and the direction there.
struct Expected {
    // A multiple of 2^-32, so it converts exactly to the 32.32 form.
    double position;
    std::int32_t direction;
};

// Checks each position with its own fresh voice mixed k frames in one call, so every call length
// meets the boundary at a different point; then one long call checks each frame's sound against
// the listed position.
void expect_positions(::Mixer& mixer, TestSample& sample, const std::vector<Expected>& expected)
{
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "after " << k << " frames");
        Voice& voice = mixer.voices[0];
        voice = Voice{};
        voice.sample = &sample.sample;
        voice.direction = 1;
        set_step(voice, 1.0);
        settle(voice, 255, 255);
        std::vector<float> buffer(2 * 24, 0.0f);
        // Zero frames would change nothing, so the k = 0 voice is checked as set.
        if (k > 0) mixer_mix(&mixer, buffer.data(), static_cast<std::int32_t>(k));
        EXPECT_EQ(expected[k].position, position_of(voice));
        // Compared only as forward or not, since any direction other than 1 counts as backward.
        EXPECT_EQ(expected[k].direction == 1, voice.direction == 1);
    }
    // One call: each frame sounds the value at its listed position.
    Voice& voice = mixer.voices[0];
    voice = Voice{};
    voice.sample = &sample.sample;
    voice.direction = 1;
    set_step(voice, 1.0);
    settle(voice, 255, 255);
    std::vector<float> buffer(2 * expected.size(), 0.0f);
    mixer_mix(&mixer, buffer.data(), static_cast<std::int32_t>(expected.size()));
    const double gain = single(255 * G);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Exact, because each listed position is a multiple of 2^-32.
        const auto p = static_cast<std::int64_t>(expected[k].position * ONE);
        EXPECT_EQ(add_frame(0.0f, interpolate(sample.values, p), gain), buffer[2 * k])
            << "frame " << k;
    }
}

// Loop start 2, length 4, end 6: reaching 6 takes the voice back to 2.
TEST_F(Mixer, ForwardLoopWrapsToItsStart)
{
    TestSample sample;
    make_sample(sample, counting_sound(8), LOOP_FORWARD, 2, 4);
    std::vector<Expected> expected;
    for (double p : {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5, 2}) expected.push_back({p, 1});
    expect_positions(mixer, sample, expected);
}

// Files may end a loop a few values after the sound; the guard values after
// the sound (zeros, then the guard copy) are played as part of the loop.
TEST_F(Mixer, LoopEndingAmongTheGuardValuesStillLoops)
{
    // Loop 6..10 ends at 11, past the 8-value sound; positions 8, 9 and 10 read guard values, and
    // the limit is still the loop end because the voice is at or before it.
    TestSample sample;
    make_sample(sample, counting_sound(8), LOOP_FORWARD, 6, 5);
    std::vector<Expected> expected;
    for (double p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6, 7, 8, 9, 10, 6}) expected.push_back({p, 1});
    expect_positions(mixer, sample, expected);
}

// Reflection maps p to 2 * end - 2^-32 - p, so reaching 6 exactly gives 6 - 2^-32. Each step first
// clears the lowest bit, giving 6 - 2^-31, then subtracts 1: 5 - 2^-31. Below the start, 2 - 2^-31
// reflects to 2 + 2^-32, and the next step clears that bit and lands on 3.
TEST_F(Mixer, PingPongLoopReflectsJustBelowEachEnd)
{
    TestSample sample;
    make_sample(sample, counting_sound(8), LOOP_PINGPONG, 2, 4);
    const double e32 = 1.0 / ONE;
    const double e31 = 2.0 / ONE;
    const std::vector<Expected> expected = {
        {0, 1},       {1, 1},       {2, 1},       {3, 1},       {4, 1},       {5, 1}, {6 - e32, 2},
        {5 - e31, 2}, {4 - e31, 2}, {3 - e31, 2}, {2 + e32, 1}, {3, 1},       {4, 1}, {5, 1},
        {6 - e32, 2}, {5 - e31, 2}, {4 - e31, 2}, {3 - e31, 2}, {2 + e32, 1}, {3, 1}};
    expect_positions(mixer, sample, expected);
}

// Levels start at 0 and the volume is 128, so a ramp of 128 frames begins with step 128 * G / 128
// = G.
TEST_F(Mixer, RampFromSilenceToVolume128)
{
    TestSample sample;
    make_sample(sample, std::vector<std::int16_t>(64, 1000), LOOP_FORWARD, 0, 64);
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    voice.left_volume = voice.right_volume = 128;  // from levels 0, no ramp yet
    std::vector<float> buffer(2 * 300, 0.0f);

    // After 100 frames the level is the running gain times 255 * 256, rounded: about 100 * 256 =
    // 25600, with 28 frames left.
    mixer_mix(&mixer, buffer.data(), 100);
    EXPECT_EQ(25600, voice.left_level);
    EXPECT_EQ(25600, voice.right_level);
    EXPECT_EQ(28, voice.ramp_remaining);
    EXPECT_EQ(static_cast<float>(G), voice.left_ramp_step);  // 128 * G / 128
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(add_frame(0.0f, 1000.0, k * G), buffer[2 * k]) << "frame " << k;
        EXPECT_EQ(buffer[2 * k], buffer[2 * k + 1]);
    }
    // The ramp's first frame is at gain 0.
    EXPECT_EQ(0.0f, buffer[0]);

    // The next call goes on from the rounded level: gain 100 * G in single precision.
    mixer_mix(&mixer, buffer.data() + 200, 200);
    // The second call restarts the gain from the stored level, level / 256 * G rounded to single,
    // not from the running double sum.
    double gain = single(100 * G);
    for (int k = 100; k < 128; ++k) {
        EXPECT_EQ(add_frame(0.0f, 1000.0, gain), buffer[2 * k]) << "frame " << k;
        gain += single(G);
    }
    // The constant gain after the ramp: 128 * G, exact in single since 128 is a power of two.
    for (int k = 128; k < 300; ++k)
        EXPECT_EQ(add_frame(0.0f, 1000.0, 0.501960813999176), buffer[2 * k]) << "frame " << k;
    // The finished ramp snaps the level to volume * 256 and clears both steps.
    EXPECT_EQ(32768, voice.left_level);
    EXPECT_EQ(0, voice.ramp_remaining);
    EXPECT_EQ(0.0f, voice.left_ramp_step);
    EXPECT_EQ(0.0f, voice.right_ramp_step);
}

// A voice that names its own ramp length (the tracker replay's tick and
// quick ramps) ramps over it, with the step formed as for the player's:
// delta * G * (1 / length in single precision), rounded to single.
TEST_F(Mixer, VoiceOwnRampLength)
{
    // 400 values with no step set, so the voice reads value 1000 at position 0 throughout and
    // never meets the sample end; the right side goes from 0 to 0 and stays silent.
    TestSample sample;
    make_sample(sample, std::vector<std::int16_t>(400, 1000), LOOP_OFF);  // no boundary in the ramp
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    voice.ramp_length = 221;
    voice.left_volume = 128;
    voice.right_volume = 0;
    std::vector<float> buffer(2 * 300, 0.0f);
    mixer_mix(&mixer, buffer.data(), 300);
    // 221 replaces the mixer's 128 both in the frame count and in the reciprocal.
    const double step = single(128 * G * double(1.0f / 221.0f));
    double gain = 0.0;
    for (int k = 0; k < 221; ++k) {
        ASSERT_EQ(add_frame(0.0f, 1000.0, gain), buffer[2 * k]) << "frame " << k;
        gain += step;
    }
    for (int k = 221; k < 300; ++k)
        ASSERT_EQ(add_frame(0.0f, 1000.0, single(128 * G)), buffer[2 * k]) << "frame " << k;
    EXPECT_EQ(128 * 256, voice.left_level);
    EXPECT_EQ(0, voice.ramp_remaining);
}

// Left goes 64 to 0 with step -64 * G / 128; right stays at 64, so its step is 0.
TEST_F(Mixer, RampDownFromLevel64)
{
    TestSample sample;
    make_sample(sample, std::vector<std::int16_t>(64, -2000), LOOP_FORWARD, 0, 64);
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    settle(voice, 64, 64);
    voice.left_volume = 0;
    std::vector<float> buffer(2 * 200, 0.0f);
    mixer_mix(&mixer, buffer.data(), 10);
    EXPECT_EQ(-0.0019607844296842813f, voice.left_ramp_step);
    EXPECT_EQ(0.0f, voice.right_ramp_step);
    // 128 ramp frames, 10 mixed, 118 left.
    EXPECT_EQ(118, voice.ramp_remaining);
    double gain = single(64 * G);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(add_frame(0.0f, -2000.0, gain), buffer[2 * k]) << "frame " << k;
        EXPECT_EQ(add_frame(0.0f, -2000.0, single(64 * G)), buffer[2 * k + 1]);
        gain += -0.0019607844296842813;
    }
    // The level written back is the running gain times 255 * 256, to the nearest integer.
    EXPECT_EQ(static_cast<std::int32_t>(std::nearbyint(gain * 255 * 256)), voice.left_level);
    mixer_mix(&mixer, buffer.data() + 20, 190);
    // 190 more frames finish the ramp at frame 128; the left level ends at exactly 0 and the left
    // channel is silent from there on.
    EXPECT_EQ(0, voice.left_level);
    EXPECT_EQ(64 * 256, voice.right_level);
    for (int k = 128; k < 200; ++k) EXPECT_EQ(0.0f, buffer[2 * k]);
}

// Left ramps 40 to 200 and right 90 to 10 together over 128 frames, then both hold; the buffer
// starts at 0.25, so the mix must add to it.
TEST_F(Mixer, VolumeChangeGivesRampThenConstantGain)
{
    TestSample sample;
    std::vector<std::int16_t> sound(4000);
    // Values spread over -10000..9999 so that each interpolation matters.
    for (int i = 0; i < 4000; ++i) sound[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    make_sample(sample, sound, LOOP_OFF);
    Voice& voice = voices[9];
    voice.sample = &sample.sample;
    settle(voice, 40, 90);
    voice.left_volume = 200;
    voice.right_volume = 10;
    set_step(voice, 1.5);
    std::vector<float> buffer(2 * 884, 0.25f);
    mixer_mix(&mixer, buffer.data(), 884);

    // Each step is the volume difference times G over 128, rounded to single.
    const double step_left = single(160 * G / 128);
    const double step_right = single(-80 * G / 128);
    double left = single(40 * G);
    double right = single(90 * G);
    for (int k = 0; k < 884; ++k) {
        const double value = interpolate(sample.values, static_cast<std::int64_t>(k * 1.5 * ONE));
        const bool ramped = k < 128;
        const double gain_left = ramped ? left : single(200 * G);
        const double gain_right = ramped ? right : single(10 * G);
        ASSERT_EQ(add_frame(0.25f, value, gain_left), buffer[2 * k]) << "frame " << k;
        ASSERT_EQ(add_frame(0.25f, value, gain_right), buffer[2 * k + 1]) << "frame " << k;
        left += step_left;
        right += step_right;
    }
    EXPECT_EQ(200 * 256, voice.left_level);
    EXPECT_EQ(10 * 256, voice.right_level);
    EXPECT_EQ(0, voice.ramp_remaining);
    // 884 frames at step 1.5 end at 1326, well inside the 4000 values.
    EXPECT_EQ(1326.0, position_of(voice));
}

// The frame count at 24 bits undercounts a distance by less than 256 units of
// 2^-32 when the step has no low bits: the boundary segment stops just short
// of the loop end, and the wrap from there would go below 0.
TEST_F(Mixer, ForwardWrapThatWouldGoBelowZeroStopsAtZero)
{
    // Loop 0..3, length 4, end 4. Should subtracting loop_length from a whole part below the end
    // go negative, the wrap sets position and fraction to 0, as the reference's do loop does, and
    // the voice keeps its sample.
    TestSample sample;
    make_sample(sample, counting_sound(8), LOOP_FORWARD, 0, 4);
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    settle(voice, 255, 255);
    voice.position_frac = 0xFFFFFFFFu - 99;  // 2^32 - 100 before the end of 3 steps
    mixer_mix(&mixer, std::vector<float>(2 * 3).data(), 3);
    EXPECT_EQ(0, voice.position);
    EXPECT_EQ(0u, voice.position_frac);
    EXPECT_EQ(&sample.sample, voice.sample);
}

// A step with low bits the count drops (1 + 255 * 2^-32) runs faster than
// counted: the position passes the limit one frame before the counted end.
TEST_F(Mixer, LimitPassedInThePreviousCallIsReachedAtOnce)
{
    // Step 1 + 255 * 2^-32: the 24-bit count drops the 255. Distance 3 * 2^32 + 300 counts ceil((3
    // * 2^24 + 1) / 2^24) = 4 frames, more than the 3 asked, so no boundary is planned.
    TestSample sample;
    make_sample(sample, counting_sound(8), LOOP_FORWARD, 0, 4);
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    settle(voice, 255, 255);
    voice.step_int = 1;
    voice.step_frac = 255;
    voice.position_frac = static_cast<std::uint32_t>(ONE - 300);  // 3 * 2^32 + 300 from the end
    std::vector<float> buffer(2 * 3, 0.0f);
    // Each step clears bit 0 first: 2^32 - 300, then 2 * 2^32 - 46, 3 * 2^32 + 208, 4 * 2^32 +
    // 463, past the end 4.
    mixer_mix(&mixer, buffer.data(), 3);  // 4 frames counted, 3 mixed: now past the end
    EXPECT_EQ(4, voice.position);
    EXPECT_EQ(463u, voice.position_frac);
    buffer.assign(2, 0.0f);
    // Distance -463 plans no frames and wraps at once to 0 + 463 * 2^-32; the frame reads there
    // (bit 0 cleared gives 462), then steps to 1.
    mixer_mix(&mixer, buffer.data(), 1);  // wraps before its first frame
    EXPECT_EQ(add_frame(0.0f, interpolate(sample.values, 462), single(255 * G)), buffer[0]);
    EXPECT_EQ(1, voice.position);
}

// Backward over a loop from 0 with the step 1 + 255 * 2^-32: the count lets the
// last frame of the pass reach position -512 * 2^-32, whose value below index 0
// counts as 0.
TEST_F(Mixer, ReadBelowTheDataCountsAsZero)
{
    // Backward from 4 + 512 * 2^-32, the count is ceil((4 * 2^24 + 2) / 2^24) = 5 frames, all
    // inside this call.
    TestSample sample;
    make_sample(sample, counting_sound(8, 1000), LOOP_PINGPONG, 0, 8);
    Voice& voice = voices[0];
    voice.sample = &sample.sample;
    settle(voice, 255, 255);
    voice.step_int = 1;
    voice.step_frac = 255;
    voice.direction = 2;
    voice.position = 4;
    voice.position_frac = 512;
    std::vector<float> buffer(2 * 5, 0.0f);
    mixer_mix(&mixer, buffer.data(), 5);
    // The fifth frame's position is -511 * 2^-32: index -1, read as 0, and fraction 2^32 - 511,
    // whose top 31 bits match those of 2^32 - 512.
    const double t = double((0xFFFFFFFFu - 511) >> 1) / 2147483648.0;
    EXPECT_EQ(add_frame(0.0f, t * 1000.0, single(255 * G)), buffer[8]);
    EXPECT_EQ(1, voice.direction);  // the boundary came after the fifth frame
}

// Steps the count cannot handle: in bounds and finished, whatever they do.
TEST_F(Mixer, OddStepsStayInBoundsAndFinish)
{
    // Zero, a fraction only, whole parts of 256 or more, and negative wholes; only output size and
    // completion are checked.
    struct OddStep {
        std::int32_t whole;
        std::uint32_t fraction;
    };
    const OddStep steps[] = {{0, 0},       {0, 100}, {256, 0}, {256, 200},
                             {300, 12345}, {-1, 0},  {-7, 99}};
    for (std::uint8_t mode : {LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG}) {
        TestSample sample;
        make_sample(sample, counting_sound(40), mode, 3, 20);
        for (const OddStep& step : steps) {
            Voice& voice = voices[0];
            voice = Voice{};
            voice.sample = &sample.sample;
            voice.direction = 1;
            voice.position = 5;
            voice.step_int = step.whole;
            voice.step_frac = step.fraction;
            settle(voice, 255, 255);
            std::vector<float> buffer(2 * 5000, 0.0f);
            mixer_mix(&mixer, buffer.data(), 5000);
            // Gain 255 * G is about 1 and no value is above 4000, so a larger output would come
            // from reading outside the sample.
            for (float value : buffer) ASSERT_TRUE(std::fabs(value) < 32768.0f * 1.01f);
        }
    }
}

// Reference: the mixing rules frame by frame in plain double arithmetic, loops
// taken one subtraction and one reflection at a time.
void reference_voice(const ::Mixer& mixer, Voice& v, float* out, std::int32_t frames)
{
    // Reads the loaded data itself, length plus 8 guard values; anything outside counts as 0.
    const Sample& s = *v.sample;
    const std::int64_t readable = std::int64_t{s.length} + 8;
    const auto read = [&](std::int64_t i) {
        return i >= 0 && i < readable ? double(s.data[i]) : 0.0;
    };
    const std::uint32_t end = s.loop_start + s.loop_length;
    // step_int as the unsigned high half, so a 32.32 step adds with plain 64-bit arithmetic.
    const std::uint64_t step = (std::uint64_t(std::uint32_t(v.step_int)) << 32) | v.step_frac;
    std::int64_t left_frames = frames;
    for (;;) {
        // Negative positions wrap mod 2^64 here and come back negative through the signed shift
        // when read.
        std::uint64_t p = (std::uint64_t(std::uint32_t(v.position)) << 32) | v.position_frac;
        const bool forward = v.direction == 1;
        std::int64_t distance;
        if (forward) {
            // Forward, the limit is the loop end while at or before it, else the sample end.
            const std::int64_t limit = v.position <= std::int64_t{end} ? end : s.length;
            distance = limit * std::int64_t{1LL << 32} - std::int64_t(p);
        } else {
            distance = std::int64_t(p) - std::int64_t{s.loop_start} * (1LL << 32);
        }
        std::int64_t planned = left_frames;
        bool boundary = false;
        // Already past the limit: no frames, and the boundary is handled first.
        if (distance < 0) {
            planned = 0;
            boundary = true;
        } else if (distance < (1LL << 56)) {
            const std::uint32_t fraction =
                (v.step_int == 0 && v.step_frac == 0) ? 0x017C6F8C : v.step_frac;
            const std::uint32_t step24 = (std::uint32_t(v.step_int) << 24) + (fraction >> 8);
            const std::uint64_t distance24 = std::uint64_t(distance) >> 8;
            const std::uint64_t n = (distance24 + step24 - 1) / step24;
            // The boundary is planned only when it falls within the frames left; otherwise all of
            // them are mixed.
            if (n <= std::uint64_t(left_frames)) {
                planned = std::int64_t(n);
                boundary = true;
            }
        }
        std::int32_t ramp;
        // An unfinished ramp goes on only while both targets are unchanged; any new volume starts
        // a fresh ramp from the current level.
        if (v.ramp_remaining != 0 && v.left_volume == v.left_ramp_to &&
            v.right_volume == v.right_ramp_to) {
            ramp = v.ramp_remaining;
        } else {
            v.left_ramp_to = v.left_volume;
            v.right_ramp_to = v.right_volume;
            // The level's whole part is the volume the ramp starts from: level 64 * 256 gives 64.
            const int dl = v.left_volume - int(std::uint32_t(v.left_level) >> 8);
            const int dr = v.right_volume - int(std::uint32_t(v.right_level) >> 8);
            // delta * G * reciprocal, rounded to single: 128 * G * (1/128) = G.
            v.left_ramp_step = float(single(dl * G * double(mixer.ramp_reciprocal)));
            v.right_ramp_step = float(single(dr * G * double(mixer.ramp_reciprocal)));
            // No difference on either side means no ramp, and a constant gain.
            ramp = (dl != 0 || dr != 0) ? mixer.ramp_frames : 0;
            v.ramp_remaining = ramp;
        }
        std::int64_t length = planned;
        bool cut = false;
        // A ramp ending before the boundary cuts the segment there; the boundary is planned again
        // after the ramp.
        if (ramp > 0 && ramp < planned) {
            length = ramp;
            boundary = false;
            cut = true;
        }
        double gl, gr;
        // Mid-ramp the gain starts from the level (0.00390625 is 1/256); at rest it is the volume
        // times G.
        if (ramp > 0) {
            gl = single(v.left_level * 0.00390625 * G);
            gr = single(v.right_level * 0.00390625 * G);
        } else {
            gl = single(v.left_volume * G);
            gr = single(v.right_volume * G);
        }
        // Backward, the step is negated mod 2^64.
        const std::uint64_t signed_step = forward ? step : 0 - step;
        for (std::int64_t k = 0; k < length; ++k) {
            const std::int64_t index = std::int64_t(p) >> 32;
            const double t = double(std::uint32_t(p) >> 1) * (1.0 / 2147483648.0);
            const double a = read(index);
            const double value = a + t * (read(index + 1) - a);
            out[0] = float(double(out[0]) + value * gl);
            out[1] = float(double(out[1]) + value * gr);
            out += 2;
            // Bit 0 is cleared before each step, which brings reflected positions such as 6 -
            // 2^-32 back onto even values.
            p = (p & ~std::uint64_t{1}) + signed_step;
            if (ramp > 0) {
                gl += v.left_ramp_step;
                gr += v.right_ramp_step;
            }
        }
        v.position = std::int32_t(p >> 32);
        v.position_frac = std::uint32_t(p);
        left_frames -= length;
        if (ramp > 0) {
            if (length > 0) {
                // Written back only when frames were mixed, so a zero-length segment keeps the old
                // level.
                v.left_level = int(std::nearbyint(gl * 255.0 * 256.0));
                v.right_level = int(std::nearbyint(gr * 255.0 * 256.0));
            }
            v.ramp_remaining = ramp - std::int32_t(length);
            // A finished ramp snaps the level to volume * 256 and clears the steps; a cut segment
            // then goes on at constant gain toward its boundary.
            if (v.ramp_remaining == 0) {
                v.left_ramp_step = v.right_ramp_step = 0.0f;
                v.left_level = v.left_volume * 256;
                v.right_level = v.right_volume * 256;
                if (cut) continue;
            }
        }
        if (!boundary) return;
        // loop_mode is tested as bits; loop_length is taken off until the whole part falls below
        // the end, and a subtraction that would go negative lands at 0 with no fraction.
        if (s.loop_mode & LOOP_FORWARD) {
            std::int64_t position = v.position;
            do {
                if (position - std::int64_t{s.loop_length} < 0) {
                    position = 0;
                    v.position_frac = 0;
                    break;
                }
                position -= s.loop_length;
            } while (std::uint32_t(position) >= end);
            v.position = std::int32_t(position);
        } else if (s.loop_mode & LOOP_PINGPONG) {
            // Reflection: p becomes 2 * end - 1 - p going forward, 2 * start - 1 - p going back,
            // in 2^-32 units.
            const std::uint64_t end32 = std::uint64_t{end} << 32;
            const std::uint64_t start32 = std::uint64_t{s.loop_start} << 32;
            if (forward) {
                p = 2 * end32 - 1 - p;
                v.direction = 2;
            } else {
                p = 2 * start32 - 1 - p;
                v.direction = 1;
            }
            // A step longer than the loop can overshoot the far end too, so reflection repeats
            // until the position is inside.
            for (;;) {
                const std::int32_t whole = std::int32_t(p >> 32);
                if (v.direction != 1 && whole < std::int32_t(s.loop_start)) {
                    p = 2 * start32 - 1 - p;
                    v.direction = 1;
                } else if (v.direction == 1 && whole >= std::int32_t(end)) {
                    p = 2 * end32 - 1 - p;
                    v.direction = 2;
                } else {
                    break;
                }
            }
            v.position = std::int32_t(p >> 32);
            v.position_frac = std::uint32_t(p);
        } else {
            // No loop: the voice ends, as the mixer's ended voices do.
            v.sample = nullptr;
            v.position = 0;
            v.position_frac = 0;
            return;
        }
        // Frames are left after a boundary, so a new segment begins from the new position.
        if (left_frames == 0) return;
    }
}

TEST_F(Mixer, MatchesFrameByFrameReferenceOnRandomVoices)
{
    // A fixed seed, so a failing round repeats.
    std::mt19937 random(20240607);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    constexpr int SAMPLE_COUNT = 24;
    std::vector<TestSample> samples(SAMPLE_COUNT);
    for (TestSample& sample : samples) {
        // One sample in four is long; the rest hold 1 to 48 values, so loops and ends come often.
        const int length = uniform(0, 3) == 0 ? int(uniform(1000, 6000)) : int(uniform(1, 48));
        std::vector<std::int16_t> sound(length);
        for (auto& value : sound) value = static_cast<std::int16_t>(uniform(-32768, 32767));
        const std::uint8_t mode =
            std::array<std::uint8_t, 3>{LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG}[uniform(0, 2)];
        // start is below length and loop_length at most length - start, so the loop ends within
        // the sound.
        const auto start = std::uint32_t(uniform(0, 2) == 0 ? 0 : uniform(0, length - 1));
        const auto loop_length = std::uint32_t(uniform(1, length - start));
        make_sample(sample, sound, mode, start, loop_length);
    }
    const auto random_voice = [&](Voice& voice) {
        const Sample& sample = *voice.sample;
        const std::uint32_t end = sample.loop_start + sample.loop_length;
        // Only ping-pong voices start backward, and then inside the loop.
        voice.direction = (sample.loop_mode == LOOP_PINGPONG && uniform(0, 1)) ? 2 : 1;
        voice.position = std::int32_t(voice.direction == 1 ? uniform(0, sample.length)
                                                           : uniform(sample.loop_start, end - 1));
        if (uniform(0, 5) == 0)
            voice.position = std::int32_t(uniform(-3, sample.length + 20));  // reads outside
        voice.position_frac = std::uint32_t(uniform(0, 0xFFFFFFFFLL));
        // Step kinds: zero, a fraction of at least 2^20, whole parts 4 to 60, and otherwise whole
        // parts 0 to 2 with any fraction.
        switch (uniform(0, 5)) {
            case 0:
                voice.step_int = 0;
                voice.step_frac = 0;
                break;
            case 1:
                voice.step_int = 0;
                voice.step_frac = std::uint32_t(uniform(1 << 20, 0xFFFFFFFFLL));
                break;
            case 2:
                voice.step_int = std::int32_t(uniform(4, 60));
                voice.step_frac = std::uint32_t(uniform(0, 0xFFFFFFFFLL));
                break;
            default:
                voice.step_int = std::int32_t(uniform(0, 2));
                voice.step_frac = std::uint32_t(uniform(0, 0xFFFFFFFFLL));
                break;
        }
    };
    const auto random_volumes = [&](Voice& voice) {
        // Volumes go up to 300, past 255, and often match on both sides.
        voice.left_volume = std::int32_t(uniform(0, 3) == 0 ? 0 : uniform(0, 300));
        voice.right_volume = std::int32_t(uniform(0, 3) == 0 ? voice.left_volume : uniform(0, 300));
    };

    // Copies taken before mixing; the reference runs on these.
    Voice expected[MIXED_VOICES];
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Every fifth round uses a 139-frame ramp.
        const bool other_ramp = round % 5 == 4;
        mixer.ramp_frames = other_ramp ? 139 : 128;
        mixer.ramp_reciprocal = other_ramp ? 1.0f / 139.0f : 1.0f / 128.0f;
        for (int i = 0; i < MIXED_VOICES; ++i) {
            Voice& voice = voices[i];
            // A voice is renewed every tenth round, once it has ended, or one time in eight;
            // otherwise its state carries over from the last call, so ramps and loops continue
            // across calls.
            if (round % 10 == 0 || voice.sample == nullptr || uniform(0, 7) == 0) {
                voice = Voice{};
                voice.index = i;
                voice.sample = &samples[uniform(0, SAMPLE_COUNT - 1)].sample;
                random_voice(voice);
                random_volumes(voice);
                // Half start at rest; of those, half are mid-ramp with matching targets, so the
                // ramp goes on with the given steps.
                if (uniform(0, 1)) {  // already at rest, or in the middle of a ramp
                    voice.left_level = voice.left_volume * 256;
                    voice.right_level = voice.right_volume * 256;
                    voice.left_ramp_to = voice.left_volume;
                    voice.right_ramp_to = voice.right_volume;
                    if (uniform(0, 1)) {
                        voice.ramp_remaining = std::int32_t(uniform(1, 127));
                        voice.left_ramp_step = float(uniform(-300, 300) * G / 128);
                        voice.right_ramp_step = float(uniform(-300, 300) * G / 128);
                    }
                }
            } else if (uniform(0, 3) == 0) {
                // New volumes on a carried-over voice start a fresh ramp from its current level.
                random_volumes(voice);
            }
            if (uniform(0, 9) == 0) random_voice(voice);  // a new step and position
            expected[i] = voice;
        }
        // Mostly long calls, one in five very short, so call ends fall inside ramps and before
        // boundaries.
        const std::int32_t frames =
            std::int32_t(uniform(0, 4) == 0 ? uniform(1, 8) : uniform(1, 1500));
        std::vector<float> buffer(2 * frames);
        // The buffer starts with values that are not zero, so each add rounds on top of them.
        for (float& value : buffer)
            value = uniform(0, 3) == 0 ? 0.0f : float(uniform(-40000, 40000)) / 7.0f;
        std::vector<float> reference = buffer;
        // Each add rounds to float, so equality holds only if the mixer adds the voices in this
        // same index order.
        for (Voice& voice : expected)
            if (voice.sample != nullptr) reference_voice(mixer, voice, reference.data(), frames);
        mixer_mix(&mixer, buffer.data(), frames);
        for (int i = 0; i < MIXED_VOICES; ++i) {
            SCOPED_TRACE(testing::Message() << "voice " << i);
            expect_same_voice(expected[i], voices[i]);
        }
        // Compared exactly, sample by sample.
        for (std::int32_t i = 0; i < 2 * frames; ++i)
            ASSERT_EQ(reference[i], buffer[i]) << "frame " << i / 2 << (i % 2 ? " right" : " left");
    }
}

}  // namespace

namespace {

// A voice at rest at volume 0 adds nothing and moves without being mixed; its
// position, fraction, direction and loop state must come out as the frame by
// frame reference leaves them, across loop ends both ways, sample ends and
// calls of any length.
TEST_F(Mixer, SilentVoiceMovesAsFrameByFrame)
{
    struct Case {
        const char* what;
        std::uint8_t mode;
        int length;
        std::uint32_t loop_start, loop_length;
        std::int32_t position;
        std::uint32_t position_frac;
        std::int32_t direction;
        std::int32_t step_int;
        std::uint32_t step_frac;
    };
    const Case cases[] = {
        {"short forward loop, fast", LOOP_FORWARD, 32, 0, 32, 0, 0, 1, 3, 0x9ABCDEF1},
        {"forward loop, odd step", LOOP_FORWARD, 100, 37, 41, 5, 0x80000001, 1, 0, 0xC0000003},
        {"forward loop, step above it", LOOP_FORWARD, 12, 4, 5, 0, 0, 1, 7, 0x12345677},
        {"forward loop, past its end", LOOP_FORWARD, 40, 0, 20, 30, 0x55555555, 1, 1, 0x00010001},
        {"ping-pong, slow", LOOP_PINGPONG, 64, 16, 32, 2, 0, 1, 0, 0x3FFFFFFF},
        {"ping-pong, fast", LOOP_PINGPONG, 48, 2, 4, 0, 0xFFFFFFFF, 1, 5, 0x00000001},
        {"ping-pong, backward", LOOP_PINGPONG, 300, 100, 150, 180, 0x7FFFFFFF, 2, 2, 0xFEDCBA99},
        {"ping-pong, one value", LOOP_PINGPONG, 10, 9, 1, 3, 0, 1, 0, 0x90000001},
        {"no loop, ends", LOOP_OFF, 500, 0, 0, 0, 0, 1, 1, 0x8000000F},
        {"no loop, ends at once", LOOP_OFF, 3, 0, 0, 2, 0xFFFFFFFE, 1, 9, 0},
        {"zero step", LOOP_FORWARD, 20, 5, 10, 7, 0x1234, 1, 0, 0},
        {"tiny step", LOOP_PINGPONG, 20, 5, 10, 7, 0x1234, 1, 0, 0x101},
        {"long sample", LOOP_FORWARD, 70000, 1000, 69000, 60000, 3, 1, 2, 0x0F0F0F0F},
    };
    // Lengths from 1 to 5000 put call ends before, at and far past boundaries.
    const std::int32_t call_lengths[] = {1, 7, 884, 432, 3, 5000, 128, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSample sample;
        // Scale 3 keeps the values small; nothing is heard at volume 0 anyway.
        make_sample(sample, counting_sound(c.length, 3), c.mode, c.loop_start, c.loop_length);
        Voice& voice = voices[5];
        voice.sample = &sample.sample;
        voice.position = c.position;
        voice.position_frac = c.position_frac;
        voice.direction = c.direction;
        voice.step_int = c.step_int;
        voice.step_frac = c.step_frac;
        // At rest at volume 0: no ramp starts and nothing is added.
        settle(voice, 0, 0);
        Voice expected = voice;
        for (const std::int32_t frames : call_lengths) {
            SCOPED_TRACE(testing::Message() << "call of " << frames);
            std::vector<float> buffer(2 * frames, 0.0f);
            std::vector<float> reference(2 * frames, 0.0f);
            // Once the reference ends the voice it is not run again, and the mixer's voice must
            // also be left without a sample.
            if (expected.sample != nullptr) reference_voice(mixer, expected, reference.data(), frames);
            mixer_mix(&mixer, buffer.data(), frames);
            expect_same_voice(expected, voice);
            ASSERT_EQ(reference, buffer);
            // Beyond matching the reference, the output must be exact zeros.
            for (float value : buffer) ASSERT_EQ(0.0f, value);
        }
    }
}

// A voice left behind by a hand-over ramps out like any other, and is
// released once at rest at gain 0: it adds nothing either way.
TEST_F(Mixer, HandedOverVoiceIsReleasedOnceRampedOut)
{
    // Volumes 80 and 40 falling to the hand-over's targets of 0.
    TestSample sample;
    make_sample(sample, counting_sound(64, 100), LOOP_FORWARD, 0, 64);
    Voice& voice = voices[40];
    voice.sample = &sample.sample;
    voice.handed_over = true;
    set_step(voice, 1.25);
    settle(voice, 80, 40);
    voice.left_volume = voice.right_volume = 0;  // the hand-over's targets
    Voice expected = voice;
    // 128 ramp frames over two calls; the next call finds it at rest.
    for (const std::int32_t frames : {100, 28, 50}) {
        SCOPED_TRACE(testing::Message() << "call of " << frames);
        std::vector<float> buffer(2 * frames, 0.0f);
        std::vector<float> reference(2 * frames, 0.0f);
        // The reference does not read handed_over, so it models only the ramp itself.
        reference_voice(mixer, expected, reference.data(), frames);
        mixer_mix(&mixer, buffer.data(), frames);
        ASSERT_EQ(reference, buffer);
        // The third call finds the voice at rest and releases it, which the reference does not
        // model, so only its output is compared.
        if (frames != 50) {
            expect_same_voice(expected, voice);
            // The ramp frames are heard.
            EXPECT_NE(buffer, std::vector<float>(2 * frames, 0.0f));
        }
    }
    // Released once at rest at gain 0.
    EXPECT_EQ(voice.sample, nullptr);
}

}  // namespace
