// The voice update: trigger and hand-over, voice volume, pan split, step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_writer.h"

namespace {

// The pair of voices one track uses: successive triggered notes alternate between TRACK and the
// voice 32 above it.
constexpr int TRACK = 3;
constexpr int PARTNER = TRACK + 32;

// Drives one channel bound to voice TRACK of a real mixer, whose voices the sequencer writes into.
// SetUp puts volume, envelope, fadeout and global volume at the values that give voice volume 128,
// and selects linear frequencies. Each test changes only the inputs it probes.
class VoiceUpdate : public ::testing::Test {
protected:
    Module module{};
    Mixer mixer{};
    // Points into the mixer's own array, so the sequencer and the checks see the same voices.
    Voice* const voices = mixer.voices;
    Sequencer sequencer{};
    Channel channel{};

    void SetUp() override {
        mixer_reset(&mixer, 128, 1.0f / 128.0f);
        module.flags = FLAG_LINEAR;
        sequencer.module = &module;
        sequencer.voices = voices;
        sequencer.mix_rate = 44100;
        sequencer.current_global_volume = 64;
        channel.voice = &voices[TRACK];
        channel.volume = 64;
        channel.env_volume = 64;
        channel.fadeout_volume = 65536;
    }

    // Sets exactly the given flags before the call, so each test chooses which parts of the voice
    // are rewritten. The sample defaults to dummy_sample.
    void update(std::uint8_t flags, const Sample* sample = &dummy_sample) {
        channel.update_flags = flags;
        channel_update_voice(&sequencer, &channel, sample);
    }
};

// 32.32 step of a frequency at 44,100 Hz: whole part, and the fraction truncated.
struct Step {
    std::int32_t whole;
    std::uint32_t fraction;
};

// Splits hz into whole output-frame steps and a 32-bit fraction of the remainder. For example,
// 8363 Hz gives whole 0 and fraction (8363 << 32) / 44100 = 814485521.
Step step_of(std::int64_t hz) {
    return {static_cast<std::int32_t>(hz / 44100),
            static_cast<std::uint32_t>((static_cast<std::uint64_t>(hz % 44100) << 32) / 44100)};
}

TEST_F(VoiceUpdate, VoiceVolumeIsFourSinglePrecisionProducts) {
    struct Case {
        std::int32_t volume, env_volume, fadeout_volume, global_volume;
        std::int32_t voice_volume;
    };
    const Case cases[] = {
        {64, 64, 65536, 64, 128},  // 127.5 goes to the even neighbour
        {32, 64, 65536, 64, 64},   // 63.75
        {1, 64, 65536, 64, 2},     // 1.99
        {63, 63, 65535, 63, 122},  // rounded to single precision at each product
        {255, 64, 65536, 64, 508}, // Cxx beyond 64 has no limit here
        {64, 64, 0, 64, 0},
        // Exactly 10.5000003; m4 rounds to 10.5 in single precision, then to even.
        {10, 47, 47035, 64, 10},
        // Exactly 27.4999996; m3 = 3705461928 rounds to 3705462016, m4 to 27.5.
        {19, 49, 63176, 63, 28},
    };
    // Each case overwrites all four factors and raises only UPDATE_VOLUME, so no case inherits
    // anything from the one before.
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.env_volume = c.env_volume;
        channel.fadeout_volume = c.fadeout_volume;
        sequencer.current_global_volume = c.global_volume;
        update(UPDATE_VOLUME);
        EXPECT_EQ(voices[TRACK].volume, c.voice_volume) << c.volume << " " << c.env_volume << " " << c.fadeout_volume
                                                        << " " << c.global_volume;
    }
}

