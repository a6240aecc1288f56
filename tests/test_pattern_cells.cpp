// The loader decodes a pattern's cells from one read of its bytes; a reading
// one byte at a time through the stream layer must find the same cells. A
// packed cell that names all five fields takes six bytes, more than a plain
// cell: patterns made of such cells, up to the largest (256 rows of 32
// tracks), are where a buffer sized for five bytes a cell went wrong. Both
// replays' readings are held against the byte reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"
#include "tests/support/memory_stream.h"
#include "tests/support/pattern_reference.h"
#include "xm_writer/xm_writer.h"

namespace {

struct Bytes {
    std::uint32_t state = 12345;
    std::uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

// One packed cell: the flag byte with all five fields (six bytes), or, in
// turn, every other flag combination and the plain five-byte form. Values
// include the key-off note and instruments past 128, which the loader maps.
void append_cell(std::vector<std::uint8_t>& out, Bytes& bytes, bool six_bytes, std::uint32_t turn) {
    const std::uint32_t form = six_bytes ? 0x1F : turn % 33;
    if (form == 32) {
        out.push_back(static_cast<std::uint8_t>(bytes.next() & 0x7F));
        for (int k = 0; k < 4; ++k) out.push_back(bytes.next());
        return;
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | form));
    for (int field = 0; field < 5; ++field) {
        if (!(form & (1u << field))) continue;
        std::uint8_t value = bytes.next();
        if (field == 0 && (value & 3) == 0) value = 97;
        out.push_back(value);
    }
}

// Patterns of 1 to 256 rows over `channels` tracks; those with an even number
// of rows are all six-byte cells, the others mix every form.
std::vector<std::uint8_t> song_of_every_pattern_size(std::uint16_t channels) {
    XmSong song = xm_song_basic(channels);
    song.instruments.clear();
    song.patterns.clear();
    Bytes bytes;
    std::uint32_t turn = 0;
    for (std::uint16_t rows = 1; rows <= 256; ++rows) {
        XmPattern pattern = xm_pattern(rows);
        std::vector<std::uint8_t> data;
        for (std::int32_t c = 0; c < rows * channels; ++c) append_cell(data, bytes, rows % 2 == 0, turn++);
        pattern.raw_data = data;
        song.patterns.push_back(pattern);
    }
    return xm_write(song);
}

TEST(PatternCells, EveryPatternSizeDecodesAsTheByteReaderReadsIt) {
    for (std::uint16_t channels = 1; channels <= 32; ++channels) {
        SCOPED_TRACE("tracks " + std::to_string(channels));
        const std::vector<std::uint8_t> file = song_of_every_pattern_size(channels);
        for (Replay replay : xm_replays) {
            Module* module = memory_stream_load(file, nullptr, replay);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(pattern_cells_differ(file, module), "") << replay_name(replay);
            module_release(module);
        }
    }
}

TEST(PatternCells, AFileCutInsideAPatternDecodesAsTheByteReaderReadsIt) {
    // Three patterns of 64 rows by 8 tracks; cuts fall in each pattern's
    // header and cells, inside six-byte cells and on their edges.
    XmSong song = xm_song_basic(8);
    song.instruments.clear();
    song.patterns.clear();
    Bytes bytes;
    std::uint32_t turn = 0;
    for (int p = 0; p < 3; ++p) {
        XmPattern pattern = xm_pattern(64);
        std::vector<std::uint8_t> data;
        for (int c = 0; c < 64 * 8; ++c) append_cell(data, bytes, p != 1, turn++);
        pattern.raw_data = data;
        song.patterns.push_back(pattern);
    }
    song.orders = {0, 1, 2};
    const std::vector<std::uint8_t> whole = xm_write(song);
    const std::size_t patterns_start = 60 + 276;
    for (std::size_t cut = patterns_start + 3; cut < whole.size(); cut += 331) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const std::vector<std::uint8_t> file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        for (Replay replay : xm_replays) {
            Module* module = memory_stream_load(file, nullptr, replay);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(pattern_cells_differ(file, module), "") << replay_name(replay);
            module_release(module);
        }
    }
}

}  // namespace
