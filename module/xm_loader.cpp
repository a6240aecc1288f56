// module_load, xm_parse and module_free: the XM file's header, order table
// and patterns here; instruments and samples in xm_instrument.cpp; MOD
// files in mod_loader.cpp.
#include <cstdint>

#include "module/mod_loader.h"
#include "module/module.h"
#include "module/xm_format.h"
#include "module/xm_instrument.h"
#include "module/xm_reader.h"
#include "platform/platform.h"
#include "stream/stream.h"

namespace {

constexpr std::int32_t HEADER_SIZE_OFFSET = 60;

constexpr std::uint8_t CELL_FLAG_BYTE = 0x80;
// A packed cell that names all five fields takes its flag byte and five
// more: six bytes, one more than a plain cell.
constexpr std::int32_t CELL_MOST_BYTES = 6;

// The most bytes a pattern's cells can take.
constexpr std::int32_t PATTERN_MOST_BYTES = MAX_PATTERN_ROWS * MAX_CHANNELS * CELL_MOST_BYTES;
constexpr std::uint8_t FILE_NOTE_KEY_OFF = 97;
constexpr std::uint8_t HIGHEST_INSTRUMENT = 128;

// Decodes one cell from `bytes` (which hold at least CELL_MOST_BYTES more);
// returns the bytes it took.
std::int32_t decode_cell(const std::uint8_t* bytes, Cell* cell) {
    std::int32_t taken = 0;
    const std::uint8_t b = bytes[taken++];
    if (b & CELL_FLAG_BYTE) {
        if (b & 0x01) cell->note = bytes[taken++];
        if (b & 0x02) cell->instrument = bytes[taken++];
        if (b & 0x04) cell->volume = bytes[taken++];
        if (b & 0x08) cell->effect = bytes[taken++];
        if (b & 0x10) cell->param = bytes[taken++];
    } else {
        cell->note = b;
        cell->instrument = bytes[taken++];
        cell->volume = bytes[taken++];
        cell->effect = bytes[taken++];
        cell->param = bytes[taken++];
    }
    if (cell->note == FILE_NOTE_KEY_OFF) cell->note = NOTE_KEY_OFF;
    if (cell->instrument > HIGHEST_INSTRUMENT) cell->instrument = 0;
    return taken;
}

// A pattern of 0 rows still gets one row of empty cells, so that a row
// lookup at row 0 stays inside the array; `least_rows` more when asked.
std::uint8_t allocate_cells(XmInput& input, Pattern* pattern, std::int32_t channel_count, std::int32_t least_rows = 1) {
    std::int32_t rows_allocated = pattern->rows > least_rows ? pattern->rows : least_rows;
    pattern->cells = static_cast<Cell*>(
        xm_allocate(input, std::uint64_t(rows_allocated) * std::uint64_t(channel_count) * sizeof(Cell)));
    return pattern->cells ? 1 : 0;
}

constexpr std::uint32_t PATTERN_HEADER_BYTES = 9;
// Rows of a pattern with nothing in it, as FastTracker 2 loads one.
constexpr std::int32_t EMPTY_PATTERN_ROWS = 64;

bool pattern_is_empty(const Pattern* pattern, std::int32_t channel_count) {
    const std::int32_t cell_count = pattern->rows * channel_count;
    for (std::int32_t c = 0; c < cell_count; ++c) {
        const Cell& cell = pattern->cells[c];
        if (cell.note || cell.instrument || cell.volume || cell.effect || cell.param) return false;
    }
    return true;
}

// Under `compact` the header is taken as 9 bytes and the cells take as many bytes
// as they say. Under `tracker` it is read as FastTracker 2 reads it
// (ft2-clone loadPatterns): a longer header's extra bytes are skipped (a
// shorter one is still read as 9), the cells come from the packed size's
// bytes alone (past them they read as 0, an empty cell), and the next pattern
// starts where those bytes end. The tracker also cuts a pattern of more than
// 256 rows to its first 256 (compact refuses the song), and gives a pattern whose
// cells are all empty, as one without data is, 64 rows whatever its header
// says (ft2-clone loadPatterns: tmpPatternEmpty, then 64 rows).
std::uint8_t read_pattern(XmInput& input, Pattern* pattern, std::int32_t channel_count, Replay replay) {
    const bool as_tracker = replay == Replay::tracker;
    const std::uint32_t header_length = xm_read_u32(input);
    xm_read_u8(input);   // packing type
    std::uint16_t rows = xm_read_u16(input);
    std::uint16_t packed_size = xm_read_u16(input);
    if (as_tracker && header_length > PATTERN_HEADER_BYTES)
        xm_seek_to(input, std::int64_t{xm_tell(input)} + (header_length - PATTERN_HEADER_BYTES));
    xm_needs_up_to(input, std::int64_t{xm_tell(input)} + packed_size);
    if (as_tracker && rows > MAX_PATTERN_ROWS) rows = MAX_PATTERN_ROWS;
    if (rows > MAX_PATTERN_ROWS) return 0;
    pattern->rows = rows;
    if (!allocate_cells(input, pattern, channel_count, as_tracker ? EMPTY_PATTERN_ROWS : 1)) return 0;
    // Packed size 0: no data follows and every cell stays empty.
    if (packed_size != 0) {
        // Under compact the cells take as many bytes as they say, whatever the
        // packed size claims: the most they can take (six a cell) are read at
        // once, as far as the data goes, the rest reading as 0 as single bytes
        // past the end would; the stream is then put where the cells ended. So
        // every cell comes from bytes of the file, or from zeros past its end.
        const std::int32_t cell_count = std::int32_t{rows} * channel_count;
        const std::int32_t most = cell_count * CELL_MOST_BYTES;
        const std::int32_t available = as_tracker && packed_size < most ? packed_size : most;
        std::uint8_t bytes[PATTERN_MOST_BYTES];
        const std::int32_t start = xm_tell(input);
        const std::int64_t left = std::int64_t{input.size} - start;
        const std::int32_t wanted =
            left < available ? static_cast<std::int32_t>(left > 0 ? left : 0) : available;
        xm_read(input, bytes, wanted);
        for (std::int32_t k = wanted; k < most; ++k) bytes[k] = 0;
        std::int64_t taken = 0;
        for (std::int32_t c = 0; c < cell_count; ++c) taken += decode_cell(bytes + taken, &pattern->cells[c]);
        xm_seek_to(input, std::int64_t{start} + (as_tracker ? std::int64_t{packed_size} : taken));
    }
    if (as_tracker && pattern_is_empty(pattern, channel_count)) pattern->rows = EMPTY_PATTERN_ROWS;
    return 1;
}

// What a cut-off file lacks: from where it ends to where its structure says
// it reaches, and the parts that lie wholly past its end.
FileCut file_cut(const XmInput& input, std::int32_t pattern_count, std::int32_t instrument_count) {
    FileCut cut = input.cut;
    if (cut.part == FilePart::none) return cut;
    cut.missing_bytes = input.needed_end - cut.file_bytes;
    if (input.instruments_past_end > 1)
        cut.missing_bytes += std::int64_t{input.instruments_past_end - 1} * INSTRUMENT_LEAST_BYTES;
    if (cut.part == FilePart::header) {
        cut.patterns_after = pattern_count;
        cut.instruments_after = instrument_count;
    } else if (cut.part == FilePart::pattern) {
        cut.patterns_after = pattern_count - cut.index - 1;
        cut.instruments_after = instrument_count;
    } else {
        cut.instruments_after = instrument_count - cut.index - 1;
    }
    return cut;
}

}  // namespace

