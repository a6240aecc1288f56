// The meters line above the status line while songs from files play: one
// glyph a track for its level in the block being heard, tracks in groups of
// four, a muted track marked, e.g.
//
//     Tracks ▁▃▇▂ █▁·▁
//
// On a console narrower than meter_least_columns, or one that does not tell
// its width, there is no meters line; on any other it leaves the last column
// free, so that it never wraps.
#pragma once

#include <cstddef>
#include <cstdint>

struct MeterGlyphs {
    const char* steps[8];  // silence (level 0), then levels 1 to 255 spread over the other seven
    const char* muted;
};
// Block elements one eighth to eight eighths high; a middle dot for muted.
inline constexpr MeterGlyphs meter_glyphs_utf8 = {
    {"\xE2\x96\x81", "\xE2\x96\x82", "\xE2\x96\x83", "\xE2\x96\x84", "\xE2\x96\x85", "\xE2\x96\x86",
     "\xE2\x96\x87", "\xE2\x96\x88"},
    "\xC2\xB7",
};
// For consoles that show nothing but ASCII.
inline constexpr MeterGlyphs meter_glyphs_ascii = {{"_", ".", ":", "=", "+", "*", "#", "@"}, "-"};

inline constexpr std::int32_t meter_least_columns = 60;
inline constexpr std::int32_t meter_track_limit = 32;
inline constexpr std::size_t meter_text_size = 128;  // the label, 32 glyphs of up to 3 bytes, 7 gaps

struct MeterText {
    std::size_t bytes;    // written to `out`, without the closing NUL
    std::size_t columns;  // what it takes on the console
};

// The line for the first `track_count` tracks (up to 32): `levels` 0..255,
// bit t of `muted` marks track t + 1. Empty when `columns` (the console's
// width; 0 or less: not known) is below meter_least_columns.
// `out` holds meter_text_size bytes.
MeterText meter_line_format(char* out, const std::uint8_t* levels, std::int32_t track_count, std::uint32_t muted,
                            const MeterGlyphs& glyphs, std::int32_t columns);