TEST_F(VoiceUpdate, PanSplitTruncatesAndPanIsClamped) {
    struct Case {
        std::int32_t channel_pan;
        std::int32_t voice_pan, left, right;
    };
    // Pan 0 is full left, 255 full right; 128 leans one step to the right.
    const Case cases[] = {{128, 128, 63, 64}, {0, 0, 128, 0}, {255, 255, 0, 128}, {-10, 0, 128, 0}, {300, 255, 0, 128}};
    // The cases fit left = volume * (255 - pan) / 255 and right = volume * pan / 255, truncated,
    // after clamping pan to 0 to 255. Pan 128 gives 128 * 127 / 255 = 63 and 128 * 128 / 255 = 64.
    // The clamped value is written to the voice only.
    for (const Case& c : cases) {
        channel.pan = c.channel_pan;
        update(UPDATE_VOLUME | UPDATE_PAN);
        EXPECT_EQ(voices[TRACK].volume, 128);
        EXPECT_EQ(voices[TRACK].pan, c.voice_pan) << "pan " << c.channel_pan;
        EXPECT_EQ(voices[TRACK].left_volume, c.left) << "pan " << c.channel_pan;
        EXPECT_EQ(voices[TRACK].right_volume, c.right) << "pan " << c.channel_pan;
        EXPECT_EQ(channel.pan, c.channel_pan);  // the track keeps its own value
    }
}

// With only UPDATE_PAN, the split uses the voice's stored volume, still 0 after the mixer reset.
// The later volume-only update splits with the stored pan 200, giving 128 * 55 / 255 = 27 and 128
// * 200 / 255 = 100. Neither step needs the other's flag.
TEST_F(VoiceUpdate, VolumeAndPanStepsUseEachOthersCurrentValue) {
    channel.pan = 200;
    update(UPDATE_PAN);  // volume still 0: no gain
    EXPECT_EQ(voices[TRACK].left_volume, 0);
    update(UPDATE_VOLUME);  // the pan already on the voice
    EXPECT_EQ(voices[TRACK].left_volume, 128 * 55 / 255);
    EXPECT_EQ(voices[TRACK].right_volume, 128 * 200 / 255);
}

TEST_F(VoiceUpdate, LinearFrequencies) {
    struct Case {
        std::int32_t period, period_delta;
        std::int64_t hz;
    };
    // The cases fit 8363 Hz at 4608, with 768 units to an octave and period_delta subtracted from
    // the period. So 4608 - 64 gives 8363 * 2^(64/768), about 8860. 7680 is four octaves down,
    // 8363 / 16 rounding to 523. And 4544 - (-64) = 4608 brings back 8363.
    const Case cases[] = {{4608, 0, 8363}, {4608, 64, 8860}, {4608, -64, 7894}, {7680, 0, 523}, {3840, 0, 16726},
                          {4544, -64, 8363}};
    for (const Case& c : cases) {
        channel.period = c.period;
        channel.period_delta = c.period_delta;
        update(UPDATE_FREQUENCY);
        const Step expected = step_of(c.hz);
        EXPECT_EQ(voices[TRACK].step_int, expected.whole) << c.period << " + " << c.period_delta;
        EXPECT_EQ(voices[TRACK].step_frac, expected.fraction) << c.period << " + " << c.period_delta;
    }
    // The same 8363 Hz step pinned as a literal, so an error shared by step_of and the code under
    // test cannot pass unnoticed.
    channel.period = 4608;
    channel.period_delta = 0;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voices[TRACK].step_int, 0);
    EXPECT_EQ(voices[TRACK].step_frac, 814485521u);
}

TEST_F(VoiceUpdate, AmigaFrequenciesAndThe100HzFloor) {
    module.flags = 0;
    struct Case {
        std::int32_t period, period_delta;
        std::int64_t hz;
    };
    // The cases fit 14317056 / (period + period_delta), truncated: 14317056 / 1712 = 8362.8 gives
    // 8362. Results below 100 Hz are raised to 100.
    const Case cases[] = {
        {1712, 0, 8362},     // 14317056, not 8363 * 1712
        {1700, 12, 8362},    // a positive offset lowers the pitch
        {200000, 0, 100},    // 71 Hz steps at 100 Hz
        {-1712, 0, 100},     // negative frequencies too
    };
    for (const Case& c : cases) {
        channel.period = c.period;
        channel.period_delta = c.period_delta;
        update(UPDATE_FREQUENCY);
        const Step expected = step_of(c.hz);
        EXPECT_EQ(voices[TRACK].step_int, expected.whole) << c.period << " + " << c.period_delta;
        EXPECT_EQ(voices[TRACK].step_frac, expected.fraction) << c.period << " + " << c.period_delta;
    }
    // The 100 Hz floor as a literal: (100 << 32) / 44100 = 9739154, the same fraction the low
    // cases of StepStaysBelow256 expect.
    channel.period = 200000;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voices[TRACK].step_int, 0);
    EXPECT_EQ(voices[TRACK].step_frac, 9739154u);
}

