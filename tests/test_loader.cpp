// The XM loader on well-formed files written by the fixture writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Owns one loaded module for the span of a test: the constructor writes the song with xm_write and
// loads the bytes through memory_stream_load, and the destructor hands the result to
// module_release, which returns 0 for null, so a failed load is also released without harm; tests
// check module against nullptr before using operator->.
struct Loaded {
    Module* module;
    explicit Loaded(const XmSong& song, SampleLoader loader = nullptr)
        : module(memory_stream_load(xm_write(song), loader)) {}
    // Loads hand-made bytes directly, with no sample loader passed.
    explicit Loaded(const Bytes& bytes) : module(memory_stream_load(bytes)) {}
    ~Loaded() { module_release(module); }
    Module* operator->() const { return module; }
};

// Keeps the basic two-channel song but replaces the first instrument's samples, so the tests below
// find their samples at instruments[0].samples[k] in the order given.
XmSong song_with_samples(std::vector<XmSample> samples) {
    XmSong song = xm_song_basic(2);
    song.instruments[0].samples = std::move(samples);
    return song;
}

TEST(Loader, HeaderFieldsAndLoadState) {
    XmSong song = xm_song_basic(6);
    // Five order entries give a song length of 5, because song_length_field is left unset here.
    song.orders = {0, 1, 0, 1, 1};
    song.restart_position = 3;
    song.flags = 1;
    song.speed = 4;
    song.bpm = 150;
    song.patterns.push_back(xm_pattern(32));
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->song_length, 5);
    EXPECT_EQ(loaded->restart_position, 3);
    EXPECT_EQ(loaded->channel_count, 6);
    EXPECT_EQ(loaded->instrument_count, 1);
    EXPECT_EQ(loaded->flags, 1);
    EXPECT_EQ(loaded->default_speed, 4);
    EXPECT_EQ(loaded->default_bpm, 150);
    // Entry 3 of the orders above is 1; entry 5 lies past the song length and reads as 0, so the
    // table is zero-filled beyond the file's orders.
    EXPECT_EQ(loaded->order_table[3], 1);
    EXPECT_EQ(loaded->order_table[5], 0);
    // The global volume is not set in the song, yet the loader starts it at 64.
    EXPECT_EQ(loaded->global_volume, 64);
    EXPECT_EQ(loaded->tick_handler, &sequencer_tick);
    EXPECT_EQ(loaded->sample_loader, nullptr);
    EXPECT_EQ(loaded->patterns[1].rows, 32);
    // The stream has been closed by the time the load returns.
    EXPECT_EQ(memory_stream_open_count(), 0);
    expect_playable(loaded.module);
    // The song holds no play state: a player takes its start from the header.
    TestPlayer player = test_player(loaded.module);
    ASSERT_NE(player, nullptr);
    const Sequencer& sequencer = player->sequencer;
    // Speed comes from the header's default speed; tick, row and order position start at 0.
    EXPECT_EQ(sequencer.speed, 4);
    EXPECT_EQ(sequencer.tick, 0);
    EXPECT_EQ(sequencer.row, 0);
    EXPECT_EQ(sequencer.order_position, 0);
    EXPECT_EQ(sequencer.next_row, -1);
}

// The id field is the first 17 bytes; the loader stops once it sees the wrong text.
TEST(Loader, WrongIdTextFailsAfterReadingOnlyTheId) {
    XmSong song = xm_song_basic();
    song.id_text = "Extended module: ";
    EXPECT_EQ(memory_stream_load(xm_write(song)), nullptr);
    EXPECT_EQ(memory_stream_position(), 17);
    EXPECT_EQ(memory_stream_open_count(), 0);
}

TEST(Loader, ModuleFreeOfNullReturnsZero) {
    // Both release calls accept null and report 0; with a real module they report 1.
    EXPECT_EQ(module_release(nullptr), 0);
    EXPECT_EQ(module_free(nullptr, nullptr), 0);
    Module* module = memory_stream_load(xm_write(xm_song_basic()));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module_release(module), 1);
    module = memory_stream_load(xm_write(xm_song_basic()));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module_free(nullptr, module), 1);  // no player: only released
}

