#include "xm_writer/xm_writer.h"

#include <algorithm>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u8(Bytes& out, std::uint8_t value) { out.push_back(value); }

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Text padded with zeros or cut to exactly `size` bytes.
void put_text(Bytes& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Makes the block that began at `start` exactly `size` bytes long.
void fit_block(Bytes& out, std::size_t start, std::size_t size) { out.resize(start + size, 0); }

void put_cell(Bytes& out, const XmCell& cell, XmCellEncoding encoding) {
    const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
    std::uint8_t flag = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i] != 0) flag = static_cast<std::uint8_t>(flag | (1u << i));
    bool plain = encoding == XmCellEncoding::plain ||
                 (encoding == XmCellEncoding::packed && flag == 0x9F && cell.note < 0x80);
    if (plain) {
        for (std::uint8_t field : fields) put_u8(out, field);
        return;
    }
    put_u8(out, flag);
    for (int i = 0; i < 5; ++i)
        if (flag & (1u << i)) put_u8(out, fields[i]);
}

Bytes pattern_data(const XmPattern& pattern, std::uint16_t channel_count) {
    if (pattern.raw_data) return *pattern.raw_data;
    Bytes data;
    std::size_t cell_total = std::size_t{pattern.rows} * channel_count;
    for (std::size_t i = 0; i < cell_total; ++i)
        put_cell(data, i < pattern.cells.size() ? pattern.cells[i] : XmCell{}, pattern.encoding);
    return data;
}

void put_pattern(Bytes& out, const XmPattern& pattern, std::uint16_t channel_count) {
    Bytes data = pattern_data(pattern, channel_count);
    put_u32(out, pattern.header_length);
    put_u8(out, pattern.packing_type);
    put_u16(out, pattern.rows);
    put_u16(out, pattern.packed_size_field ? *pattern.packed_size_field : static_cast<std::uint16_t>(data.size()));
    if (!pattern.omit_data) out.insert(out.end(), data.begin(), data.end());
}

std::uint32_t bytes_per_value(const XmSample& sample) { return sample.sixteen_bit ? 2 : 1; }

std::uint32_t length_bytes(const XmSample& sample) {
    if (sample.length_bytes) return *sample.length_bytes;
    return static_cast<std::uint32_t>(sample.values.size()) * bytes_per_value(sample);
}

void put_sample_header(Bytes& out, const XmSample& sample) {
    std::uint32_t width = bytes_per_value(sample);
    put_u32(out, length_bytes(sample));
    put_u32(out, sample.loop_start_bytes ? *sample.loop_start_bytes : sample.loop_start * width);
    put_u32(out, sample.loop_length_bytes ? *sample.loop_length_bytes : sample.loop_length * width);
    put_u8(out, sample.volume);
    put_u8(out, static_cast<std::uint8_t>(sample.finetune));
    std::uint8_t type = static_cast<std::uint8_t>((sample.loop & 3) | (sample.sixteen_bit ? XM_SAMPLE_16BIT : 0));
    put_u8(out, sample.type_byte ? *sample.type_byte : type);
    put_u8(out, sample.panning);
    put_u8(out, static_cast<std::uint8_t>(sample.relative_note));
    put_u8(out, sample.reserved);
    put_text(out, sample.name, 22);
}

// Delta coding: each value stored as the difference from the one before,
// wrapping at the value's width.
void put_sample_data(Bytes& out, const XmSample& sample) {
    if (sample.raw_data) {
        out.insert(out.end(), sample.raw_data->begin(), sample.raw_data->end());
        return;
    }
    Bytes data;
    std::uint16_t previous = 0;
    for (std::int16_t value : sample.values) {
        std::uint16_t current = static_cast<std::uint16_t>(value);
        std::uint16_t delta = static_cast<std::uint16_t>(current - previous);
        previous = current;
        if (sample.sixteen_bit) {
            put_u16(data, delta);
        } else {
            put_u8(data, static_cast<std::uint8_t>(delta & 0xFF));
        }
    }
    data.resize(length_bytes(sample), 0);
    out.insert(out.end(), data.begin(), data.end());
}

void put_envelope_points(Bytes& out, const XmEnvelope& envelope) {
    for (const XmEnvelopePoint& point : envelope.points) {
        put_u16(out, point.x);
        put_u16(out, point.y);
    }
}