TEST_F(VoiceUpdate, ZeroPeriodSumLeavesTheStepAlone) {
    // In both modes, period plus period_delta of 0 leaves the step untouched and UPDATE_VOLUME as
    // the only flag, while the volume in the same call is still applied.
    for (std::uint16_t flags : {std::uint16_t{FLAG_LINEAR}, std::uint16_t{0}}) {
        module.flags = flags;
        voices[TRACK].step_int = 7;
        voices[TRACK].step_frac = 12345;
        channel.period = 300;
        channel.period_delta = -300;
        update(UPDATE_FREQUENCY | UPDATE_VOLUME);
        EXPECT_EQ(voices[TRACK].step_int, 7);
        EXPECT_EQ(voices[TRACK].step_frac, 12345u);
        EXPECT_EQ(channel.update_flags, UPDATE_VOLUME);
        EXPECT_EQ(voices[TRACK].volume, 128);
    }
}

TEST_F(VoiceUpdate, StepStaysBelow256) {
    struct Case {
        std::uint16_t flags;
        std::int32_t period, period_delta;
    };
    // Far above 256 * 44100 Hz: linear periods far below 0, Amiga sums of 1.
    // 4608 - 8192 and one step beyond: the last power computed, the first clamped.
    const Case cases[] = {{FLAG_LINEAR, -20000, 0}, {FLAG_LINEAR, -2000000000, -2000}, {FLAG_LINEAR, 0, 2000000000},
                          {FLAG_LINEAR, -3584, 0},  {FLAG_LINEAR, -3585, 0},          {FLAG_LINEAR, -3584, 1},
                          {0, 1, 0},                {0, 2000000000, -1999999999}};
    // Every high case, linear or Amiga, must stop at step_int 255, so the whole part never reaches
    // 256.
    for (const Case& c : cases) {
        module.flags = c.flags;
        channel.period = c.period;
        channel.period_delta = c.period_delta;
        update(UPDATE_FREQUENCY);
        EXPECT_EQ(voices[TRACK].step_int, 255) << c.period << " + " << c.period_delta;
    }
    // Far below: the floor. Sums beyond 32 bits included.
    const Case low[] = {{FLAG_LINEAR, 2000000000, 0}, {FLAG_LINEAR, 2147483647, -2000}, {FLAG_LINEAR, 12800, 0},
                        {FLAG_LINEAR, 12801, 0},       {FLAG_LINEAR, 12800, -1},          {0, -2147483647 - 1, -2000}};
    // These cases include 2147483647 - (-2000) and -2147483648 + (-2000), which leave the 32-bit
    // range, yet all must land on the 100 Hz fraction. 12800 is 4608 + 8192, about 5 Hz, so it and
    // its neighbours are floored too.
    for (const Case& c : low) {
        module.flags = c.flags;
        channel.period = c.period;
        channel.period_delta = c.period_delta;
        update(UPDATE_FREQUENCY);
        EXPECT_EQ(voices[TRACK].step_frac, 9739154u) << c.period << " + " << c.period_delta;
    }
}

