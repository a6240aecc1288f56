// The MOD loader: what a file's first bytes say about it as a MOD, and the
// parse that fills the song records for the protracker replay (module_load
// calls it for that replay; what the records mean is in module.h).
#pragma once

#include <cstdint>

#include "module/mod_format.h"
#include "module/module.h"

struct StreamHandle;

struct ModLayout {
    bool is_mod;                   // a signature this loader knows, or a 15-sample file passing its checks
    std::int32_t sample_count;     // 31, or 15 for a Soundtracker file
    std::int32_t channel_count;    // 1..32
    bool startrekker8;             // FLT8: each pattern stored as two 4-track halves
    std::int32_t patterns_offset;  // where the patterns start
    const char* tracker_name;      // a short word for --info
    // A 15-sample file must hold its header and every pattern: without a
    // signature, a shorter file is too likely something else.
    std::int64_t least_file_bytes;
};

// `header`: the file's first MOD_PATTERNS_OFFSET bytes, zeros past its end;
// `file_size`: its length (INT64_MAX when unknown: the length check passes).
ModLayout mod_layout(const std::uint8_t* header, std::int64_t file_size);
// mod_layout over a file's bytes.
bool mod_bytes_are_song(const std::uint8_t* bytes, std::int32_t size);

// ProTracker's note for a period (its SetPeriod search): 1 + the index of the
// first entry of mod_period_table at or below it, 36 (B-3) below the table,
// 0 for period 0.
std::uint8_t mod_note_from_period(std::uint16_t period);

// Fills `module` from a MOD file; 0 when the stream holds none (or memory
// ran out: then *out_of_memory, when given, is set).
std::uint8_t mod_parse(Module* module, StreamHandle* stream, bool* out_of_memory = nullptr);
