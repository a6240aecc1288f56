#include "tests/support/pattern_reference.h"

#include <vector>

#include "module/mod_format.h"
#include "module/xm_reader.h"
#include "stream/stream.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::int32_t HEADER_SIZE_OFFSET = 60;
constexpr std::int32_t PATTERN_COUNT_OFFSET = 70;

// The next byte of a pattern's data: under `tracker` only the packed size's
// bytes are data, and past them a byte reads as 0.
struct PatternBytes {
    XmInput& input;
    bool bounded;
    std::int64_t end;
    std::uint8_t next() {
        if (bounded && xm_tell(input) >= end) return 0;
        return xm_read_u8(input);
    }
};

Cell read_cell(PatternBytes& bytes) {
    Cell cell{};
    const std::uint8_t first = bytes.next();
    if (first & 0x80) {
        if (first & 0x01) cell.note = bytes.next();
        if (first & 0x02) cell.instrument = bytes.next();
        if (first & 0x04) cell.volume = bytes.next();
        if (first & 0x08) cell.effect = bytes.next();
        if (first & 0x10) cell.param = bytes.next();
    } else {
        cell.note = first;
        cell.instrument = bytes.next();
        cell.volume = bytes.next();
        cell.effect = bytes.next();
        cell.param = bytes.next();
    }
    // The loader's two mappings of file values.
    if (cell.note == 97) cell.note = NOTE_KEY_OFF;
    if (cell.instrument > 128) cell.instrument = 0;
    return cell;
}

std::string describe(std::int32_t pattern, std::int32_t index, const Cell& want, const Cell& got) {
    const auto fields = [](const Cell& c) {
        return std::to_string(c.note) + "/" + std::to_string(c.instrument) + "/" + std::to_string(c.volume) + "/" +
               std::to_string(c.effect) + "/" + std::to_string(c.param);
    };
    return "pattern " + std::to_string(pattern) + " cell " + std::to_string(index) + ": byte reader " +
           fields(want) + ", loader " + fields(got);
}

// A MOD's note: the number of table periods above the cell's, plus one
// (ProTracker's search, counted instead of searched), and B-3 below the table.
std::uint8_t mod_note(std::uint16_t period) {
    if (period == 0) return 0;
    std::uint8_t above = 0;
    for (std::uint16_t table_period : mod_period_table)
        if (table_period > period) ++above;
    return static_cast<std::uint8_t>(above < MOD_PERIOD_COUNT ? above + 1 : MOD_PERIOD_COUNT);
}

// A MOD's cells, four bytes each; a StarTrekker FLT8 pattern as two 4-track
// halves, one after the other.
std::string mod_cells_differ(XmInput& input, const Module* module) {
    const bool soundtracker = module->signature[0] == 0;
    const bool halves = std::string(module->signature) == "FLT8";
    xm_seek_to(input, soundtracker ? MOD_SOUNDTRACKER_PATTERNS_OFFSET : MOD_PATTERNS_OFFSET);
    const std::int32_t channel_count = module->channel_count;
    const std::int32_t tracks_a_block = halves ? 4 : channel_count;
    for (std::int32_t p = 0; p < module->pattern_slots; ++p) {
        const Pattern& pattern = module->patterns[p];
        if (pattern.rows != MOD_ROWS) return "pattern " + std::to_string(p) + ": not 64 rows";
        for (std::int32_t first = 0; first < channel_count; first += tracks_a_block) {
            for (std::int32_t row = 0; row < MOD_ROWS; ++row) {
                for (std::int32_t track = first; track < first + tracks_a_block; ++track) {
                    std::uint8_t b[4];
                    for (std::uint8_t& byte : b) byte = xm_read_u8(input);
                    Cell want{};
                    want.note = mod_note(static_cast<std::uint16_t>((b[0] & 0x0F) * 256 + b[1]));
                    want.instrument = static_cast<std::uint8_t>((b[0] >> 4) % 2 * 16 + (b[2] >> 4));
                    want.effect = b[2] & 0x0F;
                    want.param = b[3];
                    const std::int32_t index = row * channel_count + track;
                    const Cell& got = pattern.cells[index];
                    if (want.note != got.note || want.instrument != got.instrument || want.volume != got.volume ||
                        want.effect != got.effect || want.param != got.param)
                        return describe(p, index, want, got);
                }
            }
        }
    }
    return {};
}

}  // namespace