TEST(Loader, PatternsUsedCountsOnlyTheFirstSongLengthOrders) {
    XmSong song = xm_song_basic();
    // Only 0, 2 and 1 fall inside the song length of 3, so the highest pattern is 2 and
    // patterns_used is 2 + 1 = 3; counting the 9 would give 10.
    song.orders = {0, 2, 1, 9, 7};
    song.song_length_field = 3;
    song.patterns.resize(3, xm_pattern(64));
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->patterns_used, 3);
    // pattern_slots follows the three patterns stored in the file.
    EXPECT_EQ(loaded->pattern_slots, 3);
}

TEST(Loader, PatternsTheFileLacksGet64EmptyRows) {
    XmSong song = xm_song_basic(3);
    // Order 5 names a pattern the file lacks, so patterns_used = 5 + 1 = 6, and slots 2 to 5 are
    // made up by the loader.
    song.orders = {0, 5, 1};
    song.patterns = {xm_pattern(16), xm_pattern(8)};
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->patterns_used, 6);
    EXPECT_EQ(loaded->pattern_slots, 6);
    EXPECT_EQ(loaded->patterns[0].rows, 16);
    EXPECT_EQ(loaded->patterns[1].rows, 8);
    for (int i = 2; i < 6; ++i) {
        ASSERT_EQ(loaded->patterns[i].rows, 64);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(loaded->patterns[i].cells);
        // 64 rows times 3 channels times 5 bytes per cell, as the test counts them; every byte of
        // a made-up pattern must be zero.
        for (int b = 0; b < 64 * 3 * 5; ++b) ASSERT_EQ(bytes[b], 0) << "pattern " << i << " byte " << b;
    }
    expect_playable(loaded.module);
}

TEST(Loader, PatternsTheOrderTableDoesNotNameAreLoaded) {
    XmSong song = xm_song_basic(2);
    // Only pattern 0 is in the order table, so patterns_used is 1, yet all three stored patterns
    // must still be read and kept.
    song.orders = {0};
    song.patterns = {xm_pattern(4), xm_pattern(4), xm_pattern(6)};
    // Pattern 2, row 5, channel 1; with 2 channels the cell index is row * channels + channel = 5
    // * 2 + 1 = 11.
    xm_cell(song, 2, 5, 1) = {12, 3, 0x40, 0xF, 0x06};
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->patterns_used, 1);
    EXPECT_EQ(loaded->pattern_slots, 3);
    ASSERT_EQ(loaded->patterns[2].rows, 6);
    const Cell& cell = loaded->patterns[2].cells[5 * 2 + 1];
    EXPECT_EQ(cell.note, 12);
    EXPECT_EQ(cell.instrument, 3);
    EXPECT_EQ(cell.volume, 0x40);
    EXPECT_EQ(cell.effect, 0xF);
    EXPECT_EQ(cell.param, 0x06);
}

// Pattern 0 says it has no data; had the loader read anything for it, pattern
// 1's header and cells would come out shifted.
TEST(Loader, PackedSizeZeroReadsNoDataAndLeavesRowsEmpty) {
    XmSong song = xm_song_basic(2);
    song.orders = {0, 1};
    song.patterns = {xm_pattern(10), xm_pattern(3)};
    // This cell is written to the song but not to the file: the two lines after it make the header
    // claim size 0 and drop the data.
    xm_cell(song, 0, 0, 0) = {1, 1, 1, 1, 1};
    song.patterns[0].packed_size_field = 0;
    song.patterns[0].omit_data = true;
    xm_cell(song, 1, 2, 1) = {50, 2, 0, 0, 0};
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_EQ(loaded->patterns[0].rows, 10);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(loaded->patterns[0].cells);
    for (int b = 0; b < 10 * 2 * 5; ++b) ASSERT_EQ(bytes[b], 0);
    ASSERT_EQ(loaded->patterns[1].rows, 3);
    EXPECT_EQ(loaded->patterns[1].cells[2 * 2 + 1].note, 50);
    EXPECT_EQ(loaded->patterns[1].cells[2 * 2 + 1].instrument, 2);
    // The basic song's sample has length 8, as in the other tests; reading it correctly shows the
    // instrument block was found right after pattern 1.
    EXPECT_EQ(loaded->instruments[0].samples[0]->length, 8u);
}