namespace {

std::uint8_t parse(Module* module, XmInput& input) {
    xm_seek_to(input, 0);
    char id[XM_ID_LENGTH];
    xm_read(input, id, XM_ID_LENGTH);
    for (std::int32_t i = 0; i < XM_ID_LENGTH; ++i)
        if (id[i] != XM_ID_TEXT[i]) return 0;

    module->global_volume = 64;
    xm_reading(input, FilePart::header, 0);

    // The song's name, a 0x1A byte, the tracker's name.
    char texts[SONG_TEXT_BYTES + 1 + SONG_TEXT_BYTES];
    xm_read(input, texts, sizeof texts);
    for (std::int32_t k = 0; k < SONG_TEXT_BYTES; ++k) {
        module->name[k] = texts[k];
        module->tracker_name[k] = texts[SONG_TEXT_BYTES + 1 + k];
    }

    // Header size, song length, restart, channels, pattern count, then the
    // 264 bytes from the instrument count to the end of the order table. A
    // file cut off anywhere before that end fails.
    xm_seek_to(input, HEADER_SIZE_OFFSET);
    std::uint8_t header[4 + 6 + 2 + 264];
    if (xm_read(input, header, sizeof header) != static_cast<std::int32_t>(sizeof header)) return 0;
    const std::uint32_t header_size = xm_le32(header);
    std::uint16_t song_length = xm_le16(header + 4);
    const std::uint16_t restart_position = xm_le16(header + 6);
    const std::uint16_t channel_count = xm_le16(header + 8);
    const std::uint16_t pattern_count = xm_le16(header + 10);
    const std::uint8_t* rest = header + 12;
    const std::uint16_t instrument_count = xm_le16(rest);
    module->flags = xm_le16(rest + 2);
    module->default_speed = static_cast<std::int16_t>(xm_le16(rest + 4));
    module->default_bpm = static_cast<std::int16_t>(xm_le16(rest + 6));
    for (std::int32_t k = 0; k < ORDER_TABLE_SIZE; ++k) module->order_table[k] = rest[8 + k];

    // The counts are unsigned in the file. A song without orders has nothing
    // to play; one longer than the order table plays the whole table.
    if (song_length == 0) return 0;
    if (song_length > ORDER_TABLE_SIZE) song_length = ORDER_TABLE_SIZE;
    if (channel_count == 0 || channel_count > MAX_CHANNELS) return 0;
    if (pattern_count > MAX_PATTERNS || instrument_count > MAX_INSTRUMENTS) return 0;
    module->song_length = static_cast<std::int16_t>(song_length);
    module->restart_position = static_cast<std::int16_t>(restart_position);
    module->channel_count = static_cast<std::int16_t>(channel_count);
    module->instrument_count = static_cast<std::int16_t>(instrument_count);

    xm_needs_up_to(input, std::int64_t{HEADER_SIZE_OFFSET} + header_size);
    xm_seek_to(input, std::int64_t{HEADER_SIZE_OFFSET} + header_size);

    module->patterns_used = 0;
    for (std::int32_t k = 0; k < module->song_length; ++k)
        if (module->order_table[k] >= module->patterns_used) module->patterns_used = module->order_table[k] + 1;
    module->pattern_slots = pattern_count > module->patterns_used ? pattern_count : module->patterns_used;
    // Play goes on at the restart position after the last order: it must
    // name a pattern that exists.
    if (restart_position >= ORDER_TABLE_SIZE || module->order_table[restart_position] >= module->pattern_slots)
        module->restart_position = 0;

    module->patterns = static_cast<Pattern*>(xm_allocate(input, sizeof(Pattern) * std::uint64_t(module->pattern_slots)));
    if (!module->patterns) return 0;
    for (std::int32_t i = 0; i < pattern_count; ++i) {
        xm_reading(input, FilePart::pattern, i);
        if (!read_pattern(input, &module->patterns[i], channel_count, module->replay)) return 0;
    }
    for (std::int32_t i = pattern_count; i < module->patterns_used; ++i) {
        module->patterns[i].rows = MISSING_PATTERN_ROWS;
        if (!allocate_cells(input, &module->patterns[i], channel_count)) return 0;
    }

    module->instruments = static_cast<Instrument*>(xm_allocate(input, sizeof(Instrument) * std::uint64_t(instrument_count)));
    if (!module->instruments) return 0;
    for (std::int32_t i = 0; i < instrument_count; ++i)
        if (!xm_read_instrument(module, i, input)) return 0;
    module->cut = file_cut(input, pattern_count, instrument_count);
    return 1;
}

}  // namespace

