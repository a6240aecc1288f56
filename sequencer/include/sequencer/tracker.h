// The `tracker` replay: FastTracker 2's playback of every XM effect,
// volume-column command and instrument feature, quirks included. It shares
// the song records, the voices and the mixer with the `compact` replay and keeps
// its own per-track record, because the tracker keeps state (effect memories,
// a panning envelope, a sample offset, a note that a delay replays later)
// that `compact`'s Channel has no room for.
//
// Where the behaviour comes from: the replayer of ft2-clone (8bitbubsy), a
// clone of FastTracker 2 whose replayer was taken from the tracker's own code
// and checked against it; the XM format documents for the file's meaning.
#pragma once

#include <cstdint>

struct Module;
struct Sequencer;
struct Instrument;
struct Sample;
struct Voice;

// What a track asks of its voice on a tick, besides the volume, pan and pitch
// that are recomputed on every tick.
constexpr std::uint8_t TRACKER_TRIGGER = 1;  // start the sample from start_position
// The voice takes the pan computed this tick. The tracker updates a voice's
// pan only when something raises its pan flag; a note delay that writes the
// volume column's pan next to a key-off raises none, so that pan is heard
// only from the next flag on (OpenMPT's test PanOff.xm).
constexpr std::uint8_t TRACKER_PAN = 2;
// This tick's volume and pan changes ramp over 5 ms instead of the whole tick
// (what ft2-clone's replayer marks IS_QuickVol).
constexpr std::uint8_t TRACKER_QUICK_RAMP = 4;

struct TrackerTrack {
    Voice* voice;  // sequencer->voices[i] or sequencer->voices[i + 32], as in the `compact` replay

    // The row as read: the cell's note and instrument, volume byte and effect.
    std::uint8_t cell_note;
    std::uint8_t cell_instrument;
    std::uint8_t volume_byte;
    std::uint8_t effect;
    std::uint8_t param;

    // Note and instrument in force. instrument_number 0 is the tracker's empty
    // instrument: notes on it start nothing.
    std::uint8_t note;  // 1..96, 0 before the first note
    std::uint8_t instrument_number;
    const Instrument* instrument;  // null: the empty instrument
    const Sample* sample;          // null: nothing to play
    std::int8_t relative_note;
    std::int32_t finetune;  // -128..127 (E5x sets it for one note)

    // Volume and pan: the row's base value (real), what is heard this tick
    // (out), and the sample's defaults the instrument number brings back.
    std::int32_t real_volume;  // 0..64
    std::int32_t out_volume;   // 0..64
    std::int32_t old_volume;
    std::int32_t out_pan;      // 0..255
    std::int32_t old_pan;
    std::int32_t final_pan;    // with the panning envelope
    std::int32_t heard_pan;    // the voice's: final_pan as of the last TRACKER_PAN
    std::int32_t final_volume; // 0..65535, global volume, envelope and fade-out applied

    // Periods: the slid one (real), the one heard before auto-vibrato (out),
    // and the final one; the tone portamento's destination and direction.
    std::int32_t real_period;
    std::int32_t out_period;
    std::int32_t final_period;
    // The voice's step for stepped_period, kept because most ticks leave the
    // period as it was (-1: none yet).
    std::int32_t stepped_period = -1;
    std::uint64_t step = 0;
    std::int32_t want_period;
    std::uint8_t porta_direction;  // 0 none, 1 up to want (or reached), 2 down
    std::int32_t porta_speed;      // in period units per tick (3xx × 4)
    std::uint8_t glissando;        // E3x

    // Vibrato and tremolo: phase 0..255, speed ×4, depth; wave_control holds
    // E4x in the low nibble and E7x in the high one (bit 2 / 6: no phase reset).
    std::uint8_t vibrato_position;
    std::uint8_t vibrato_speed;
    std::uint8_t vibrato_depth;
    std::uint8_t tremolo_position;
    std::uint8_t tremolo_speed;
    std::uint8_t tremolo_depth;
    std::uint8_t wave_control;

    // Effect memories, each kept apart as the tracker keeps them.
    std::uint8_t porta_up_speed;         // 1xx
    std::uint8_t porta_down_speed;       // 2xx
    std::uint8_t fine_porta_up_speed;    // E1x
    std::uint8_t fine_porta_down_speed;  // E2x
    std::uint8_t extra_fine_up_speed;    // X1x
    std::uint8_t extra_fine_down_speed;  // X2x
    std::uint8_t volume_slide_speed;     // Axy, 5xy, 6xy
    std::uint8_t fine_volume_up_speed;   // EAx
    std::uint8_t fine_volume_down_speed; // EBx
    std::uint8_t pan_slide_speed;        // Pxy
    std::uint8_t global_slide_speed;     // Hxy
    std::uint8_t retrig_speed;           // Rxy low nibble
    std::uint8_t retrig_volume;          // Rxy high nibble
    std::uint8_t retrig_count;
    std::uint8_t tremor_param;           // Txy
    std::uint8_t tremor_position;        // bit 7: sounding; low bits: ticks left
    std::uint8_t sample_offset;          // 9xx, in 256-value steps
    std::int32_t start_position;         // where the next trigger starts the sample
    std::uint8_t loop_row;               // E60
    std::uint8_t loop_count;             // E6x

