// What an XM file must be for the loader to take it: its ID text, and the
// limits on its counts. A file outside them is refused rather than
// half-played: the player has 32 tracks, the order table holds 256 pattern
// numbers, cells name instruments 1..128, and patterns hold at most 256 rows.
// The limits also bound the memory that a few lying header bytes can ask for.
#pragma once

#include <cstdint>

inline constexpr char XM_ID_TEXT[] = "Extended Module: ";
inline constexpr std::int32_t XM_ID_LENGTH = 17;

// Tracks: as many as FastTracker 2 has; the sequencer keeps a record for each.
inline constexpr std::uint16_t MAX_CHANNELS = 32, MAX_PATTERNS = 256, MAX_PATTERN_ROWS = 256,
                               MAX_INSTRUMENTS = 128;
