#include "module/xm_instrument.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr std::int32_t SAMPLE_HEADER_BYTES = 40;
// An instrument header: size 4, name 22, type 1, sample count 2, sample header
// size 4, note map 96, two envelopes of 48, their settings 16 (to the end of
// the fade-out at 241), then 22 reserved bytes.
constexpr std::uint32_t INSTRUMENT_HEADER_BYTES = 263;
constexpr std::int32_t INSTRUMENT_COUNT_END = 29;  // size, name, type and sample count
constexpr std::int32_t INSTRUMENT_FIELDS_END = 241;
constexpr std::uint8_t TYPE_FORWARD = 0x01;
constexpr std::uint8_t TYPE_PINGPONG = 0x02;
constexpr std::uint8_t TYPE_16BIT = 0x10;

void parse_envelope_points(const std::uint8_t* bytes, EnvelopePoint* points) {
    for (int i = 0; i < ENVELOPE_FILE_POINTS; ++i) {
        points[i].x = xm_le16(bytes + 4 * i);
        points[i].y = xm_le16(bytes + 4 * i + 2);
    }
}

// The envelope step reads points by count and loop start; only 12 points
// come from the file, and an index at or past the count never names a point
// the envelope reaches, so such a loop or sustain is switched off.
void limit_envelope(std::uint8_t& point_count, std::uint8_t& type, std::uint8_t sustain, std::uint8_t loop_start,
                    std::uint8_t loop_end) {
    if (point_count > ENVELOPE_FILE_POINTS) point_count = ENVELOPE_FILE_POINTS;
    if (sustain >= point_count) type = static_cast<std::uint8_t>(type & ~ENV_SUSTAIN);
    if (loop_start >= point_count || loop_end >= point_count) type = static_cast<std::uint8_t>(type & ~ENV_LOOP);
}

void parse_envelope_settings(const std::uint8_t* bytes, Instrument* instrument) {
    instrument->volume_point_count = bytes[0];
    instrument->panning_point_count = bytes[1];
    instrument->volume_sustain = bytes[2];
    instrument->volume_loop_start = bytes[3];
    instrument->volume_loop_end = bytes[4];
    instrument->panning_sustain = bytes[5];
    instrument->panning_loop_start = bytes[6];
    instrument->panning_loop_end = bytes[7];
    instrument->volume_type = bytes[8];
    instrument->panning_type = bytes[9];
    instrument->vibrato_type = bytes[10];
    instrument->vibrato_sweep = bytes[11];
    instrument->vibrato_depth = bytes[12];
    instrument->vibrato_rate = bytes[13];
    instrument->fadeout = xm_le16(bytes + 14);
}

// Keeps the loop where the data buffer (length + 8 values) has room for the
// guard after it. Loops that end up to 7 values past the sound stay as the
// file has them; the mixer reads zeros there.
void limit_loop(Sample* sample) {
    if (sample->length == 0) {
        sample->loop_mode = LOOP_OFF;
        sample->loop_start = 0;
        sample->loop_length = 0;
        return;
    }
    std::uint64_t loop_end = std::uint64_t{sample->loop_start} + sample->loop_length;
    if (loop_end <= std::uint64_t{sample->length} + (SAMPLE_GUARD_VALUES - 1)) return;
    if (sample->loop_start >= sample->length) {
        sample->loop_mode = LOOP_OFF;
        sample->loop_start = 0;
        sample->loop_length = sample->length;
    } else {
        sample->loop_length = sample->length - sample->loop_start;
    }
}