std::string pattern_cells_differ(const std::vector<std::uint8_t>& file, const Module* module) {
    memory_stream_install(file);
    if (module->format == SongFormat::mod) {
        StreamHandle* stream = stream_open(memory_stream_callbacks(), 0);
        if (!stream) return "the memory stream did not open";
        XmInput input = xm_input_open(stream);
        const std::string difference = mod_cells_differ(input, module);
        stream_close(stream);
        return difference;
    }
    StreamHandle* stream = stream_open(memory_stream_callbacks(), 0);
    if (!stream) return "the memory stream did not open";
    XmInput input = xm_input_open(stream);
    xm_seek_to(input, HEADER_SIZE_OFFSET);
    const std::uint32_t header_size = xm_read_u32(input);
    xm_seek_to(input, PATTERN_COUNT_OFFSET);
    const std::int32_t pattern_count = xm_read_u16(input);
    xm_seek_to(input, std::int64_t{HEADER_SIZE_OFFSET} + header_size);
    const std::int32_t channel_count = module->channel_count;
    std::string difference;
    for (std::int32_t p = 0; p < pattern_count && difference.empty(); ++p) {
        const std::uint32_t header_length = xm_read_u32(input);
        xm_read_u8(input);  // packing type
        const std::int32_t rows = xm_read_u16(input);
        const std::uint16_t packed_size = xm_read_u16(input);
        // Under tracker a header longer than 9 bytes is skipped to its end,
        // and the data is the packed size's bytes, the next pattern after them.
        const bool as_tracker = module->replay == Replay::tracker;
        if (as_tracker && header_length > 9) xm_seek_to(input, std::int64_t{xm_tell(input)} + (header_length - 9));
        const std::int64_t data_start = xm_tell(input);
        PatternBytes bytes{input, as_tracker, data_start + packed_size};
        const Pattern& pattern = module->patterns[p];
        // Under tracker a longer pattern keeps its first 256 rows, and one
        // whose cells are all empty has 64 rows.
        const std::int32_t rows_kept = as_tracker && rows > 256 ? 256 : rows;
        std::vector<Cell> cells(static_cast<std::size_t>(rows_kept * channel_count));
        bool empty = true;
        for (Cell& cell : cells) {
            cell = packed_size != 0 ? read_cell(bytes) : Cell{};
            if (cell.note || cell.instrument || cell.volume || cell.effect || cell.param) empty = false;
        }
        const std::int32_t rows_loaded = as_tracker && empty ? 64 : rows_kept;
        if (as_tracker && empty) cells.assign(static_cast<std::size_t>(64 * channel_count), Cell{});
        if (pattern.rows != rows_loaded) {
            difference = "pattern " + std::to_string(p) + ": " + std::to_string(rows) + " rows in the file, " +
                         std::to_string(pattern.rows) + " loaded, " + std::to_string(rows_loaded) + " expected";
            break;
        }
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(cells.size()); ++c) {
            const Cell& want = cells[static_cast<std::size_t>(c)];
            const Cell& got = pattern.cells[c];
            if (want.note != got.note || want.instrument != got.instrument || want.volume != got.volume ||
                want.effect != got.effect || want.param != got.param) {
                difference = describe(p, c, want, got);
                break;
            }
        }
        if (as_tracker) xm_seek_to(input, data_start + packed_size);
    }
    stream_close(stream);
    return difference;
}
