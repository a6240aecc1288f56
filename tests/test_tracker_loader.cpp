// Header sizes under the `tracker` replay: a song loaded for it reads pattern,
// instrument and sample headers as FastTracker 2 reads them (ft2-clone
// loadPatterns and loadInstrHeader), while one loaded for `compact` keeps its
// own reading. Each case writes a song with the XM writer, once as usual and
// once with the header in question, and compares what the loader made.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/module.h"
#include "tests/support/memory_stream.h"
#include "tests/support/pattern_reference.h"
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

namespace {

// Two tracks, notes on rows 0 and 5; an instrument with a volume envelope,
// a fade-out, auto-vibrato, a note map naming its second sample, and two
// samples of different lengths and volumes.
XmSong usual_song() {
    XmSong song = xm_song_basic(2);
    xm_cell(song, 0, 0, 0) = xm_note_cell(49, 1, 0x40);
    xm_cell(song, 0, 5, 1) = xm_note_cell(61, 1);
    XmInstrument& instrument = song.instruments[0];
    instrument.volume_envelope.points[0] = {0, 64};
    instrument.volume_envelope.points[1] = {16, 20};
    instrument.volume_envelope.point_count = 2;
    instrument.volume_envelope.type = 1;
    instrument.fadeout = 300;
    instrument.vibrato_depth = 4;
    instrument.vibrato_rate = 9;
    instrument.samples.clear();
    instrument.samples.push_back(xm_sample_8bit(std::vector<std::int16_t>(50, 20), XM_LOOP_NONE, 0, 0));
    instrument.samples.push_back(xm_sample_8bit(std::vector<std::int16_t>(70, -30), XM_LOOP_NONE, 0, 0));
    instrument.samples[1].volume = 40;
    for (std::size_t n = 48; n < 96; ++n) instrument.note_map[n] = 1;
    return song;
}

std::string cells_of(const Module* module) {
    std::string text;
    const Pattern& pattern = module->patterns[0];
    for (std::int32_t c = 0; c < pattern.rows * module->channel_count; ++c) {
        const Cell& cell = pattern.cells[c];
        if (cell.note || cell.instrument || cell.volume || cell.effect || cell.param)
            text += std::to_string(c) + ":" + std::to_string(cell.note) + "/" + std::to_string(cell.instrument) +
                    "/" + std::to_string(cell.volume) + " ";
    }
    return text;
}

// What of the instrument the replay hears: map, envelope, fade-out,
// auto-vibrato, and each sample's length, volume and first value.
std::string instrument_of(const Module* module) {
    const Instrument& instrument = module->instruments[0];
    std::string text = "samples " + std::to_string(instrument.sample_count) + " map";
    for (std::uint8_t slot : instrument.note_sample_map) text += std::to_string(slot);
    text += " envelope " + std::to_string(instrument.volume_type) + "/" + std::to_string(instrument.volume_point_count);
    for (int i = 0; i < instrument.volume_point_count; ++i)
        text += "(" + std::to_string(instrument.volume_envelope[i].x) + "," +
                std::to_string(instrument.volume_envelope[i].y) + ")";
    text += " fadeout " + std::to_string(instrument.file_fadeout) + " vibrato " +
            std::to_string(instrument.vibrato_depth) + "/" + std::to_string(instrument.vibrato_rate);
    for (std::int32_t s = 0; s < instrument.sample_count; ++s) {
        const Sample* sample = instrument.samples[s];
        text += " [" + std::to_string(sample->length) + " v" + std::to_string(sample->volume) + " " +
                std::to_string(sample->length > 0 ? sample->data[0] : 0) + "]";
    }
    return text;
}

struct Loaded {
    Module* module;
    explicit Loaded(const std::vector<std::uint8_t>& bytes, Replay replay)
        : module(memory_stream_load(bytes, nullptr, replay)) {}
    ~Loaded() { module_release(module); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// The cells of pattern 0 with extra header bytes, and the data's packed size
// naming fewer bytes than follow.
void long_pattern_header(XmSong& song, std::uint32_t extra) {
    XmPattern& pattern = song.patterns[0];
    // The cells as plain five-byte cells.
    std::vector<std::uint8_t> usual;
    pattern.cells.resize(std::size_t{pattern.rows} * song.channel_count);
    for (const XmCell& cell : pattern.cells)
        usual.insert(usual.end(), {cell.note, cell.instrument, cell.volume, cell.effect, cell.param});
    std::vector<std::uint8_t> data(extra, 0x83);  // a flag byte: as cells, it would take note and instrument
    data.insert(data.end(), usual.begin(), usual.end());
    pattern.raw_data = data;
    pattern.header_length = 9 + extra;
    pattern.packed_size_field = static_cast<std::uint16_t>(usual.size());
}

}  // namespace

// Under tracker each variant loads as the usual song does.
TEST(TrackerLoader, HeadersReadAsTheTrackerReadsThem) {
    struct Case {
        const char* name;
        const char* source;
        std::function<void(XmSong&)> change;
    };
    const Case cases[] = {
        {"pattern header length 13: 4 bytes skipped", "ft2-clone loadPatterns: fseek patternHeaderSize - 9",
         [](XmSong& s) { long_pattern_header(s, 4); }},
        {"pattern header length 300", "ft2-clone loadPatterns: fseek patternHeaderSize - 9",
         [](XmSong& s) { long_pattern_header(s, 291); }},
        {"pattern header length 5: still read as 9", "ft2-clone loadPatterns: reads 9 bytes, skips only above 9",
         [](XmSong& s) { s.patterns[0].header_length = 5; }},
        {"instrument header size 0 read as 263", "ft2-clone loadInstrHeader: 0 means 263",
         [](XmSong& s) { s.instruments[0].header_size_field = 0; }},
        {"instrument header size 300: the rest skipped", "ft2-clone loadInstrHeader: fseek instrSize - 263",
         [](XmSong& s) { s.instruments[0].header_size = 300; }},
        {"sample header size 0", "ft2-clone loadInstrHeader: every sample header read as 40 bytes",
         [](XmSong& s) { s.instruments[0].sample_header_size = 0; }},
        {"sample header size 64", "ft2-clone loadInstrHeader: every sample header read as 40 bytes",
         [](XmSong& s) { s.instruments[0].sample_header_size = 64; }},
    };
    const XmSong usual = usual_song();
    const std::vector<std::uint8_t> usual_bytes = xm_write(usual);
    const Loaded expected(usual_bytes, Replay::tracker);
    ASSERT_NE(expected.module, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + c.source + "]");
        XmSong song = usual;
        c.change(song);
        const std::vector<std::uint8_t> bytes = xm_write(song);
        const Loaded loaded(bytes, Replay::tracker);
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_EQ(cells_of(loaded.module), cells_of(expected.module));
        EXPECT_EQ(instrument_of(loaded.module), instrument_of(expected.module));
        EXPECT_EQ(pattern_cells_differ(bytes, loaded.module), "");
    }
}

// An instrument header cut short: the fields past its size read as 0 (no map,
// envelope, fade-out or auto-vibrato), the sample headers follow at once.
TEST(TrackerLoader, AShortInstrumentHeaderLeavesItsMissingFieldsZero) {
    XmSong song = usual_song();
    song.instruments[0].header_size = 29;  // name, type and sample count only
    const Loaded loaded(xm_write(song), Replay::tracker);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(instrument_of(loaded.module),
              "samples 2 map" + std::string(96, '0') + " envelope 0/0 fadeout 0 vibrato 0/0 [50 v64 5120] [70 v40 -7680]");
}

// A size below 4 cannot hold even itself: the tracker refuses the file.
TEST(TrackerLoader, AnInstrumentHeaderSizeBelowFourIsRefused) {
    for (std::uint32_t size : {1u, 3u}) {
        XmSong song = usual_song();
        song.instruments[0].header_size_field = size;
        EXPECT_EQ(memory_stream_load(xm_write(song), nullptr, Replay::tracker), nullptr) << size;
    }
}

// The same files under compact keep compact's reading: a pattern header taken as 9
// bytes reads the extra bytes as cells.
TEST(TrackerLoader, SpecKeepsItsOwnReading) {
    XmSong song = usual_song();
    long_pattern_header(song, 4);
    const std::vector<std::uint8_t> bytes = xm_write(song);
    const Loaded compact(bytes, Replay::compact);
    const Loaded usual(xm_write(usual_song()), Replay::compact);
    ASSERT_NE(compact.module, nullptr);
    EXPECT_NE(cells_of(compact.module), cells_of(usual.module));
    EXPECT_EQ(pattern_cells_differ(bytes, compact.module), "");
}

// Pattern lengths as FastTracker 2 loads them (ft2-clone loadPatterns): a
// pattern of more than 256 rows keeps its first 256, and one whose cells are
// all empty (no data at all, or data of empty cells) has 64 rows, whatever
// its header says. compact keeps the header's rows and refuses more than 256.
TEST(TrackerLoader, PatternLengthsAsTheTrackerLoadsThem) {
    struct Case {
        const char* name;
        std::uint16_t rows;
        bool no_data;                      // packed size 0, no bytes following
        std::vector<std::size_t> note_rows;  // rows of pattern 0 with a note on track 1
        std::int32_t tracker_rows;
        std::int32_t compact_rows;              // -1: compact refuses the song
    };
    const Case cases[] = {
        {"32 rows, no data", 32, true, {}, 64, 32},
        {"0 rows, no data", 0, true, {}, 64, 0},
        {"32 rows of empty cells", 32, false, {}, 64, 32},
        {"32 rows with a note", 32, false, {31}, 32, 32},
        {"64 rows with a note", 64, false, {0}, 64, 64},
        {"300 rows: the first 256 kept", 300, false, {0, 255, 299}, 256, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = xm_song_basic(2);
        song.patterns = {xm_pattern(c.rows), xm_pattern(4)};
        song.orders = {0, 1};
        for (std::size_t row : c.note_rows) xm_cell(song, 0, row, 1) = xm_note_cell(49, 1);
        xm_cell(song, 1, 2, 0) = xm_note_cell(61, 1, 0x30);  // the next pattern still reads right
        if (c.no_data) {
            song.patterns[0].packed_size_field = 0;
            song.patterns[0].omit_data = true;
        }
        const std::vector<std::uint8_t> bytes = xm_write(song);

        const Loaded tracker(bytes, Replay::tracker);
        ASSERT_NE(tracker.module, nullptr);
        const Pattern& first = tracker.module->patterns[0];
        EXPECT_EQ(first.rows, c.tracker_rows);
        std::vector<std::size_t> heard;
        for (std::int32_t row = 0; row < first.rows; ++row)
            if (first.cells[row * 2 + 1].note == 49) heard.push_back(static_cast<std::size_t>(row));
        std::vector<std::size_t> kept;
        for (std::size_t row : c.note_rows)
            if (row < 256) kept.push_back(row);
        EXPECT_EQ(heard, kept);
        const Pattern& second = tracker.module->patterns[1];
        EXPECT_EQ(second.rows, 4);
        EXPECT_EQ(second.cells[2 * 2].note, 61);
        EXPECT_EQ(second.cells[2 * 2].volume, 0x30);

        const Loaded compact(bytes, Replay::compact);
        if (c.compact_rows < 0) {
            EXPECT_EQ(compact.module, nullptr);
        } else {
            ASSERT_NE(compact.module, nullptr);
            EXPECT_EQ(compact.module->patterns[0].rows, c.compact_rows);
        }
    }
}