std::uint8_t xm_parse(Module* module, StreamHandle* stream, bool* out_of_memory) {
    XmInput input = xm_input_open(stream);
    const std::uint8_t parsed = parse(module, input);
    if (out_of_memory) *out_of_memory = input.out_of_memory;
    return parsed;
}

Module* module_load(const StreamCallbacks* callbacks, std::int32_t source, SampleLoader sample_loader, Replay replay,
                    TickHandler tick_handler, bool* out_of_memory) {
    if (out_of_memory) *out_of_memory = false;
    auto* module = static_cast<Module*>(xm_allocate(sizeof(Module)));
    if (!module) {
        if (out_of_memory) *out_of_memory = true;
        return nullptr;
    }
    StreamHandle* stream = stream_open(callbacks, source);
    if (!stream) {
        LocalFree(module);
        return nullptr;
    }
    module->sample_loader = sample_loader;
    module->replay = replay;
    module->tick_handler = tick_handler;
    // Each replay plays one format: the other's bytes are no song for it.
    const std::uint8_t parsed = replay == Replay::protracker ? mod_parse(module, stream, out_of_memory)
                                                             : xm_parse(module, stream, out_of_memory);
    stream_close(stream);
    if (parsed) return module;
    module_release(module);
    return nullptr;
}

std::uint8_t module_release(Module* module) {
    if (!module) return 0;
    if (module->instruments) {
        for (std::int32_t i = 0; i < module->instrument_count; ++i) {
            Instrument& instrument = module->instruments[i];
            // Slots at or above sample_count point to dummy_sample and own nothing.
            for (std::int32_t j = 0; j < instrument.sample_count; ++j) {
                Sample* sample = instrument.samples[j];
                if (!sample) continue;
                if (sample->data) LocalFree(sample->data);
                LocalFree(sample);
            }
        }
        LocalFree(module->instruments);
    }
    if (module->patterns) {
        for (std::int32_t i = 0; i < module->pattern_slots; ++i)
            if (module->patterns[i].cells) LocalFree(module->patterns[i].cells);
        LocalFree(module->patterns);
    }
    LocalFree(module);
    return 1;
}