// The sample pointers show which voice holds which note. The trigger flag together with frequency
// and volume is what moves the channel between the pair.
TEST_F(VoiceUpdate, ThreeNotesAlternateBetweenThePairOfVoices) {
    Sample first{}, second{}, third{};
    const std::uint8_t note = UPDATE_TRIGGER | UPDATE_FREQUENCY | UPDATE_VOLUME;
    channel.period = 4608;

    // First note: the voice has never played, so it starts in place.
    channel.pan = 200;
    // On the first trigger voice TRACK has no sample yet, so nothing is handed over and the
    // partner stays empty.
    update(note | UPDATE_PAN, &first);
    EXPECT_EQ(channel.voice, &voices[TRACK]);
    EXPECT_EQ(voices[TRACK].sample, &first);
    EXPECT_EQ(voices[PARTNER].sample, nullptr);
    EXPECT_EQ(voices[TRACK].volume, 128);

    // The mixer moves the voice on.
    voices[TRACK].position = 500;
    voices[TRACK].position_frac = 77;
    voices[TRACK].direction = 2;
    voices[TRACK].left_level = 100 * 256;
    voices[TRACK].right_level = 27 * 256;
    voices[TRACK].left_ramp_to = 100;
    voices[TRACK].left_ramp_step = 0.25f;
    voices[TRACK].ramp_remaining = 9;

    // Second note, without an instrument: the partner takes over a whole copy.
    channel.volume = 32;
    // The partner receives the old voice's ramp targets, ramp steps and pan, but starts at
    // position 0, direction 1, zero levels and no ramp remaining. Volume 32 gives voice volume 64,
    // split by pan 200 into 64 * 55 / 255 = 13 and 64 * 200 / 255 = 50.
    update(note, &second);
    const Voice& taken = voices[PARTNER];
    const Voice& left_behind = voices[TRACK];
    EXPECT_EQ(channel.voice, &voices[PARTNER]);
    EXPECT_EQ(taken.index, PARTNER);
    EXPECT_EQ(taken.sample, &second);
    EXPECT_EQ(taken.position, 0);
    EXPECT_EQ(taken.position_frac, 0u);
    EXPECT_EQ(taken.direction, 1);
    EXPECT_EQ(taken.left_level, 0);
    EXPECT_EQ(taken.right_level, 0);
    EXPECT_EQ(taken.ramp_remaining, 0);
    EXPECT_EQ(taken.left_ramp_to, 100);         // copied
    EXPECT_EQ(taken.left_ramp_step, 0.25f);     // copied
    EXPECT_EQ(taken.pan, 200);                  // the old voice's pan
    EXPECT_EQ(taken.volume, 64);
    EXPECT_EQ(taken.left_volume, 64 * 55 / 255);
    EXPECT_EQ(taken.right_volume, 64 * 200 / 255);
    EXPECT_EQ(taken.step_frac, 814485521u);
    // The old voice plays on toward silence.
    EXPECT_EQ(left_behind.index, TRACK);
    EXPECT_EQ(left_behind.sample, &first);
    EXPECT_EQ(left_behind.position, 500);
    EXPECT_EQ(left_behind.left_level, 100 * 256);
    EXPECT_EQ(left_behind.volume, 0);
    EXPECT_EQ(left_behind.left_volume, 0);
    EXPECT_EQ(left_behind.right_volume, 0);
    EXPECT_TRUE(left_behind.handed_over);
    EXPECT_FALSE(taken.handed_over);

    // Third note: the first voice is overwritten, whatever it still played.
    voices[PARTNER].position = 40;
    // The third trigger returns to TRACK although that voice is marked handed_over. The partner is
    // left at position 40 with all volumes 0.
    update(note, &third);
    EXPECT_EQ(channel.voice, &voices[TRACK]);
    EXPECT_EQ(voices[TRACK].index, TRACK);
    EXPECT_EQ(voices[TRACK].sample, &third);
    EXPECT_EQ(voices[TRACK].position, 0);
    EXPECT_EQ(voices[TRACK].volume, 64);
    EXPECT_EQ(voices[PARTNER].sample, &second);
    EXPECT_EQ(voices[PARTNER].position, 40);
    EXPECT_EQ(voices[PARTNER].volume, 0);
    EXPECT_EQ(voices[PARTNER].left_volume, 0);
    EXPECT_EQ(voices[PARTNER].right_volume, 0);
    EXPECT_TRUE(voices[PARTNER].handed_over);
    EXPECT_FALSE(voices[TRACK].handed_over);  // the copy over a left-behind voice plays again
}

