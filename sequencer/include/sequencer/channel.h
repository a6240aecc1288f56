// The replay state of one track, and the sequencer that moves the song on tick by tick.
#pragma once

#include <cstdint>

#include "module/replay.h"
#include "module/xm_format.h"

struct Module;
struct Sequencer;
struct Instrument;
struct EnvelopePoint;
struct Sample;
struct Voice;

constexpr std::uint8_t UPDATE_FREQUENCY = 1;
constexpr std::uint8_t UPDATE_VOLUME = 2;
constexpr std::uint8_t UPDATE_PAN = 4;
constexpr std::uint8_t UPDATE_TRIGGER = 8;

constexpr int CHANNEL_COUNT = 32;
static_assert(CHANNEL_COUNT >= MAX_CHANNELS, "a record for every track a song may have");

struct Channel {
    std::uint8_t note;             // last note, 0-based
    std::uint8_t update_flags;     // UPDATE_* requests for this tick
    Voice* voice;                  // voice playing the track: sequencer->voices[i] or sequencer->voices[i + 32]
    std::int32_t period;           // current period, linear-table units
    std::int32_t volume;           // 0..64 (Cxx may leave up to 255)
    std::int32_t pan;              // 0..255, 0 full left, 255 full right; slides are not limited here
    std::int32_t period_delta;     // pitch offset of this tick; positive raises the pitch
    std::int32_t env_tick;         // ticks elapsed on the volume envelope
    std::int32_t env_point;        // next point to reach (or the point that holds)
    std::int32_t env_value;        // 16.16
    std::int32_t env_volume;       // envelope output 0..64
    std::int32_t env_delta;        // 16.16 per tick
    std::uint8_t env_done;         // last point reached
    std::int32_t fadeout_volume;   // 65536 full; drops after key-off
    std::int32_t autovib_position; // 0..255
    std::int32_t autovib_sweep;    // ticks since instrument start, capped at vibrato_sweep
    std::uint8_t key_off;
    std::uint8_t instrument;       // 0-based instrument in force
    std::int32_t target_period;    // period of the last note given, even under a tone portamento
    std::uint8_t porta_down_speed; // 2xx memory
    std::uint8_t porta_up_speed;   // 1xx memory
    std::uint8_t volume_slide;     // Axy / 6xy memory
    std::int32_t porta_target;     // where 3xx / Fx slides to: target_period as of the last row with one
    std::uint8_t porta_speed;      // 3xx / volume-column Fx memory
    std::int8_t vibrato_position;  // -32..31
    std::uint8_t vibrato_speed;    // 0..15
    std::uint8_t vibrato_depth;    // 0..15
    std::int32_t loop_row;         // E60 mark
    std::int32_t loop_count;       // E6x repeats still to play
};

// Tick driver: the module's tick_handler under the compact replay.
void sequencer_tick(Sequencer* sequencer);
// The tracker replay's tick handler (sequencer/tracker_tick.cpp).
void tracker_tick(Sequencer* sequencer);
// The tick handler of a replay: what the loader makes a song's tick_handler.
using ReplayTick = void (*)(Sequencer* sequencer);
ReplayTick replay_tick_handler(Replay replay);
void sequencer_set_bpm(Sequencer* sequencer, std::int32_t bpm);
// Tracks the row and tick code walks: channel_count, never more than the channels array.
std::int32_t sequencer_track_count(const Module* module);

// Row tick and later ticks.
void sequencer_row(Sequencer* sequencer);
void sequencer_effects(Sequencer* sequencer);
void channel_start_instrument(Channel* channel, const Sample* sample);
void channel_volume_command(const Sequencer* sequencer, Channel* channel, std::uint8_t volume_byte);
void channel_tone_porta(Channel* channel);

// Generators.
void envelope_step(Channel& channel, std::int32_t& point_index, std::int32_t& tick_counter, std::uint8_t type_bits,
                   std::int32_t point_count, const EnvelopePoint* points, std::uint8_t loop_end,
                   std::uint8_t loop_start, std::uint8_t sustain_point, std::int32_t& output, std::int32_t& value,
                   std::uint8_t& done, std::int32_t& delta, std::uint8_t flag_to_raise);
void channel_vibrato(Channel* channel);
void channel_auto_vibrato(const Sequencer* sequencer, Channel* channel, const Instrument* instrument);
// The angles, in radians, whose sines the vibratos take: position -32..31 and phase 0..255.
double vibrato_sine_argument(std::int32_t position);
double auto_vibrato_sine_argument(std::int32_t phase);

// Voice update.
// Moves a track to the other voice of its pair (i and i + 32) and leaves the
// old one ramping out; returns the voice the track plays on now.
Voice* voice_hand_over(Voice* voice);
void channel_update_voice(const Sequencer* sequencer, Channel* channel, const Sample* sample);

// Sine and power, with the bits glibc's sin and exp2 give for every argument
// the replay passes, whichever C runtime the program is built with: the
// vibrato angles, and 2.0 to powers steps / 768 for steps within
// POWER_STEPS_LOWEST..POWER_STEPS_HIGHEST (any period of a note, and the
// linear frequencies short of their clamps).
inline constexpr std::int32_t POWER_STEPS_LOWEST = -13312;
inline constexpr std::int32_t POWER_STEPS_HIGHEST = 8192;
double math_sin(double x);
double math_pow(double x, double y);
// The same values, each computed once per process and then looked up:
// math_pow(2.0, steps / 768.0), math_pow(2.0, -semitones / 12.0),
// math_sin(vibrato_sine_argument(position)) and
// math_sin(auto_vibrato_sine_argument(phase)).
double power_of_two_steps(std::int32_t steps);
double power_of_two_semitones_down(std::uint8_t semitones);
double vibrato_sine(std::int8_t position);
double auto_vibrato_sine(std::int32_t phase);