    // Envelopes: tick counter, point index, amplitude (8.8), per-tick step.
    bool sustain_active;  // cleared by a key-off; fade-out runs while clear
    std::uint16_t volume_env_tick;
    std::uint8_t volume_env_point;
    std::uint16_t volume_env_amplitude;
    std::int16_t volume_env_step;
    std::uint16_t pan_env_tick;
    std::uint8_t pan_env_point;
    std::uint16_t pan_env_amplitude;
    std::int16_t pan_env_step;
    std::int32_t fadeout_amplitude;  // 32768 full
    std::int32_t fadeout_speed;

    // Instrument auto-vibrato.
    std::uint8_t autovib_position;
    std::uint16_t autovib_amplitude;  // depth × 256 once swept in
    std::uint16_t autovib_sweep;      // amplitude gained per tick

    std::uint8_t requests;  // TRACKER_* for the voice update
    bool quick_ramp;        // the last voice update had TRACKER_QUICK_RAMP
};

// The song-wide part of the tracker's state.
struct TrackerSong {
    std::uint16_t timer;          // ticks left in the row, counting down; a row is read at 0
    std::int32_t row;             // the row being played
    std::int32_t order;           // the order position being played
    std::int32_t pattern_rows;
    std::uint8_t pattern_delay;   // EEx: rows to hold, as set on the row
    std::uint8_t pattern_delay_left;
    std::int32_t break_row;       // where a break, jump or loop lands
    bool order_jump;              // a Bxx on the row
    std::int32_t jump_order;      // Bxx: the order position before the one to go to (-1 for B00)
    bool loop_jump;               // E6x asked to go back
    bool position_jump;           // Bxx or Dxx asked to leave the pattern
    std::int32_t global_volume;   // 0..64
    std::int32_t bpm;
};

// Sets the tracker's state for play from the start; the playback reset
// (output_prepare) calls it for a song loaded for the `tracker` replay, after
// resetting the voices and the module's playback fields. tracker_tick, the
// tick handler, is declared with the compact replay's in sequencer/channel.h.
void tracker_prepare(Sequencer* sequencer);
// After tracker_prepare: the first row read is row 0 of order position `order`.
void tracker_seek(Sequencer* sequencer, std::int32_t order);

// Parts of a tick, per track.
void tracker_row_track(Sequencer* sequencer, TrackerTrack* track, std::uint8_t note, std::uint8_t instrument,
                       std::uint8_t volume_byte, std::uint8_t effect, std::uint8_t param);
void tracker_tick_track(Sequencer* sequencer, TrackerTrack* track);
void tracker_instrument_tick(const Sequencer* sequencer, TrackerTrack* track);
void tracker_update_voice(const Sequencer* sequencer, TrackerTrack* track);
// After every track's update on a tick: each track's voice ramps this tick's
// changes over the quick ramp or over the tick (at the tempo the tick ends with).
void tracker_set_ramp_lengths(Sequencer* sequencer);
// The quick ramp's length in frames at sequencer->mix_rate; the tick's ramp is the
// tick's length, tracker_tick_frames.
std::int32_t tracker_quick_ramp_frames(std::int32_t mix_rate);

// The instrument's envelopes as the tracker uses them: on, and not switched
// off for scoring (then the instrument acts as if it lacked the envelope).
bool tracker_volume_envelope_on(const Sequencer* sequencer, const Instrument* instrument);
bool tracker_panning_envelope_on(const Sequencer* sequencer, const Instrument* instrument);

// Shared steps.
void tracker_start_note(Sequencer* sequencer, TrackerTrack* track, std::uint8_t note, std::uint8_t effect,
                        std::uint8_t param);
void tracker_key_off(const Sequencer* sequencer, TrackerTrack* track);
void tracker_retrigger_volume(TrackerTrack* track);
void tracker_retrigger_envelopes(const Sequencer* sequencer, TrackerTrack* track);
void tracker_multi_retrigger(Sequencer* sequencer, TrackerTrack* track);
void tracker_set_envelope_position(const Sequencer* sequencer, TrackerTrack* track, std::uint8_t position);
// The period of a note (1-based, relative note applied) at a finetune, from
// the tracker's tables: 7744 - 4 × index in the linear table.
std::int32_t tracker_note_period(const Module* module, std::int32_t table_index);
// The period of the nearest table note at or below the pitch of `period`,
// moved up by `semitones` (arpeggio and glissando).
std::int32_t tracker_relocate_period(const Module* module, const TrackerTrack* track, std::int32_t period,
                                     std::uint8_t semitones);
// Frames of a tick at `bpm`, truncated as the tracker does (the protracker
// replay takes the same rule: see protracker_tick.cpp).
std::int32_t tracker_tick_frames(std::int32_t bpm, std::int32_t mix_rate);
// The tracker's tables (sequencer/tracker_tables.cpp): both period tables
// hold 10 octaves of 12 notes at 16 finetunes, and 16 entries more.
constexpr std::int32_t TRACKER_PERIOD_TABLE_SIZE = 12 * 10 * 16 + 16;
// The Amiga period at an index below TRACKER_PERIOD_TABLE_SIZE.
std::int32_t tracker_amiga_period(std::int32_t table_index);
// The auto-vibrato's sine, -64..64 over 256 steps, starting downward.
std::int32_t tracker_auto_vibrato_sine(std::uint8_t position);
// The vibrato's half sine, 0..255 over 32 steps.
extern const std::uint8_t tracker_vibrato_table[32];