// Without UPDATE_TRIGGER the channel keeps its voice and the voice keeps its position, even though
// a sample is loaded, and the partner is never touched.
TEST_F(VoiceUpdate, NoTriggerNoRestart) {
    voices[TRACK].sample = &dummy_sample;
    voices[TRACK].position = 300;
    update(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN);
    EXPECT_EQ(channel.voice, &voices[TRACK]);
    EXPECT_EQ(voices[TRACK].position, 300);
    EXPECT_EQ(voices[PARTNER].sample, nullptr);
}

// Track 0, panned hard left, sounds alone on rows 0 to 7; track 1, panned
// hard right, sounds alone from row 16. The render goes through the program's
// own render call (sequencer, mixer, 16-bit conversion).
TEST(Stereo, HardLeftAndHardRightTracksSoundOnTheirOwnSides) {
    constexpr std::uint8_t C4 = 49;
    constexpr std::uint8_t SET_PAN = 0x8;
    XmSong song = xm_song_basic(2);
    // Eight 8-bit points looped forward, so the note keeps sounding until the key-off.
    song.instruments[0].samples[0] = xm_sample_8bit({0, 90, 127, 90, 0, -90, -127, -90}, XM_LOOP_FORWARD, 0, 8);
    // Effect 8 with 0x00 pans track 0 hard left; the 0xFF on row 16 pans track 1 hard right.
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, SET_PAN, 0x00};
    xm_cell(song, 0, 8, 0) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};  // no envelope: silent from this row
    xm_cell(song, 0, 16, 1) = {C4, 1, 0, SET_PAN, 0xFF};

    Module* module = memory_stream_load(xm_write(song));
    ASSERT_NE(module, nullptr);
    TestPlayer player = test_player(module);
    ASSERT_NE(player, nullptr);
    // Speed 6 at 125 BPM: 6 ticks of 882 frames a row.
    constexpr std::int32_t ROW_FRAMES = 6 * 882;
    const std::vector<std::int16_t> pcm = test_render(player.get(), 32 * ROW_FRAMES);
    // The rendered samples are already copied into pcm, so the module can be freed before the
    // checks.
    module_free(player.get(), module);

    struct Span {
        const char* what;
        std::int32_t first_row, end_row;
        bool left_sounds, right_sounds;
    };
    // Rows 8 and 9 are left out so the fade after the key-off does not count, and from row 10 the
    // output must be exactly silent.
    const Span spans[] = {
        {"track 0 (pan 0)", 0, 8, true, false},
        {"nothing", 10, 16, false, false},  // after the key-off's ramp
        {"track 1 (pan 255)", 16, 32, false, true},
    };
    for (const Span& span : spans) {
        std::int32_t loudest_left = 0, loudest_right = 0;
        // pcm interleaves left at 2 * frame and right at 2 * frame + 1. A peak above 1000 counts
        // as sound, and a side that should be quiet must peak at exactly 0, so nothing leaks
        // across the pan.
        for (std::int32_t frame = span.first_row * ROW_FRAMES; frame < span.end_row * ROW_FRAMES; ++frame) {
            loudest_left = std::max(loudest_left, std::abs(std::int32_t{pcm[2 * frame]}));
            loudest_right = std::max(loudest_right, std::abs(std::int32_t{pcm[2 * frame + 1]}));
        }
        EXPECT_EQ(loudest_left > 1000, span.left_sounds) << span.what << ": left peak " << loudest_left;
        EXPECT_EQ(loudest_right > 1000, span.right_sounds) << span.what << ": right peak " << loudest_right;
        if (!span.left_sounds) {
            EXPECT_EQ(loudest_left, 0) << span.what;
        }
        if (!span.right_sounds) {
            EXPECT_EQ(loudest_right, 0) << span.what;
        }
    }
}

// Powers of two with whole exponents must come out exact. 2 to the 1/12, the semitone ratio behind
// linear periods, only needs to be within 1e-15.
TEST(MathPow, PowersOfPositiveBases) {
    EXPECT_EQ(math_pow(2.0, 10.0), 1024.0);
    EXPECT_EQ(math_pow(2.0, -4.0), 0.0625);
    EXPECT_NEAR(math_pow(3.0, 2.0), 9.0, 1e-12);
    EXPECT_NEAR(math_pow(2.0, 1.0 / 12.0), 1.0594630943592953, 1e-15);
}

}  // namespace
