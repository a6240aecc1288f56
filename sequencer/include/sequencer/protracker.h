// The `protracker` replay: ProTracker 2.3's playback of MOD songs, tick by
// tick, quirks included. It shares the song records, the voices and the mixer
// with the other replays and keeps its own per-track record, the state the
// tracker keeps per channel.
//
// Where the behaviour comes from: pt2-clone (8bitbubsy), whose replayer is
// ProTracker 2.3D's own replay routine ported to C (pt2_replayer.c, named
// below by its functions), and whose Paula emulation (pt2_paula.c,
// pt2_audio.c) says what the sound chip makes of the registers the replay
// writes. OpenMPT's ProTracker mode (openmpt123) confirms the rules the tests
// name it for.
//
// The replay is written as ProTracker's is: the row and effect code set a
// track's ProTracker variables and write "Paula registers" (period, volume,
// a DMA restart, the sample Paula loops next) into the track; after every
// track's turn, protracker_update_voice turns those into the track's mixer
// voice.
#pragma once

#include <cstdint>

struct Cell;
struct Sequencer;
struct Sample;
struct Voice;

struct ProtrackerTrack {
    Voice* voice;  // sequencer->voices[i] or sequencer->voices[i + 32], as in the other replays

    // The row in force (n_note, n_cmd): the note 0..36 (0 none), the effect
    // and its parameter; 3xx clears its parameter once taken, as ProTracker does.
    std::uint8_t note;
    std::uint8_t effect;
    std::uint8_t param;

    // The sample the last sample number chose (n_start and its kin): null for
    // none or an empty one. A trigger plays length_words words from `start`
    // (values into the sample, moved on by 9xx), then the sample's loop.
    const Sample* sample;
    bool has_sample_number;  // a sample number was ever given (ProTracker's n_start is set)
    std::int32_t start;
    std::uint16_t length_words;

    std::int16_t period;    // n_period: 16 bits, kept as ProTracker keeps them past a slide's clamp
    std::uint8_t finetune;  // 0..15, the row of the period table
    std::int32_t volume;    // 0..64

    // Tone portamento: destination (0: none or reached), speed, direction
    // (1: down in period, up in pitch).
    std::int16_t wanted_period;
    std::uint8_t porta_speed;
    std::uint8_t porta_direction;
    std::uint8_t glissando;  // E3x

    // Vibrato and tremolo: speed in the high nibble, depth in the low one;
    // phase 0..255; wave_control holds E4x low, E7x high (bit 2 / 6: no reset).
    std::uint8_t vibrato_command;
    std::uint8_t vibrato_position;
    std::uint8_t tremolo_command;
    std::uint8_t tremolo_position;
    std::uint8_t wave_control;

    std::uint8_t sample_offset;  // 9xx memory
    std::uint8_t loop_row;       // E60
    std::uint8_t loop_count;     // E6x

    // Paula's registers as the replay wrote them: the period and volume, the
    // sample Paula loops when the running pass ends, whether the DMA restarts
    // this tick, and whether it ever started (then a finished sample goes on
    // playing its one-word idle loop, so a new loop can still be heard).
    std::uint16_t paula_period;
    std::int32_t paula_volume;
    const Sample* paula_loop;
    bool trigger;
    std::int32_t trigger_start;          // `start` and `length_words` as the restart found them
    std::uint16_t trigger_length_words;
    bool new_loop;  // paula_loop was written on this tick's row
    bool dma_on;

    // The voice's step for stepped_period (-1: none yet).
    std::int32_t stepped_period = -1;
    std::uint64_t step = 0;
};

// The song-wide part of the replay's state (pt2_replayer.c's globals).
struct ProtrackerSong {
    std::int32_t tick;   // song->tick: 0 on a row tick
    // The next row to read, already moved on at the row tick as ProTracker
    // does (song->row, modOrder).
    std::int32_t row;
    std::int32_t order;
    // The row being played, which the sequencer's fields report.
    std::int32_t playing_row;
    std::int32_t playing_order;
    bool left_pattern;  // this row's tick moved on to another order position
    std::uint8_t pattern_delay;       // pattDelTime: EEx's x + 1, as set on the row
    std::uint8_t pattern_delay_left;  // pattDelTime2
    std::int32_t break_row;           // pBreakPosition: where Dxx, Bxx or E6x lands
    bool loop_jump;                   // pBreakFlag: E6x goes back
    bool position_jump;               // posJumpAssert: Bxx or Dxx
    std::int32_t bpm;                 // the CIA tempo, 32..255
    std::int32_t pending_bpm;         // ciaSetBPM: Fxx's tempo, taken on the next tick (-1: none)
    bool stopped;                     // F00: the song stops
    std::int32_t track_gain;          // the mixer gain of a track at volume 64, in 255ths
};

// Sets the replay's state for play from the start; the playback reset calls
// it (through sequencer_reset) for a song loaded for the `protracker` replay.
void protracker_prepare(Sequencer* sequencer);
// After protracker_prepare: the first row read is row 0 of order position `order`.
void protracker_seek(Sequencer* sequencer, std::int32_t order);
// The replay's tick handler.
void protracker_tick(Sequencer* sequencer);

// Parts of a tick, per track (protracker_row.cpp, protracker_effects.cpp,
// protracker_voice.cpp).
// The row tick with a row read (playVoice and the register writes after it).
void protracker_row_track(Sequencer* sequencer, ProtrackerTrack* track, const Cell& cell);
// The ticks after it, and the row ticks of a pattern delay's repeats (checkEffects).
void protracker_tick_track(Sequencer* sequencer, ProtrackerTrack* track);
// The extended commands, on any tick (E_Commands).
void protracker_extended(Sequencer* sequencer, ProtrackerTrack* track);
// A DMA restart from the track's sample, start and period (doRetrg).
void protracker_retrigger(ProtrackerTrack* track);
// Paula's registers into the track's voice, after all tracks' turn.
void protracker_update_voice(const Sequencer* sequencer, ProtrackerTrack* track, std::int32_t track_index);
// The mixer gain of a track at volume 64 for a song of `tracks` tracks.
std::int32_t protracker_track_gain(std::int32_t tracks);

// ProTracker's period table (protracker_tables.cpp): 16 finetune rows of 37
// entries, the 36 notes C-1..B-3 and a 0, then zeros, laid out as ProTracker
// lays it out; reads past a row run into the next, as arpeggios do.
constexpr std::int32_t PROTRACKER_ROW_ENTRIES = 37;
constexpr std::int32_t PROTRACKER_NOTES = 36;
std::int16_t protracker_period(std::uint8_t finetune, std::int32_t index);
