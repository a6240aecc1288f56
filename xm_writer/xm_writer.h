// A small XM file writer for test fixtures and for the composer of the
// embedded song. Plain structs mirror the file; every field has a default, so
// a song is a few lines:
//
//     XmSong song = xm_song_basic();                 // 4 channels, 1 pattern, 1 instrument, 1 sample
//     xm_cell(song, 0, 0, 0) = {49, 1, 0, 0, 0};     // C-4 with instrument 1 on row 0, track 0
//     song.instruments[0].samples[0] = xm_sample_16bit({0, 1000, -1000}, XM_LOOP_FORWARD, 1, 2);
//     std::vector<std::uint8_t> bytes = xm_write(song);
//
// Values are file values: notes as the file stores them (1..96, 97 key off),
// instruments 1-based, sample values absolute (the writer does the delta
// coding). Each std::optional "_field" / "_bytes" override writes a number
// that disagrees with the data the writer actually emits; leave them unset
// for a well-formed file. A truncated file is just a cut of the returned vector.
// Effects and volume-column commands by name: xm_writer/xm_commands.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr std::uint8_t XM_NOTE_KEY_OFF = 97;

// Loop kinds as the type byte's low bits hold them.
constexpr std::uint8_t XM_LOOP_NONE = 0;
constexpr std::uint8_t XM_LOOP_FORWARD = 1;
constexpr std::uint8_t XM_LOOP_PINGPONG = 2;
constexpr std::uint8_t XM_SAMPLE_16BIT = 0x10;  // type byte bit 4

struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

enum class XmCellEncoding {
    packed,      // the usual packing: a flag byte naming the non-zero fields, plain
                 // 5 bytes when all five are non-zero (and the note is below 0x80)
    flag_always, // always a flag byte, even for a full cell (an empty cell is 0x80)
    plain,       // always 5 bytes; a note of 0x80 or more would read as a flag byte
};

struct XmPattern {
    std::uint16_t rows = 64;
    // rows x channel_count cells, row by row; missing cells are written empty.
    std::vector<XmCell> cells;
    XmCellEncoding encoding = XmCellEncoding::packed;
    std::uint32_t header_length = 9;  // the value written; the header itself is always 9 bytes
    std::uint8_t packing_type = 0;
    std::optional<std::vector<std::uint8_t>> raw_data;  // written instead of the encoded cells
    std::optional<std::uint16_t> packed_size_field;     // e.g. 0 with no data following
    bool omit_data = false;                             // write the header only, no data bytes
};

struct XmEnvelopePoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

struct XmEnvelope {
    std::array<XmEnvelopePoint, 12> points{};
    std::uint8_t point_count = 0;
    std::uint8_t sustain = 0;
    std::uint8_t loop_start = 0;
    std::uint8_t loop_end = 0;
    std::uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

struct XmSample {
    std::vector<std::int16_t> values;  // absolute values; 8-bit samples use -128..127
    bool sixteen_bit = false;
    std::uint8_t loop = XM_LOOP_NONE;  // XM_LOOP_NONE / XM_LOOP_FORWARD / XM_LOOP_PINGPONG
    std::uint32_t loop_start = 0;      // in values
    std::uint32_t loop_length = 0;     // in values
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relative_note = 0;
    std::uint8_t reserved = 0;
    std::string name;
    // Overrides of the header's byte counts (defaults: values x bytes per value).
    std::optional<std::uint32_t> length_bytes;
    std::optional<std::uint32_t> loop_start_bytes;
    std::optional<std::uint32_t> loop_length_bytes;
    std::optional<std::uint8_t> type_byte;  // default: loop | (sixteen_bit ? 0x10 : 0)
    // Data bytes written verbatim (no delta coding, no fitting to the length).
    // Without it the delta-coded values are padded with zeros or cut to the
    // header's byte length.
    std::optional<std::vector<std::uint8_t>> raw_data;
};

struct XmInstrument {
    std::string name;
    std::uint8_t type = 0;
    // Default: 263 with the extended header, else 29. The block
    // before the sample headers is exactly this long (padded or cut).
    std::optional<std::uint32_t> header_size;
    std::optional<std::uint32_t> header_size_field;  // a different number in the field, same layout
    std::optional<std::uint16_t> sample_count_field;  // default samples.size()
    // The fields from the sample header size to the fade-out; default: written
    // when the sample count written is above 0.
    std::optional<bool> extended_header;
    std::uint32_t sample_header_size = 40;            // the value written; headers are always 40 bytes
    std::array<std::uint8_t, 96> note_map{};          // sample slot per note
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;
    std::uint8_t vibrato_type = 0;
    std::uint8_t vibrato_sweep = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t vibrato_rate = 0;
    std::uint16_t fadeout = 0;
    std::vector<XmSample> samples;
};

struct XmSong {
    std::string id_text = "Extended Module: ";  // 17 bytes written (padded or cut)
    std::string name;
    std::string tracker_name = "quillamoro xm_writer";
    std::uint16_t version = 0x0104;
    std::uint32_t header_size = 276;  // from offset 60; patterns start at 60 + this (padded or cut)
    std::optional<std::uint32_t> header_size_field;  // a different number in the field, same layout
    std::optional<std::uint16_t> song_length_field;  // default orders.size()
    std::uint16_t restart_position = 0;
    std::uint16_t channel_count = 4;
    std::optional<std::uint16_t> pattern_count_field;     // default patterns.size()
    std::optional<std::uint16_t> instrument_count_field;  // default instruments.size()
    std::uint16_t flags = 1;  // bit 0 linear frequency table
    std::uint16_t speed = 6;
    std::uint16_t bpm = 125;
    std::vector<std::uint8_t> orders;  // at most 256 written; the rest of the table is 0
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// The whole file.
std::vector<std::uint8_t> xm_write(const XmSong& song);

// Building blocks.
XmPattern xm_pattern(std::uint16_t rows = 64);
XmSample xm_sample_8bit(std::vector<std::int16_t> values, std::uint8_t loop = XM_LOOP_NONE,
                        std::uint32_t loop_start = 0, std::uint32_t loop_length = 0);
XmSample xm_sample_16bit(std::vector<std::int16_t> values, std::uint8_t loop = XM_LOOP_NONE,
                         std::uint32_t loop_start = 0, std::uint32_t loop_length = 0);
// An instrument with these samples; its note map sends every note to sample 0.
XmInstrument xm_instrument(std::vector<XmSample> samples);
// channel_count channels, orders {0}, one empty 64-row pattern, one
// instrument holding one short 8-bit sample (values 0, 32, 64, 32, 0, -32, -64, -32).
XmSong xm_song_basic(std::uint16_t channel_count = 4);
// The cell of a pattern, growing the pattern's cell list to rows x channel_count.
XmCell& xm_cell(XmSong& song, std::size_t pattern, std::size_t row, std::size_t channel);
