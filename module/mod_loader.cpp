// mod_parse: a MOD file's header, order table and patterns here; the
// samples in mod_samples.cpp, telling a MOD from other bytes in mod_layout.cpp.
#include <cstdint>
#include <cstring>
#include <limits>

#include "module/mod_loader.h"
#include "module/mod_samples.h"
#include "module/xm_format.h"
#include "module/xm_reader.h"

namespace {

constexpr std::int32_t STARTREKKER_HALF_CHANNELS = 4;
constexpr std::int32_t MOST_PATTERN_BYTES = MOD_ROWS * MAX_CHANNELS * MOD_CELL_BYTES;

// Four bytes: the sample number's high bit and the period's 12 bits, then
// the sample's low 4 bits, the effect, its byte. The first byte's top three
// bits name nothing (ProTracker has 31 samples; pt2-clone and OpenMPT drop them).
void decode_cell(const std::uint8_t* bytes, Cell* cell) {
    const std::uint16_t period = static_cast<std::uint16_t>(((bytes[0] & 0x0F) << 8) | bytes[1]);
    cell->note = mod_note_from_period(period);
    cell->instrument = static_cast<std::uint8_t>((bytes[0] & 0x10) | (bytes[2] >> 4));
    cell->volume = 0;
    cell->effect = bytes[2] & 0x0F;
    cell->param = bytes[3];
}

// `channels` tracks of each row from the file, into tracks first_channel on.
void read_cells(XmInput& input, Pattern* pattern, std::int32_t channel_count, std::int32_t first_channel,
                std::int32_t channels) {
    std::uint8_t bytes[MOST_PATTERN_BYTES];
    xm_read(input, bytes, MOD_ROWS * channels * MOD_CELL_BYTES);
    for (std::int32_t row = 0; row < MOD_ROWS; ++row)
        for (std::int32_t c = 0; c < channels; ++c)
            decode_cell(bytes + (row * channels + c) * MOD_CELL_BYTES,
                        &pattern->cells[row * channel_count + first_channel + c]);
}

std::uint8_t allocate_cells(XmInput& input, Pattern* pattern, std::int32_t channel_count) {
    pattern->rows = MOD_ROWS;
    pattern->cells = static_cast<Cell*>(xm_allocate(input, std::uint64_t{MOD_ROWS} * channel_count * sizeof(Cell)));
    return pattern->cells ? 1 : 0;
}

// What a cut-off file lacks, in the XM loader's terms: the patterns after
// the cut one, and the samples with sound after it ("instruments": each
// sample is one).
FileCut file_cut(const XmInput& input, std::int32_t pattern_count, std::int32_t last_sample_with_data) {
    FileCut cut = input.cut;
    cut.format = SongFormat::mod;
    if (cut.part == FilePart::none) return cut;
    cut.missing_bytes = input.needed_end - cut.file_bytes;
    if (cut.part == FilePart::pattern) {
        cut.patterns_after = pattern_count - cut.index - 1;
        cut.instruments_after = last_sample_with_data + 1;
    } else {
        cut.instruments_after = last_sample_with_data > cut.index ? last_sample_with_data - cut.index : 0;
    }
    return cut;
}

std::uint8_t parse(Module* module, XmInput& input) {
    std::uint8_t header[MOD_PATTERNS_OFFSET];
    xm_seek_to(input, 0);
    const std::int32_t delivered = xm_read(input, header, MOD_PATTERNS_OFFSET);
    const bool size_known = input.size != std::numeric_limits<std::int32_t>::max();
    const ModLayout layout = mod_layout(header, size_known ? input.size : std::numeric_limits<std::int64_t>::max());
    if (!layout.is_mod) return 0;
    // A stream that cannot tell its size: the 15-sample file's last pattern byte must be there.
    if (!size_known && layout.least_file_bytes > delivered) {
        std::uint8_t last = 0;
        xm_seek_to(input, layout.least_file_bytes - 1);
        if (xm_read(input, &last, 1) != 1) return 0;
    }
    // What was read to tell the file apart does not count as reading it.
    // Measuring starts from the stream's start: a stream that cannot seek
    // to its end tells where it stands instead.
    xm_seek_to(input, 0);
    input = xm_input_open(input.stream);
    xm_reading(input, FilePart::header, 0);
    xm_seek_to(input, layout.patterns_offset);

    const bool soundtracker = layout.sample_count == MOD_SOUNDTRACKER_SAMPLES;
    module->format = SongFormat::mod;
    std::memcpy(module->name, header, MOD_TITLE_BYTES);
    std::strncpy(module->tracker_name, layout.tracker_name, SONG_TEXT_BYTES);
    if (!soundtracker) std::memcpy(module->signature, header + MOD_SIGNATURE_OFFSET, MOD_SIGNATURE_BYTES);
    module->channel_count = static_cast<std::int16_t>(layout.channel_count);
    module->instrument_count = static_cast<std::int16_t>(layout.sample_count);
    module->default_speed = 6;
    module->default_bpm = 125;
    module->global_volume = 64;
    module->flags = 0;
    module->restart_position = 0;  // ProTracker ignores the byte; Soundtracker kept its tempo there

    const std::uint8_t* song = header + MOD_TITLE_BYTES + layout.sample_count * MOD_SAMPLE_HEADER_BYTES;
    std::int32_t song_length = song[0];
    if (song_length < 1) song_length = 1;
    if (song_length > MOD_ORDER_ENTRIES) song_length = MOD_ORDER_ENTRIES;
    module->song_length = static_cast<std::int16_t>(song_length);
    // The file holds as many patterns as the highest number in the whole
    // order table names, as ProTracker counts them. StarTrekker numbers its
    // 4-track halves: song pattern n is halves 2n and 2n + 1 (it writes even
    // numbers only; an odd one names the pattern it is half of).
    const std::int32_t per_order = layout.startrekker8 ? 2 : 1;
    std::int32_t pattern_count = 0;
    for (std::int32_t k = 0; k < MOD_ORDER_ENTRIES; ++k) {
        const std::uint8_t pattern = static_cast<std::uint8_t>(song[2 + k] / per_order);
        module->order_table[k] = pattern;
        if (pattern >= pattern_count) pattern_count = pattern + 1;
        if (k < song_length && pattern >= module->patterns_used) module->patterns_used = pattern + 1;
    }
    module->pattern_slots = pattern_count;

    module->patterns = static_cast<Pattern*>(xm_allocate(input, sizeof(Pattern) * std::uint64_t(pattern_count)));
    if (!module->patterns) return 0;
    for (std::int32_t i = 0; i < pattern_count; ++i) {
        xm_reading(input, FilePart::pattern, i);
        Pattern* pattern = &module->patterns[i];
        if (!allocate_cells(input, pattern, layout.channel_count)) return 0;
        if (layout.startrekker8) {
            read_cells(input, pattern, layout.channel_count, 0, STARTREKKER_HALF_CHANNELS);
            read_cells(input, pattern, layout.channel_count, STARTREKKER_HALF_CHANNELS, STARTREKKER_HALF_CHANNELS);
        } else {
            read_cells(input, pattern, layout.channel_count, 0, layout.channel_count);
        }
    }

    module->instruments =
        static_cast<Instrument*>(xm_allocate(input, sizeof(Instrument) * std::uint64_t(layout.sample_count)));
    if (!module->instruments) return 0;
    std::int64_t data_position = xm_tell(input);
    std::int32_t last_sample_with_data = -1;
    for (std::int32_t i = 0; i < layout.sample_count; ++i) {
        const ModSampleHeader sample =
            mod_sample_header(header + MOD_TITLE_BYTES + i * MOD_SAMPLE_HEADER_BYTES, soundtracker);
        if (!mod_read_sample(module, input, i, sample, data_position, soundtracker)) return 0;
        if (module->instruments[i].sample_count > 0) last_sample_with_data = i;
        data_position += sample.length_bytes;
    }
    module->cut = file_cut(input, pattern_count, last_sample_with_data);
    return 1;
}

}  // namespace

std::uint8_t mod_parse(Module* module, StreamHandle* stream, bool* out_of_memory) {
    XmInput input = xm_input_open(stream);
    const std::uint8_t parsed = parse(module, input);
    if (out_of_memory) *out_of_memory = input.out_of_memory;
    return parsed;
}
