// The in-memory form of a loaded song, XM or MOD (a MOD fills the same
// records: its periods as notes, its samples as one-sample instruments). Plain zero-filled records: every
// field nobody sets stays 0, and the rest of the engine relies on that.
#pragma once

#include <cstdint>

#include "module/replay.h"

struct Sequencer;

// Moves a sequencer on by one tick, by the rules of the replay the song was
// loaded for. The loader's caller names it: the loader knows no sequencer.
using TickHandler = void (*)(Sequencer* sequencer);
// Optional source of sample data: (zero-filled buffer of length*2+16 bytes,
// bytes the data occupies in the file, bits 8 or 16, instrument index, sample index).
using SampleLoader = void (*)(std::uint8_t* buffer, std::int32_t byte_count, std::int32_t bits,
                              std::int32_t instrument_index, std::int32_t sample_index);

constexpr std::uint16_t FLAG_LINEAR = 1;

// Envelope type bits.
constexpr std::uint8_t ENV_ON = 1, ENV_SUSTAIN = 2, ENV_LOOP = 4;
// Sample loop kinds.
constexpr std::uint8_t LOOP_OFF = 1, LOOP_FORWARD = 2, LOOP_PINGPONG = 4;

constexpr int MAX_SAMPLES_PER_INSTRUMENT = 16;
constexpr int NOTE_MAP_SIZE = 96;
constexpr int ENVELOPE_POINTS = 20;        // room in the record
constexpr int ENVELOPE_FILE_POINTS = 12;   // points an XM file holds
constexpr int ORDER_TABLE_SIZE = 256;
constexpr int SAMPLE_GUARD_VALUES = 8;     // values after the sound, for interpolation

constexpr std::uint8_t NOTE_KEY_OFF = 255;
constexpr int SONG_TEXT_BYTES = 20;        // the header's song name and tracker name

// Rows of a pattern that the order table names but the file does not hold:
// the loader gives it that many empty rows, and the tick driver plays any
// position without a pattern like it.
constexpr std::int32_t MISSING_PATTERN_ROWS = 64;

struct Cell {
    std::uint8_t note;        // 0 none, 1..96 a note, 255 key off; other values as in the file
    std::uint8_t instrument;  // 0 none, 1..128 (1-based)
    std::uint8_t volume;      // volume-column byte
    std::uint8_t effect;
    std::uint8_t param;
};
static_assert(sizeof(Cell) == 5, "cells are five bytes, row by row");

struct Pattern {
    std::int32_t rows;  // 64 for a pattern the order table names and the file lacks
    Cell* cells;        // owned: rows * channel_count cells, row by row
};

struct EnvelopePoint {
    std::uint16_t x;  // tick at which the point is reached
    std::uint16_t y;  // value, 0..64 for volume
};

struct Sample {
    std::int16_t* data;         // owned; length values + 8 guard values; null when length is 0
    std::uint32_t length;       // in values once loaded
    std::uint32_t loop_start;   // in values once loaded
    std::uint32_t loop_length;  // in values once loaded; 0 only when length is 0
    std::uint8_t volume;        // default volume 0..64
    std::int8_t finetune;
    std::uint32_t panning;      // default panning 0..255
    std::uint8_t bits;          // 8 or 16 while loading, 16 once loaded
    std::uint8_t loop_mode;     // LOOP_OFF, LOOP_FORWARD or LOOP_PINGPONG
    std::int8_t relative_note;  // semitones added to the played note
};

struct Instrument {
    std::int32_t sample_count;                              // 0..16
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT];            // unused slots point to dummy_sample
    std::uint8_t note_sample_map[NOTE_MAP_SIZE];            // by 0-based note; may hold 16 and above
    EnvelopePoint volume_envelope[ENVELOPE_POINTS];
    EnvelopePoint panning_envelope[ENVELOPE_POINTS];        // loaded, never applied
    std::uint8_t volume_point_count;
    std::uint8_t panning_point_count;
    std::uint8_t volume_sustain;
    std::uint8_t volume_loop_start;
    std::uint8_t volume_loop_end;
    std::uint8_t panning_sustain;
    std::uint8_t panning_loop_start;
    std::uint8_t panning_loop_end;
    std::uint8_t volume_type;   // ENV_ON | ENV_SUSTAIN | ENV_LOOP; 0 with fewer than 2 points
    std::uint8_t panning_type;
    std::uint8_t vibrato_type;  // auto-vibrato wave 0..3
    std::uint8_t vibrato_sweep;
    std::uint8_t vibrato_depth;
    std::uint8_t vibrato_rate;
    std::uint16_t fadeout;      // twice the file's value, kept to 16 bits
    std::uint16_t file_fadeout; // the file's value, which the tracker replay counts
};

