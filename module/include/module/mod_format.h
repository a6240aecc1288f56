// What a MOD file is: where its parts lie, the signatures that say how many
// tracks it has, and ProTracker's period table, which the loader turns
// periods into notes with and the protracker replay plays notes from.
#pragma once

#include <cstdint>

inline constexpr std::int32_t MOD_TITLE_BYTES = 20;
inline constexpr std::int32_t MOD_SAMPLE_NAME_BYTES = 22;
inline constexpr std::int32_t MOD_SAMPLE_HEADER_BYTES = 30;
inline constexpr std::int32_t MOD_SAMPLES = 31;
inline constexpr std::int32_t MOD_SOUNDTRACKER_SAMPLES = 15;  // the old files without a signature
inline constexpr std::int32_t MOD_ORDER_ENTRIES = 128;
inline constexpr std::int32_t MOD_ROWS = 64;
inline constexpr std::int32_t MOD_CELL_BYTES = 4;
// 31 samples: the signature sits after the order table, the patterns after it.
inline constexpr std::int32_t MOD_SIGNATURE_OFFSET = 1080;
inline constexpr std::int32_t MOD_PATTERNS_OFFSET = 1084;
// 15 samples: no signature; the patterns follow the order table.
inline constexpr std::int32_t MOD_SOUNDTRACKER_PATTERNS_OFFSET = 600;
// A sample's length field counts 16-bit words.
inline constexpr std::int32_t MOD_BYTES_PER_WORD = 2;

// ProTracker's periods at finetune 0, C-1 to B-3 (its note numbers 1..36 in
// our cells are the index here plus 1).
inline constexpr std::int32_t MOD_PERIOD_COUNT = 36;
inline constexpr std::uint16_t mod_period_table[MOD_PERIOD_COUNT] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1 .. B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2 .. B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3 .. B-3
};