void put_instrument(Bytes& out, const XmInstrument& instrument) {
    std::size_t start = out.size();
    std::uint16_t sample_count =
        instrument.sample_count_field ? *instrument.sample_count_field : static_cast<std::uint16_t>(instrument.samples.size());
    bool extended = instrument.extended_header ? *instrument.extended_header : sample_count > 0;
    std::uint32_t header_size = instrument.header_size ? *instrument.header_size : (extended ? 263u : 29u);
    put_u32(out, instrument.header_size_field ? *instrument.header_size_field : header_size);
    put_text(out, instrument.name, 22);
    put_u8(out, instrument.type);
    put_u16(out, sample_count);
    if (extended) {
        put_u32(out, instrument.sample_header_size);
        out.insert(out.end(), instrument.note_map.begin(), instrument.note_map.end());
        put_envelope_points(out, instrument.volume_envelope);
        put_envelope_points(out, instrument.panning_envelope);
        const XmEnvelope& volume = instrument.volume_envelope;
        const XmEnvelope& panning = instrument.panning_envelope;
        for (std::uint8_t byte : {volume.point_count, panning.point_count, volume.sustain, volume.loop_start,
                                  volume.loop_end, panning.sustain, panning.loop_start, panning.loop_end, volume.type,
                                  panning.type, instrument.vibrato_type, instrument.vibrato_sweep,
                                  instrument.vibrato_depth, instrument.vibrato_rate})
            put_u8(out, byte);
        put_u16(out, instrument.fadeout);
    }
    fit_block(out, start, header_size);
    for (const XmSample& sample : instrument.samples) put_sample_header(out, sample);
    for (const XmSample& sample : instrument.samples) put_sample_data(out, sample);
}

}  // namespace

std::vector<std::uint8_t> xm_write(const XmSong& song) {
    Bytes out;
    put_text(out, song.id_text, 17);
    put_text(out, song.name, 20);
    put_u8(out, 0x1A);
    put_text(out, song.tracker_name, 20);
    put_u16(out, song.version);
    put_u32(out, song.header_size_field ? *song.header_size_field : song.header_size);
    put_u16(out, song.song_length_field ? *song.song_length_field : static_cast<std::uint16_t>(song.orders.size()));
    put_u16(out, song.restart_position);
    put_u16(out, song.channel_count);
    put_u16(out, song.pattern_count_field ? *song.pattern_count_field : static_cast<std::uint16_t>(song.patterns.size()));
    put_u16(out, song.instrument_count_field ? *song.instrument_count_field
                                             : static_cast<std::uint16_t>(song.instruments.size()));
    put_u16(out, song.flags);
    put_u16(out, song.speed);
    put_u16(out, song.bpm);
    for (std::size_t i = 0; i < 256; ++i) put_u8(out, i < song.orders.size() ? song.orders[i] : 0);
    // A header size below 276 lets the first pattern overlap the order table.
    fit_block(out, 60, song.header_size);
    for (const XmPattern& pattern : song.patterns) put_pattern(out, pattern, song.channel_count);
    for (const XmInstrument& instrument : song.instruments) put_instrument(out, instrument);
    return out;
}

XmPattern xm_pattern(std::uint16_t rows) {
    XmPattern pattern;
    pattern.rows = rows;
    return pattern;
}

namespace {
XmSample make_sample(std::vector<std::int16_t> values, bool sixteen_bit, std::uint8_t loop, std::uint32_t loop_start,
                     std::uint32_t loop_length) {
    XmSample sample;
    sample.values = std::move(values);
    sample.sixteen_bit = sixteen_bit;
    sample.loop = loop;
    sample.loop_start = loop_start;
    sample.loop_length = loop_length;
    return sample;
}
}  // namespace

XmSample xm_sample_8bit(std::vector<std::int16_t> values, std::uint8_t loop, std::uint32_t loop_start,
                        std::uint32_t loop_length) {
    return make_sample(std::move(values), false, loop, loop_start, loop_length);
}

XmSample xm_sample_16bit(std::vector<std::int16_t> values, std::uint8_t loop, std::uint32_t loop_start,
                         std::uint32_t loop_length) {
    return make_sample(std::move(values), true, loop, loop_start, loop_length);
}

XmInstrument xm_instrument(std::vector<XmSample> samples) {
    XmInstrument instrument;
    instrument.samples = std::move(samples);
    return instrument;
}

XmSong xm_song_basic(std::uint16_t channel_count) {
    XmSong song;
    song.channel_count = channel_count;
    song.orders = {0};
    song.patterns.push_back(xm_pattern(64));
    song.instruments.push_back(xm_instrument({xm_sample_8bit({0, 32, 64, 32, 0, -32, -64, -32})}));
    return song;
}

XmCell& xm_cell(XmSong& song, std::size_t pattern, std::size_t row, std::size_t channel) {
    if (song.patterns.size() <= pattern) song.patterns.resize(pattern + 1);
    XmPattern& target = song.patterns[pattern];
    std::size_t needed = std::max<std::size_t>(std::size_t{target.rows} * song.channel_count,
                                               row * song.channel_count + channel + 1);
    if (target.cells.size() < needed) target.cells.resize(needed);
    return target.cells[row * song.channel_count + channel];
}
