// Mixer voices: one sample being played each, and the mixer that sums voices
// 0..63 into a float stereo buffer with linear interpolation and volume ramps.
#pragma once

#include <cstdint>

struct Sample;

struct Voice {
    std::int32_t index;          // own position in voices, 0..255
    std::int32_t volume;         // 0..128 in normal play; not read by the mixer
    std::int32_t pan;            // 0..255; not read by the mixer
    const Sample* sample;        // null: silent, skipped
    std::int32_t left_volume;    // requested left gain, units of 1/255
    std::int32_t right_volume;   // requested right gain, units of 1/255
    std::int32_t position;       // integer part of the play position
    std::uint32_t position_frac; // fraction, units of 2^-32 of a value
    std::uint32_t step_frac;     // fraction of the step, units of 2^-32
    std::int32_t step_int;       // integer part of the step; step stays below 256
    std::int32_t direction;      // 1 forward or 2 backward, no other value (a trigger writes 1, a ping-pong loop 2 and 1)
    std::int32_t left_ramp_to;   // left_volume the running or last ramp was set up for
    std::int32_t right_ramp_to;
    std::int32_t left_level;     // left gain in force, as volume * 256
    std::int32_t right_level;
    float left_ramp_step;        // gain change per frame while a ramp runs
    float right_ramp_step;
    std::int32_t ramp_remaining; // frames of the running ramp not yet mixed
    // Left behind by a hand-over: no track plays it any more, and its volumes
    // stay 0 until a hand-over copies another voice over it. Once ramped out
    // it can never be heard again, so the mixer releases it.
    bool handed_over;
    // Frames of the ramps the next volume changes start; 0 takes ramp_frames.
    // The `compact` replay leaves it 0; the `tracker` replay sets its own.
    std::int32_t ramp_length;
    // The sample the voice goes on with when it passes its loop's end or its
    // sample's end: from that sample's loop start, or silence when it has no
    // loop. Null: none (the usual). The `protracker` replay's sample swap,
    // Paula reloading its pointer when a pass ends.
    const Sample* next_sample;
};

constexpr int VOICE_COUNT = 256;
constexpr int MIXED_VOICES = 64;

// One player's voices, and the ramp that voices without their own length take.
struct Mixer {
    Voice voices[VOICE_COUNT];
    // Set at play start: ramp length in frames, and its reciprocal, for
    // voices that do not name their own (ramp_length 0).
    std::int32_t ramp_frames;
    float ramp_reciprocal;
};

// Voice i gets its index i and a step of 1, the rest zero; the ramp is set
// for the rate (output_sizes).
void mixer_reset(Mixer* mixer, std::int32_t ramp_frames, float ramp_reciprocal);

// Adds `frames` stereo frames of voices 0..63 to buffer (left, right floats).
// Allocates nothing, takes no lock, never waits.
void mixer_mix(Mixer* mixer, float* buffer, std::int32_t frames);
// Rounds (half to even) and clips 2 * frames floats to 16-bit values.
void mix_to_pcm16(std::int16_t* destination, const float* source, std::int32_t frames);