// The kind of file a song was loaded from.
enum class SongFormat : std::uint8_t { xm, mod };
constexpr int MOD_SIGNATURE_BYTES = 4;

// Where a cut-off file ends inside its own structure. The loader reads what
// is missing as zeros (silence, empty cells); this says what that cost.
enum class FilePart : std::uint8_t { none, header, pattern, instrument, sample };
struct FileCut {
    FilePart part;                   // none: the file holds everything it declares
    std::int32_t index;              // the pattern or instrument (from 0) the file ends inside
    std::int32_t sample;             // FilePart::sample: the sample of that instrument, from 0
    std::int64_t file_bytes;         // where the file ends
    std::int64_t missing_bytes;      // at least this many bytes are missing (sizes in a cut header read as 0)
    std::int32_t patterns_after;     // whole patterns after the cut one
    std::int32_t instruments_after;  // whole instruments after the cut one
    // The words for it: a MOD's parts are patterns and samples (index is
    // the sample from 0, instruments_after the samples with sound after it).
    SongFormat format;
};

struct Module {
    Pattern* patterns;          // owned, pattern_slots entries
    Instrument* instruments;    // owned, instrument_count entries
    std::int16_t song_length;
    std::int16_t restart_position;
    std::int16_t channel_count;
    std::int32_t patterns_used;  // 1 + highest pattern named by the first song_length orders
    std::int32_t pattern_slots;  // max(file's pattern count, patterns_used)
    std::int16_t instrument_count;
    std::uint16_t flags;         // FLAG_LINEAR
    std::int16_t default_speed;
    std::int16_t default_bpm;
    std::uint8_t order_table[ORDER_TABLE_SIZE];
    std::uint8_t global_volume;  // 64 after loading
    TickHandler tick_handler;
    SampleLoader sample_loader;
    FileCut cut;                         // where a cut-off file ends
    // The song's name and the tracker that saved it, as the header has them
    // (raw bytes, zero-terminated).
    char name[SONG_TEXT_BYTES + 1];
    char tracker_name[SONG_TEXT_BYTES + 1];
    Replay replay;                       // the replay the song was loaded for and plays by
    // mod: the records as the MOD loader fills them for the protracker replay
    // (module/mod_loader.cpp):
    // - each sample is an instrument with one sample: instrument_count 31
    //   (15 for a Soundtracker file), sample_count 1 when the sample has
    //   sound, else 0 (its slots the stand-in); note_sample_map all 0, no
    //   envelopes. Cells may name samples up to 31 even with 15 instruments.
    // - a sample: 16-bit values (the file's 8-bit ones << 8); with a loop,
    //   LOOP_FORWARD and `length` ending at the loop's end (ProTracker never
    //   plays the data after it); without one, LOOP_OFF, the whole sample as
    //   its loop and its first 2 values 0 (ProTracker replays the first word
    //   once a sample ends). `volume` 0..64, `finetune` the file's -8..7
    //   times 16 (XM units), panning 128, relative_note 0.
    // - cells: 64 rows a pattern; `note` 0 or 1..36 (C-1..B-3), ProTracker's
    //   note for the period (mod_note_from_period, mod_period_table in
    //   module/mod_format.h); `instrument` the sample number 0..31;
    //   `volume` 0; `effect` the nibble 0..15 and `param` its byte.
    // - song_length 1..128, restart_position 0, patterns_used and
    //   pattern_slots as for XM (the slots: the highest pattern in all 128
    //   orders + 1), default_speed 6, default_bpm 125, global_volume 64,
    //   flags 0.
    SongFormat format;
    // MOD: the four bytes at offset 1080 ("M.K.", "8CHN" ...), empty for a
    // 15-sample Soundtracker file; XM: empty. Zero-terminated.
    char signature[MOD_SIGNATURE_BYTES + 1];
};

// Stand-ins for missing records; static, all zero, never released.
extern Sample dummy_sample;
extern Instrument dummy_instrument;

struct StreamCallbacks;
struct StreamHandle;

// Loads the song from `source` through `callbacks`, for a replay: it reads
// the file as that replay's tracker does. The song's tick_handler is the one
// given, which plays by that replay's rules (the sequencer's
// replay_tick_handler). Null when the file is not a song it can load; then
// *out_of_memory (when given) says whether memory, not the file, failed.
Module* module_load(const StreamCallbacks* callbacks, std::int32_t source, SampleLoader sample_loader, Replay replay,
                    TickHandler tick_handler, bool* out_of_memory = nullptr);
std::uint8_t xm_parse(Module* module, StreamHandle* stream, bool* out_of_memory = nullptr);
// Releases the song's records. The song must be played by nobody: the
// player's module_free stops its playback first.
std::uint8_t module_release(Module* module);