// One channel, one row per case, each cell as raw bytes.
struct CellCase {
    // Raw packed bytes for one cell, handed to the loader unchanged.
    Bytes bytes;
    // The five fields the loader must produce from those bytes.
    Cell expected;
};

TEST(Loader, CellEncodingsAndByteMapping) {
    // A first byte with bit 7 set is a flag byte whose bits 0 to 4 select note, instrument,
    // volume, effect and param, in that order; any other first byte is the note, and four bytes
    // follow. Note 97 becomes 255, and an instrument above 128 becomes 0.
    const std::vector<CellCase> cases = {
        {{0x80}, {0, 0, 0, 0, 0}},                                  // flag byte, nothing follows
        {{0x00, 5, 6, 7, 8}, {0, 5, 6, 7, 8}},                      // first byte 0: note 0, four bytes follow
        {{0x31, 2, 3, 4, 5}, {0x31, 2, 3, 4, 5}},                   // plain cell
        {{0x9F, 10, 20, 30, 40, 50}, {10, 20, 30, 40, 50}},         // flag byte with every field
        {{0x81, 61}, {61, 0, 0, 0, 0}},                             // note only
        {{0x94, 7, 9}, {0, 0, 7, 0, 9}},                            // volume and param
        {{0xE8, 0x0E}, {0, 0, 0, 0x0E, 0}},                         // bits 5 and 6 ignored
        {{0x83, 97, 128}, {255, 128, 0, 0, 0}},                     // key off; instrument 128 kept
        {{0x83, 98, 129}, {98, 0, 0, 0, 0}},                        // note 98 kept; instrument 129 cleared
        {{0x83, 254, 255}, {254, 0, 0, 0, 0}},                      // note 254 kept; instrument 255 cleared
        {{0x60, 200, 1, 2, 3}, {0x60, 0, 1, 2, 3}},                 // plain cell, instrument byte above 128
        {{0x80 | 0x01, 96}, {96, 0, 0, 0, 0}},
        {{97, 1, 0, 0, 0}, {255, 1, 0, 0, 0}},                      // plain key off
    };
    XmSong song = xm_song_basic(1);
    // One row per case on a single channel, so the cell index equals the case index.
    song.patterns[0].rows = static_cast<std::uint16_t>(cases.size());
    Bytes data;
    for (const CellCase& c : cases) data.insert(data.end(), c.bytes.begin(), c.bytes.end());
    // raw_data replaces the writer's own cell encoding, so the loader sees exactly the bytes
    // above.
    song.patterns[0].raw_data = data;
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Cell& got = loaded->patterns[0].cells[i];
        const Cell& want = cases[i].expected;
        EXPECT_EQ(got.note, want.note) << "case " << i;
        EXPECT_EQ(got.instrument, want.instrument) << "case " << i;
        EXPECT_EQ(got.volume, want.volume) << "case " << i;
        EXPECT_EQ(got.effect, want.effect) << "case " << i;
        EXPECT_EQ(got.param, want.param) << "case " << i;
    }
    // The instrument after the pattern is found where the decoding ended.
    EXPECT_EQ(loaded->instruments[0].samples[0]->length, 8u);
}

TEST(Loader, WriterEncodingsDecodeAlike) {
    // The same cells are written in each of the writer's three encodings and must decode to
    // identical values.
    for (XmCellEncoding encoding : {XmCellEncoding::packed, XmCellEncoding::flag_always, XmCellEncoding::plain}) {
        XmSong song = xm_song_basic(3);
        xm_cell(song, 0, 0, 0) = {1, 2, 3, 4, 5};
        // XM_NOTE_KEY_OFF written by the writer is stored by the loader as note 255.
        xm_cell(song, 0, 7, 2) = {XM_NOTE_KEY_OFF, 0, 0x10, 0, 0};
        xm_cell(song, 0, 63, 1) = {0, 0, 0, 0x0D, 0};
        song.patterns[0].encoding = encoding;
        Loaded loaded(song);
        ASSERT_NE(loaded.module, nullptr);
        const Cell* cells = loaded->patterns[0].cells;
        EXPECT_EQ(cells[0].param, 5);
        EXPECT_EQ(cells[7 * 3 + 2].note, 255);
        EXPECT_EQ(cells[7 * 3 + 2].volume, 0x10);
        EXPECT_EQ(cells[63 * 3 + 1].effect, 0x0D);
        // Finding the sample after the pattern shows that each encoding consumed exactly its own
        // bytes.
        EXPECT_EQ(loaded->instruments[0].samples[0]->length, 8u);
    }
}

