#include "app/meter_line.h"

#include <cstring>
#include <iterator>

namespace {
constexpr char label[] = "Tracks ";
constexpr std::size_t label_columns = sizeof label - 1;
constexpr std::int32_t group_tracks = 4;
constexpr std::size_t widest = label_columns + meter_track_limit + (meter_track_limit - 1) / group_tracks;
// So that a console wide enough for meters never has its last column reached.
static_assert(widest < static_cast<std::size_t>(meter_least_columns));

// A glyph for each 6 dB, as ears hear loudness: the lowest level of each
// step above silence, as a share of full scale (255) halved again and again.
constexpr std::uint8_t step_floors[] = {1, 4, 8, 16, 32, 64, 128};
static_assert(std::size(step_floors) + 1 == std::size(MeterGlyphs{}.steps));

// Silence alone gets the lowest glyph, so that a quiet track never looks silent.
const char* level_glyph(std::uint8_t level, const MeterGlyphs& glyphs) {
    std::size_t step = 0;
    while (step < std::size(step_floors) && level >= step_floors[step]) ++step;
    return glyphs.steps[step];
}
}  // namespace

MeterText meter_line_format(char* out, const std::uint8_t* levels, std::int32_t track_count, std::uint32_t muted,
                            const MeterGlyphs& glyphs, std::int32_t columns) {
    out[0] = '\0';
    const std::int32_t tracks = track_count < meter_track_limit ? track_count : meter_track_limit;
    if (tracks <= 0) return {0, 0};
    const std::size_t width = label_columns + static_cast<std::size_t>(tracks + (tracks - 1) / group_tracks);
    if (columns < meter_least_columns) return {0, 0};

    std::size_t bytes = 0;
    const auto put = [&](const char* text) {
        const std::size_t length = std::strlen(text);
        std::memcpy(out + bytes, text, length);
        bytes += length;
    };
    put(label);
    for (std::int32_t track = 0; track < tracks; ++track) {
        if (track > 0 && track % group_tracks == 0) put(" ");
        put((muted >> track) & 1 ? glyphs.muted : level_glyph(levels[track], glyphs));
    }
    out[bytes] = '\0';
    return {bytes, width};
}