// `data_position` is where this sample's data will start in the stream. A
// cut-off file keeps the lengths it declares (the missing bytes read as 0),
// but only within a small budget of bytes the file does not hold, so that a
// lying length cannot make the loader allocate gigabytes.
// `data_end` is set to where the file says the data ends.
std::uint8_t read_sample_header(XmInput& input, Sample* sample, std::int64_t& data_position,
                               std::int64_t& data_end) {
    std::uint8_t bytes[14];
    xm_read(input, bytes, 14);
    std::uint32_t length = xm_le32(bytes);
    data_end = data_position + length;
    sample->loop_start = xm_le32(bytes + 4);
    sample->loop_length = xm_le32(bytes + 8);
    sample->volume = bytes[12];
    sample->finetune = static_cast<std::int8_t>(bytes[13]);

    std::int64_t bytes_left = std::int64_t{input.size} - data_position;
    if (bytes_left < 0) bytes_left = 0;
    if (std::int64_t{length} > bytes_left) {
        std::int64_t missing = std::int64_t{length} - bytes_left;
        if (missing > input.missing_sample_bytes_left) {
            missing = input.missing_sample_bytes_left;
            length = static_cast<std::uint32_t>(bytes_left + missing);
        }
        input.missing_sample_bytes_left -= missing;
    }
    sample->length = length;

    sample->loop_mode = LOOP_OFF;
    sample->bits = 8;
    std::uint8_t type = xm_read_u8(input);
    if (type & TYPE_FORWARD) sample->loop_mode = LOOP_FORWARD;
    if (type & TYPE_PINGPONG) sample->loop_mode = LOOP_PINGPONG;
    if (type & TYPE_16BIT) sample->bits = 16;

    if (sample->loop_mode == LOOP_OFF) {
        sample->loop_start = 0;
        sample->loop_length = sample->length;
    }
    if (sample->bits == 16) {
        sample->length /= 2;
        sample->loop_start /= 2;
        sample->loop_length /= 2;
    }
    if (sample->loop_length == 0) {
        sample->loop_start = 0;
        sample->loop_length = sample->length;
        sample->loop_mode = LOOP_OFF;
    }
    limit_loop(sample);

    sample->panning = xm_read_u8(input);
    sample->relative_note = static_cast<std::int8_t>(xm_read_u8(input));
    xm_skip(input, 23);  // reserved byte and name

    data_position += std::int64_t{sample->bits} * sample->length / 8;
    if (sample->length > 0) {
        sample->data = static_cast<std::int16_t*>(xm_allocate(input, std::uint64_t{sample->length} * 2 + 16));
        if (!sample->data) return 0;
    }
    return 1;
}

// The value just after the loop repeats the one the mixer goes on to, so
// interpolation needs no test at the loop end.
void write_guard(Sample* sample) {
    std::uint32_t guard = sample->loop_start + sample->loop_length;
    if (sample->loop_mode == LOOP_PINGPONG) {
        sample->data[guard] = sample->data[guard - 1];
    } else if (sample->loop_mode == LOOP_FORWARD) {
        sample->data[guard] = sample->data[sample->loop_start];
    }
}

// A sample loader's values: 8-bit ones widened, 16-bit ones taken as they
// are (native order, no delta coding).
std::uint8_t read_loader_sample(XmInput& input, SampleLoader sample_loader, Sample* sample,
                                std::int32_t instrument_index, std::int32_t sample_index) {
    const std::uint32_t length = sample->length;
    const auto byte_count = static_cast<std::int32_t>(std::int64_t{sample->bits} * length / 8);
    auto* buffer = static_cast<std::uint8_t*>(xm_allocate(input, std::uint64_t{length} * 2 + 16));
    if (!buffer) return 0;
    sample_loader(buffer, byte_count, sample->bits, instrument_index, sample_index);
    xm_skip(input, byte_count);
    if (sample->bits == 8) {
        for (std::uint32_t k = 0; k < length; ++k)
            sample->data[k] = static_cast<std::int16_t>(static_cast<std::int8_t>(buffer[k]) * 256);
        sample->bits = 16;
        LocalFree(buffer);
    } else {
        LocalFree(sample->data);
        sample->data = reinterpret_cast<std::int16_t*>(buffer);
    }
    return 1;
}

// File data, delta coded, is read straight into the sample's own buffer and
// decoded there: 16-bit values are little-endian; 8-bit ones are read into
// the buffer's upper half and widened upwards from the first, each byte read
// before the value written over it.
void read_file_sample(XmInput& input, Sample* sample) {
    const std::uint32_t length = sample->length;
    auto* bytes = reinterpret_cast<std::uint8_t*>(sample->data);
    std::uint16_t sum = 0;
    if (sample->bits == 8) {
        const std::uint8_t* file_bytes = bytes + length;
        xm_read(input, bytes + length, static_cast<std::int32_t>(length));
        for (std::uint32_t k = 0; k < length; ++k) {
            const auto value = static_cast<std::int16_t>(static_cast<std::int8_t>(file_bytes[k]) * 256);
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(value));
            sample->data[k] = static_cast<std::int16_t>(sum);
        }
        sample->bits = 16;
    } else {
        xm_read(input, bytes, static_cast<std::int32_t>(std::int64_t{length} * 2));
        for (std::uint32_t k = 0; k < length; ++k) {
            sum = static_cast<std::uint16_t>(sum + xm_le16(bytes + 2 * k));
            sample->data[k] = static_cast<std::int16_t>(sum);
        }
    }
}

std::uint8_t read_sample_data(XmInput& input, SampleLoader sample_loader, Sample* sample,
                              std::int32_t instrument_index, std::int32_t sample_index) {
    // length is limited by the stream's size, so the byte count fits.
    if (sample->length == 0) return 1;
    if (sample_loader) {
        if (!read_loader_sample(input, sample_loader, sample, instrument_index, sample_index)) return 0;
    } else {
        read_file_sample(input, sample);
    }
    write_guard(sample);
    return 1;
}

}  // namespace