struct LoopCase {
    const char* name;
    std::uint8_t type;
    // Sizes and loop bounds as the file stores them, in bytes.
    std::uint32_t length_bytes, loop_start_bytes, loop_length_bytes;
    // The same three values as the loader must store them, counted in sample values.
    std::uint32_t length, loop_start, loop_length;
    // Expected loop mode after normalisation.
    std::uint8_t loop_mode;
};

TEST(Loader, SampleHeaderNormalisation) {
    // Bit 4 of the type means 16-bit, which halves byte counts with rounding down: 20 bytes give
    // 10 values, and loop bytes 5 and 7 give start 2, length 3. Loop bits 0 and 1 set together
    // give ping-pong. A loop length of 0 values turns the loop off, which stores start 0 and loop
    // length equal to the length.
    const LoopCase cases[] = {
        {"no loop", 0x00, 10, 2, 4, 10, 0, 10, LOOP_OFF},
        {"forward", 0x01, 10, 2, 4, 10, 2, 4, LOOP_FORWARD},
        {"ping-pong", 0x02, 10, 2, 4, 10, 2, 4, LOOP_PINGPONG},
        {"both loop bits", 0x03, 10, 2, 4, 10, 2, 4, LOOP_PINGPONG},
        {"loop length 0", 0x01, 10, 3, 0, 10, 0, 10, LOOP_OFF},
        {"16-bit forward", 0x11, 20, 4, 8, 10, 2, 4, LOOP_FORWARD},
        {"16-bit odd loop bytes", 0x12, 20, 5, 7, 10, 2, 3, LOOP_PINGPONG},
        {"16-bit 1-byte loop", 0x11, 20, 4, 1, 10, 0, 10, LOOP_OFF},
        {"16-bit odd length", 0x10, 21, 0, 0, 10, 0, 10, LOOP_OFF},
        {"other type bits ignored", 0xEC, 10, 2, 4, 10, 0, 10, LOOP_OFF},
    };
    for (const LoopCase& c : cases) {
        XmSample sample = xm_sample_8bit({});
        // The writer needs the width as well as the raw type byte so that it writes data of the
        // matching size.
        sample.sixteen_bit = (c.type & 0x10) != 0;
        sample.type_byte = c.type;
        sample.length_bytes = c.length_bytes;
        sample.loop_start_bytes = c.loop_start_bytes;
        sample.loop_length_bytes = c.loop_length_bytes;
        // These fields are copied as they stand; finetune and relative note keep their sign.
        sample.volume = 33;
        sample.finetune = -16;
        sample.panning = 200;
        sample.relative_note = -12;
        Loaded loaded(song_with_samples({sample}));
        ASSERT_NE(loaded.module, nullptr) << c.name;
        const Sample* s = loaded->instruments[0].samples[0];
        EXPECT_EQ(s->length, c.length) << c.name;
        EXPECT_EQ(s->loop_start, c.loop_start) << c.name;
        EXPECT_EQ(s->loop_length, c.loop_length) << c.name;
        EXPECT_EQ(s->loop_mode, c.loop_mode) << c.name;
        // Stored data is 16-bit for every sample, whatever the width in the file.
        EXPECT_EQ(s->bits, 16) << c.name;
        EXPECT_EQ(s->volume, 33) << c.name;
        EXPECT_EQ(s->finetune, -16) << c.name;
        EXPECT_EQ(s->panning, 200u) << c.name;
        EXPECT_EQ(s->relative_note, -12) << c.name;
    }
}

