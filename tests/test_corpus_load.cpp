// Every real song of the corpus loads, and what the module holds matches
// what this test reads off the file's bytes by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "module/module.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;


// The file's own sample header: byte counts and the type byte.
struct FileSample {
    // Byte counts as stored in the file; for 16-bit samples each value takes two bytes.
    std::uint32_t length_bytes, loop_start_bytes, loop_length_bytes;
    std::uint8_t type;
    // Offset of this sample's data, found by adding up the lengths of the samples before it.
    std::size_t data_at;
};

void check_song(const std::string& path) {
    SCOPED_TRACE(path);
    const Bytes file = read_file_bytes(path.c_str());
    // 336 bytes is the header up to the end of the 256-entry order table at offset 80.
    ASSERT_GT(file.size(), 336u);
    Module* module = memory_stream_load(file);
    ASSERT_NE(module, nullptr);
    expect_playable(module);
    // The loader reads the file to its last byte.
    EXPECT_EQ(memory_stream_position(), static_cast<std::int32_t>(file.size()));

    // The header length is counted from offset 60, so the first pattern starts at 60 +
    // header_size.
    const std::uint32_t header_size = u32_at(file, 60);
    const std::uint32_t song_length = u16_at(file, 64);
    const std::uint32_t pattern_count = u16_at(file, 70);
    const std::uint32_t instrument_count = u16_at(file, 72);
    EXPECT_EQ(module->song_length, static_cast<std::int16_t>(song_length));
    EXPECT_EQ(module->restart_position, static_cast<std::int16_t>(u16_at(file, 66)));
    EXPECT_EQ(module->channel_count, static_cast<std::int16_t>(u16_at(file, 68)));
    EXPECT_EQ(module->instrument_count, static_cast<std::int16_t>(instrument_count));
    EXPECT_EQ(module->flags, u16_at(file, 74));
    EXPECT_EQ(module->default_speed, static_cast<std::int16_t>(u16_at(file, 76)));
    EXPECT_EQ(module->default_bpm, static_cast<std::int16_t>(u16_at(file, 78)));
    // All 256 order entries are compared, not just the first song_length.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(module->order_table[k], file[80 + k]) << "order " << k;
    std::int32_t highest = -1;
    // The highest pattern the played orders name; it stays -1 when song_length is 0, giving
    // patterns_used 0.
    for (std::uint32_t k = 0; k < song_length; ++k) highest = std::max<std::int32_t>(highest, file[80 + k]);
    EXPECT_EQ(module->patterns_used, highest + 1);
    // Example: 10 stored patterns and an order naming pattern 12 give 13 slots.
    EXPECT_EQ(module->pattern_slots, std::max<std::int32_t>(static_cast<std::int32_t>(pattern_count), highest + 1));

    // Patterns, stepping by each header's own length and packed size.
    std::size_t at = 60 + header_size;
    for (std::uint32_t i = 0; i < pattern_count; ++i) {
        EXPECT_EQ(module->patterns[i].rows, static_cast<std::int32_t>(u16_at(file, at + 5))) << "pattern " << i;
        // The pattern header's length is at +0 and its packed size at +7; the next header follows
        // both, e.g. 9 + 200 bytes on.
        at += u32_at(file, at) + u16_at(file, at + 7);
    }
    // Slots beyond the stored patterns are expected to hold 64 rows.
    for (std::int32_t i = static_cast<std::int32_t>(pattern_count); i < module->pattern_slots; ++i)
        EXPECT_EQ(module->patterns[i].rows, 64);

    for (std::uint32_t i = 0; i < instrument_count; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i));
        const Instrument& instrument = module->instruments[i];
        // Instruments follow the last pattern; the sample count is at +27.
        const std::uint32_t samples = u16_at(file, at + 27);
        ASSERT_EQ(instrument.sample_count, static_cast<std::int32_t>(samples));
        if (samples > 0) {
            EXPECT_EQ(instrument.note_sample_map[48], file[at + 33 + 48]);
            // Envelope points start at +129 as x,y pairs of u16, so point 1's y is at +129 + 6.
            EXPECT_EQ(instrument.volume_envelope[1].y, u16_at(file, at + 129 + 6));
            // The loader stores the file's fadeout doubled, truncated to 16 bits.
            EXPECT_EQ(instrument.fadeout, static_cast<std::uint16_t>(u16_at(file, at + 239) * 2));
        }
        // The instrument header's own length, its first u32, leads to its 40-byte sample headers.
        std::size_t header_at = at + u32_at(file, at);
        std::vector<FileSample> file_samples;
        // Sample data follows all the headers, each sample's bytes in header order.
        std::size_t data_at = header_at + 40 * samples;
        for (std::uint32_t j = 0; j < samples; ++j) {
            std::size_t h = header_at + 40 * j;
            FileSample s{u32_at(file, h), u32_at(file, h + 4), u32_at(file, h + 8), file[h + 14], data_at};
            data_at += s.length_bytes;
            file_samples.push_back(s);
        }
        for (std::uint32_t j = 0; j < samples; ++j) {
            const FileSample& f = file_samples[j];
            const Sample* sample = instrument.samples[j];
            const bool sixteen = (f.type & 0x10) != 0;
            const std::uint32_t values = sixteen ? f.length_bytes / 2 : f.length_bytes;
            ASSERT_EQ(sample->length, values) << "sample " << j;
            // Loop type is in the low two bits; a loop shorter than one value counts as no loop.
            if ((f.type & 3) != 0 && f.loop_length_bytes >= (sixteen ? 2u : 1u)) {
                EXPECT_EQ(sample->loop_start, sixteen ? f.loop_start_bytes / 2 : f.loop_start_bytes);
                EXPECT_EQ(sample->loop_mode, (f.type & 2) ? LOOP_PINGPONG : LOOP_FORWARD);
            } else {
                EXPECT_EQ(sample->loop_mode, LOOP_OFF);
            }
            // Delta decoding, done here on the file's bytes.
            std::int32_t running = 0;
            for (std::uint32_t k = 0; k < values; ++k) {
                std::int32_t expected;
                if (sixteen) {
                    // Each stored value is a delta from the previous, wrapping at the sample's
                    // width; e.g. 8-bit bytes 0x10, 0xF0 give 16 then 0, expected as 4096 and 0.
                    running = static_cast<std::int16_t>(running + static_cast<std::int16_t>(u16_at(file, f.data_at + 2 * k)));
                    expected = running;
                } else {
                    running = static_cast<std::int8_t>(running + static_cast<std::int8_t>(file[f.data_at + k]));
                    expected = running * 256;
                }
                // For a looping sample the value right after the loop end is not compared.
                if (k == sample->loop_start + sample->loop_length && sample->loop_mode != LOOP_OFF) continue;
                ASSERT_EQ(sample->data[k], expected) << "sample " << j << " value " << k;
            }
        }
        // The next instrument starts after this one's sample data.
        at = data_at;
    }
    // Stepping through every header and sample must land exactly on the end of the file.
    EXPECT_EQ(at, file.size());
    module_release(module);
}

TEST(CorpusLoad, EverySongLoadsAsItsBytesSay) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    for (const std::string& path : songs) check_song(path);
}

}  // namespace
