#include "tests/support/pattern_reference.h"

#include "module/xm_reader.h"
#include "stream/stream.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::int32_t HEADER_SIZE_OFFSET = 60;
constexpr std::int32_t PATTERN_COUNT_OFFSET = 70;

Cell read_cell(XmInput& input) {
    Cell cell{};
    const std::uint8_t first = xm_read_u8(input);
    if (first & 0x80) {
        if (first & 0x01) cell.note = xm_read_u8(input);
        if (first & 0x02) cell.instrument = xm_read_u8(input);
        if (first & 0x04) cell.volume = xm_read_u8(input);
        if (first & 0x08) cell.effect = xm_read_u8(input);
        if (first & 0x10) cell.param = xm_read_u8(input);
    } else {
        cell.note = first;
        cell.instrument = xm_read_u8(input);
        cell.volume = xm_read_u8(input);
        cell.effect = xm_read_u8(input);
        cell.param = xm_read_u8(input);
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

}  // namespace

std::string pattern_cells_differ(const std::vector<std::uint8_t>& file, const Module* module) {
    memory_stream_install(file);
    StreamHandle* stream = stream_open(0);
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
        xm_read_u32(input);  // header length, taken as 9
        xm_read_u8(input);   // packing type
        const std::int32_t rows = xm_read_u16(input);
        const std::uint16_t packed_size = xm_read_u16(input);
        const Pattern& pattern = module->patterns[p];
        if (pattern.rows != rows) {
            difference = "pattern " + std::to_string(p) + ": " + std::to_string(rows) + " rows in the file, " +
                         std::to_string(pattern.rows) + " loaded";
            break;
        }
        const std::int32_t cell_count = rows * channel_count;
        for (std::int32_t c = 0; c < cell_count; ++c) {
            const Cell want = packed_size != 0 ? read_cell(input) : Cell{};
            const Cell& got = pattern.cells[c];
            if (want.note != got.note || want.instrument != got.instrument || want.volume != got.volume ||
                want.effect != got.effect || want.param != got.param) {
                difference = describe(p, c, want, got);
                break;
            }
        }
    }
    stream_close(stream);
    return difference;
}