// The odd 16-bit sample leaves its last byte (9) in the stream; the next
// sample's data starts with it.
TEST(Loader, OddSixteenBitLengthLeavesTheLastByteForWhatFollows) {
    XmSample odd = xm_sample_16bit({});
    odd.length_bytes = 5;
    // Little-endian deltas: 0x03E8 is +1000, and 0xF830 is -2000, giving values 1000 and 1000 -
    // 2000 = -1000; the fifth byte is not part of either value.
    odd.raw_data = Bytes{0xE8, 0x03, 0x30, 0xF8, 9};  // deltas +1000, -2000
    XmSample next = xm_sample_8bit({});
    next.length_bytes = 3;
    next.raw_data = Bytes{5, 6, 7};
    Loaded loaded(song_with_samples({odd, next}));
    ASSERT_NE(loaded.module, nullptr);
    const Sample* first = loaded->instruments[0].samples[0];
    ASSERT_EQ(first->length, 2u);
    EXPECT_EQ(first->data[0], 1000);
    EXPECT_EQ(first->data[1], -1000);
    const Sample* second = loaded->instruments[0].samples[1];
    ASSERT_EQ(second->length, 3u);
    // The 8-bit deltas read are 9, 5 and 6, giving 9, 14 and 20 (each times 256); the 7 is the
    // byte left unread.
    EXPECT_EQ(second->data[0], 9 * 256);
    EXPECT_EQ(second->data[1], 14 * 256);
    EXPECT_EQ(second->data[2], 20 * 256);
}