std::uint8_t xm_read_instrument(Module* module, std::int32_t index, XmInput& input) {
    Instrument* instrument = &module->instruments[index];
    xm_reading(input, FilePart::instrument, index);
    const std::int64_t block_start = xm_tell(input);
    if (block_start >= input.size) ++input.instruments_past_end;
    const std::uint32_t header_size = xm_read_u32(input);
    // The header's fields as one block, from its size field on.
    std::uint8_t header[INSTRUMENT_HEADER_BYTES] = {};
    std::int64_t header_end = block_start + header_size;
    const bool as_tracker = module->replay == Replay::tracker;
    // As FastTracker 2 reads it (ft2-clone loadInstrHeader): a size of 0 or
    // above 263 reads 263 bytes (a larger header's rest is skipped), a
    // smaller one only its own bytes, the fields past them 0; below 4 the
    // file is refused. The sample headers follow.
    std::uint32_t tracker_taken = header_size;
    if (tracker_taken == 0 || tracker_taken > INSTRUMENT_HEADER_BYTES) tracker_taken = INSTRUMENT_HEADER_BYTES;
    if (as_tracker) {
        if (tracker_taken < 4) return 0;
        header_end = block_start + (header_size > INSTRUMENT_HEADER_BYTES ? header_size : tracker_taken);
    }
    xm_needs_up_to(input, header_end);
    if (as_tracker) {
        xm_read(input, header + 4, static_cast<std::int32_t>(tracker_taken) - 4);
    } else {
        // Every field is read from the file, whatever the size says (those
        // past the sample count only for an instrument with samples); the
        // sample headers start at the size.
        xm_read(input, header + 4, INSTRUMENT_COUNT_END - 4);
        if (xm_le16(header + 27) != 0) xm_read(input, header + INSTRUMENT_COUNT_END, INSTRUMENT_FIELDS_END - INSTRUMENT_COUNT_END);
    }
    const std::uint16_t sample_count = xm_le16(header + 27);
    if (sample_count > MAX_SAMPLES_PER_INSTRUMENT) return 0;
    instrument->sample_count = sample_count;

    if (sample_count == 0) {
        for (Sample*& slot : instrument->samples) slot = &dummy_sample;
        xm_seek_to(input, header_end);
        return 1;
    }

    // Offset 29: the sample header size; every sample header is taken as 40
    // bytes under both replays, as FastTracker 2 takes it.
    for (std::int32_t k = 0; k < NOTE_MAP_SIZE; ++k) instrument->note_sample_map[k] = header[33 + k];
    parse_envelope_points(header + 129, instrument->volume_envelope);
    parse_envelope_points(header + 177, instrument->panning_envelope);
    parse_envelope_settings(header + 225, instrument);

    instrument->file_fadeout = instrument->fadeout;
    instrument->fadeout = static_cast<std::uint16_t>(instrument->fadeout * 2);
    if (instrument->volume_point_count < 2) instrument->volume_type = 0;
    if (instrument->panning_point_count < 2) instrument->panning_type = 0;
    limit_envelope(instrument->volume_point_count, instrument->volume_type, instrument->volume_sustain,
                   instrument->volume_loop_start, instrument->volume_loop_end);
    limit_envelope(instrument->panning_point_count, instrument->panning_type, instrument->panning_sustain,
                   instrument->panning_loop_start, instrument->panning_loop_end);

    xm_seek_to(input, header_end);
    std::int64_t data_position = std::int64_t{xm_tell(input)} + std::int64_t{SAMPLE_HEADER_BYTES} * sample_count;
    std::int64_t data_ends[MAX_SAMPLES_PER_INSTRUMENT] = {};
    for (std::int32_t j = 0; j < sample_count; ++j) {
        auto* sample = static_cast<Sample*>(xm_allocate(input, sizeof(Sample)));
        instrument->samples[j] = sample;
        if (!sample) return 0;
        if (!read_sample_header(input, sample, data_position, data_ends[j])) return 0;
    }
    // Once every header is read: a file cut inside the headers ends there.
    for (std::int32_t j = 0; j < sample_count; ++j) xm_needs_up_to(input, data_ends[j], FilePart::sample, index, j);
    for (std::int32_t j = sample_count; j < MAX_SAMPLES_PER_INSTRUMENT; ++j) instrument->samples[j] = &dummy_sample;
    for (std::int32_t j = 0; j < sample_count; ++j) {
        xm_reading(input, FilePart::sample, index, j);
        if (!read_sample_data(input, module->sample_loader, instrument->samples[j], index, j)) return 0;
    }
    return 1;
}