TEST(Loader, DeltaDecodingWrapsAt8And16Bits) {
    XmSample byte_sample = xm_sample_8bit({});
    byte_sample.length_bytes = 5;
    // 8-bit sums wrap: 127 + 1 gives -128, -128 + 127 gives -1, -1 + (-127) gives -128, and -128 +
    // (-1) wraps to 127.
    byte_sample.raw_data = Bytes{0x7F, 0x01, 0x7F, 0x81, 0xFF};  // 127, -128, -1, -128, 127
    XmSample word_sample = xm_sample_16bit({});
    word_sample.length_bytes = 8;
    // 16-bit sums wrap the same way: 32767 + 1 gives -32768, then + (-1) gives 32767, then +
    // (-32768) gives -1.
    word_sample.raw_data = Bytes{0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80};  // 32767, -32768, 32767, -1
    Loaded loaded(song_with_samples({byte_sample, word_sample}));
    ASSERT_NE(loaded.module, nullptr);
    const std::int16_t* bytes_data = loaded->instruments[0].samples[0]->data;
    // 8-bit values are stored scaled by 256 into the 16-bit data.
    const std::int16_t expected_bytes[] = {127 * 256, -128 * 256, -1 * 256, -128 * 256, 127 * 256};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(bytes_data[k], expected_bytes[k]) << k;
    const std::int16_t* words = loaded->instruments[0].samples[1]->data;
    const std::int16_t expected_words[] = {32767, -32768, 32767, -1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(words[k], expected_words[k]) << k;
}

TEST(Loader, WriterDeltaCodingRoundTrips) {
    // The writer delta-encodes these values and the loader must recover them, including both ends
    // of each range.
    std::vector<std::int16_t> bytes_values = {0, 127, -128, -1, 100, -100, 5};
    std::vector<std::int16_t> word_values = {0, 32767, -32768, -1, 12345, -23456};
    Loaded loaded(song_with_samples({xm_sample_8bit(bytes_values), xm_sample_16bit(word_values)}));
    ASSERT_NE(loaded.module, nullptr);
    for (std::size_t k = 0; k < bytes_values.size(); ++k)
        EXPECT_EQ(loaded->instruments[0].samples[0]->data[k], bytes_values[k] * 256);
    for (std::size_t k = 0; k < word_values.size(); ++k)
        EXPECT_EQ(loaded->instruments[0].samples[1]->data[k], word_values[k]);
}

struct GuardCase {
    const char* name;
    bool sixteen_bit;
    std::uint8_t loop;
    std::uint32_t loop_start, loop_length;  // in values
    std::int32_t guard_source;              // index copied into the guard, -1: stays 0
};

// Sound values 1..10 (times 256 for 8-bit); the guard sits at loop start +
// loop length, and every other value after the sound is 0.
TEST(Loader, GuardValueAfterTheLoop) {
    // Expected guard: for a forward loop it is a copy of the loop-start value, and for ping-pong a
    // copy of the last value in the loop. For example, ping-pong 1,5 puts the guard at 6 holding
    // value index 5, and forward 3,7 puts it at 10 holding value index 3.
    const GuardCase cases[] = {
        {"no loop", false, XM_LOOP_NONE, 0, 0, -1},
        {"forward to the end", false, XM_LOOP_FORWARD, 3, 7, 3},
        {"forward inside", false, XM_LOOP_FORWARD, 2, 3, 2},
        {"ping-pong to the end", false, XM_LOOP_PINGPONG, 4, 6, 9},
        {"ping-pong inside", false, XM_LOOP_PINGPONG, 1, 5, 5},
        {"16-bit forward", true, XM_LOOP_FORWARD, 0, 10, 0},
        {"16-bit ping-pong inside", true, XM_LOOP_PINGPONG, 6, 2, 7},
    };
    for (const GuardCase& c : cases) {
        std::vector<std::int16_t> values;
        // 16-bit values are scaled by 1000 so they stay apart from the 8-bit scale of 256.
        for (int k = 1; k <= 10; ++k) values.push_back(static_cast<std::int16_t>(c.sixteen_bit ? k * 1000 : k));
        XmSample sample = c.sixteen_bit ? xm_sample_16bit(values, c.loop, c.loop_start, c.loop_length)
                                        : xm_sample_8bit(values, c.loop, c.loop_start, c.loop_length);
        Loaded loaded(song_with_samples({sample}));
        ASSERT_NE(loaded.module, nullptr) << c.name;
        const Sample* s = loaded->instruments[0].samples[0];
        ASSERT_EQ(s->length, 10u);
        const std::int32_t scale = c.sixteen_bit ? 1000 : 256;
        // With no loop, the guard position is just the first value after the sound and is expected
        // to stay 0.
        std::uint32_t guard = c.loop == XM_LOOP_NONE ? 10 : c.loop_start + c.loop_length;
        // Checks 8 values past the end of the sound; apart from the guard they must all be zero.
        for (std::uint32_t k = 0; k < 10 + 8; ++k) {
            std::int32_t expected = k < 10 ? static_cast<std::int32_t>(k + 1) * scale : 0;
            if (k == guard) expected = c.guard_source < 0 ? 0 : (c.guard_source + 1) * scale;
            EXPECT_EQ(s->data[k], expected) << c.name << " value " << k;
        }
    }
}

TEST(Loader, SixteenAndSeventeenSamples) {
    std::vector<XmSample> samples;
    // Sixteen one-value samples, each holding its own index, so a misplaced slot shows up as a
    // wrong value.
    for (int j = 0; j < 16; ++j) samples.push_back(xm_sample_8bit({static_cast<std::int16_t>(j)}));
    {
        Loaded loaded(song_with_samples(samples));
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_EQ(loaded->instruments[0].sample_count, 16);
        for (int j = 0; j < 16; ++j) {
            // Slots that hold real samples must not point to the shared dummy_sample used for
            // empty slots.
            ASSERT_NE(loaded->instruments[0].samples[j], &dummy_sample);
            EXPECT_EQ(loaded->instruments[0].samples[j]->data[0], j * 256);
        }
    }
    samples.push_back(xm_sample_8bit({1}));
    // A seventeenth sample makes the whole load fail, and the stream is closed even so.
    EXPECT_EQ(memory_stream_load(xm_write(song_with_samples(samples))), nullptr);
    EXPECT_EQ(memory_stream_open_count(), 0);
}

// The block of the sample-less instrument holds a full extended header with
// non-zero fields; none of it may be read, and the next instrument starts at
// block start + header size.
TEST(Loader, InstrumentWithoutSamples) {
    XmSong song = xm_song_basic(2);
    XmInstrument empty = xm_instrument({});
    empty.extended_header = true;
    // The loader must find the next instrument by using this header size, not by parsing the
    // fields set here.
    empty.header_size = 300;
    empty.note_map.fill(3);
    empty.fadeout = 500;
    empty.volume_envelope.point_count = 4;
    empty.volume_envelope.type = 1;
    empty.vibrato_depth = 9;
    song.instruments.insert(song.instruments.begin(), empty);
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    const Instrument& none = loaded->instruments[0];
    EXPECT_EQ(none.sample_count, 0);
    for (const Sample* slot : none.samples) EXPECT_EQ(slot, &dummy_sample);
    // Expected state: every byte zero, except that each sample slot points to dummy_sample.
    Instrument zero;
    std::memset(&zero, 0, sizeof zero);
    for (Sample*& slot : zero.samples) slot = &dummy_sample;
    // The byte-wise compare covers every field, so any stray value read from the ignored header
    // would fail it.
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof(Instrument)), 0);
    EXPECT_EQ(loaded->instruments[1].sample_count, 1);
    EXPECT_EQ(loaded->instruments[1].samples[0]->length, 8u);
    expect_playable(loaded.module);
}

TEST(Loader, InstrumentFieldsAndFadeOut) {
    // The stored fade-out is the file value doubled and wrapped to 16 bits: 40000 * 2 = 80000,
    // minus 65536 = 14464; 32768 * 2 wraps to 0.
    const std::pair<std::uint16_t, std::uint16_t> fadeouts[] = {{40000, 14464}, {1024, 2048}, {0, 0}, {32768, 0}};
    for (auto [file_value, stored] : fadeouts) {
        XmSong song = xm_song_basic();
        XmInstrument& instrument = song.instruments[0];
        instrument.fadeout = file_value;
        instrument.note_map[0] = 0;
        instrument.note_map[95] = 20;
        for (int p = 0; p < 12; ++p) {
            // Point p of the volume envelope is (10p, 64 - p), so point 11 is (110, 53); the
            // panning point p is (7p, p), so point 5 is (35, 5).
            instrument.volume_envelope.points[p] = {static_cast<std::uint16_t>(p * 10), static_cast<std::uint16_t>(64 - p)};
            instrument.panning_envelope.points[p] = {static_cast<std::uint16_t>(p * 7), static_cast<std::uint16_t>(p)};
        }
        instrument.volume_envelope.point_count = 12;
        instrument.volume_envelope.sustain = 2;
        instrument.volume_envelope.loop_start = 3;
        instrument.volume_envelope.loop_end = 11;
        instrument.volume_envelope.type = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
        instrument.panning_envelope.point_count = 1;  // fewer than 2: type cleared
        instrument.panning_envelope.type = ENV_ON;
        instrument.vibrato_type = 2;
        instrument.vibrato_sweep = 17;
        instrument.vibrato_depth = 8;
        instrument.vibrato_rate = 40;
        Loaded loaded(song);
        ASSERT_NE(loaded.module, nullptr);
        const Instrument& got = loaded->instruments[0];
        EXPECT_EQ(got.fadeout, stored) << file_value;
        EXPECT_EQ(got.note_sample_map[95], 20);
        EXPECT_EQ(got.volume_envelope[11].x, 110);
        EXPECT_EQ(got.volume_envelope[11].y, 53);
        // The entry after the last of the 12 points stays zero.
        EXPECT_EQ(got.volume_envelope[12].x, 0);
        EXPECT_EQ(got.panning_envelope[5].x, 35);
        EXPECT_EQ(got.panning_envelope[5].y, 5);
        EXPECT_EQ(got.volume_point_count, 12);
        EXPECT_EQ(got.volume_sustain, 2);
        EXPECT_EQ(got.volume_loop_start, 3);
        EXPECT_EQ(got.volume_loop_end, 11);
        EXPECT_EQ(got.volume_type, ENV_ON | ENV_SUSTAIN | ENV_LOOP);
        EXPECT_EQ(got.panning_point_count, 1);
        // The panning type is cleared because the panning envelope has only one point.
        EXPECT_EQ(got.panning_type, 0);
        EXPECT_EQ(got.vibrato_type, 2);
        EXPECT_EQ(got.vibrato_sweep, 17);
        EXPECT_EQ(got.vibrato_depth, 8);
        EXPECT_EQ(got.vibrato_rate, 40);
    }
}

// One record per call to the sample loader, holding the arguments the loader was given and whether
// the buffer was all zero beforehand.
struct LoaderCall {
    std::int32_t byte_count, bits, instrument, sample;
    bool buffer_was_zero;
};
// Shared by fake_sample_loader and the test below; the test clears it before loading.
std::vector<LoaderCall> loader_calls;

// Writes final values 10, 20, 30, ... (not deltas), 8- or 16-bit.
void fake_sample_loader(std::uint8_t* buffer, std::int32_t byte_count, std::int32_t bits, std::int32_t instrument,
                        std::int32_t sample) {
    // Number of values to fill; for example, 8 bytes at 16 bits gives 4.
    std::int32_t values = byte_count * 8 / bits;
    bool zero = true;
    // Scans as many bytes as the values would fill at 16 bits, plus 16 more, to confirm the loader
    // hands over a zeroed buffer.
    for (std::int32_t b = 0; b < values * 2 + 16; ++b) zero = zero && buffer[b] == 0;
    loader_calls.push_back({byte_count, bits, instrument, sample, zero});
    for (std::int32_t k = 0; k < values; ++k) {
        if (bits == 8) {
            // 8-bit values 10, 20, 30 should come out as 2560, 5120 and 7680 after the loader's
            // scaling by 256.
            buffer[k] = static_cast<std::uint8_t>(10 * (k + 1));
        } else {
            // 16-bit values are written little-endian as -1000, -2000 and so on.
            auto value = static_cast<std::int16_t>(-1000 * (k + 1));
            std::memcpy(buffer + 2 * k, &value, 2);
        }
    }
}

TEST(Loader, SampleLoaderSuppliesValuesAndTheDataIsSkipped) {
    loader_calls.clear();
    XmSong song = xm_song_basic(2);
    // Instrument 0 holds an 8-bit sample with a forward loop 1,2, an empty sample, and a 16-bit
    // sample with a ping-pong loop 0,3.
    song.instruments[0].samples = {xm_sample_8bit({1, 2, 3}, XM_LOOP_FORWARD, 1, 2), xm_sample_8bit({}),
                                   xm_sample_16bit({7, 7, 7, 7}, XM_LOOP_PINGPONG, 0, 3)};
    song.instruments.push_back(xm_instrument({xm_sample_8bit({4, 4})}));
    song.instruments[1].samples[0].volume = 17;
    XmSample odd = xm_sample_16bit({5, 5});
    // 5 bytes of 16-bit data; the loader is expected to pass only 4 of them to the callback.
    odd.length_bytes = 5;
    song.instruments.push_back(xm_instrument({odd}));
    Loaded loaded(song, fake_sample_loader);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->sample_loader, &fake_sample_loader);

    ASSERT_EQ(loader_calls.size(), 4u);  // the empty sample is passed over
    // Each entry is byte count, bits, instrument, sample and zero buffer; the odd sample arrives
    // as 4 bytes, and the empty sample at index 1 produces no call.
    const LoaderCall expected[] = {{3, 8, 0, 0, true}, {8, 16, 0, 2, true}, {2, 8, 1, 0, true}, {4, 16, 2, 0, true}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(loader_calls[c].byte_count, expected[c].byte_count) << c;
        EXPECT_EQ(loader_calls[c].bits, expected[c].bits) << c;
        EXPECT_EQ(loader_calls[c].instrument, expected[c].instrument) << c;
        EXPECT_EQ(loader_calls[c].sample, expected[c].sample) << c;
        EXPECT_TRUE(loader_calls[c].buffer_was_zero) << c;
    }
    const Sample* bytes = loaded->instruments[0].samples[0];
    EXPECT_EQ(bytes->data[0], 2560);
    EXPECT_EQ(bytes->data[1], 5120);
    EXPECT_EQ(bytes->data[2], 7680);  // no delta decoding
    // The loop starts at 1 with length 2, so the guard at index 3 copies data[1].
    EXPECT_EQ(bytes->data[3], 5120);  // guard: copy of loop start
    const Sample* words = loaded->instruments[0].samples[2];
    EXPECT_EQ(words->data[1], -2000);
    // Ping-pong over 0..2 puts the guard at index 3, which copies the last loop value, data[2] =
    // -3000.
    EXPECT_EQ(words->data[3], -3000);  // guard of the ping-pong loop 0..2
    // Had the data of instrument 0 not been skipped, instrument 1's header would be garbage.
    EXPECT_EQ(loaded->instruments[1].samples[0]->volume, 17);
    // The callback's second 8-bit value 20, scaled by 256, is 5120; the file's own deltas 4, 4
    // were not used.
    EXPECT_EQ(loaded->instruments[1].samples[0]->data[1], 5120);
    // The length comes from the 5-byte field rounded down to 2 values, just as when there is no
    // callback.
    EXPECT_EQ(loaded->instruments[2].samples[0]->length, 2u);
    expect_playable(loaded.module);
}

}  // namespace
