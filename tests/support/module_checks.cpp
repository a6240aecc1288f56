#include "tests/support/module_checks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void expect_envelope_safe(std::uint8_t point_count, std::uint8_t type, std::uint8_t sustain, std::uint8_t loop_start,
                          std::uint8_t loop_end) {
    EXPECT_LE(point_count, ENVELOPE_FILE_POINTS);
    if (point_count < 2) {
        EXPECT_EQ(type, 0);
    }
    if (type & ENV_SUSTAIN) {
        EXPECT_LT(sustain, point_count);
    }
    if (type & ENV_LOOP) {
        EXPECT_LT(loop_start, point_count);
        EXPECT_LT(loop_end, point_count);
    }
}

void expect_sample_safe(const Sample* sample) {
    if (sample->length == 0) {
        EXPECT_EQ(sample->data, nullptr);
        EXPECT_EQ(sample->loop_mode, LOOP_OFF);
        return;
    }
    ASSERT_NE(sample->data, nullptr);
    EXPECT_EQ(sample->bits, 16);
    EXPECT_TRUE(sample->loop_mode == LOOP_OFF || sample->loop_mode == LOOP_FORWARD ||
                sample->loop_mode == LOOP_PINGPONG);
    EXPECT_GT(sample->loop_length, 0u);
    std::uint64_t loop_end = std::uint64_t{sample->loop_start} + sample->loop_length;
    EXPECT_LE(loop_end, std::uint64_t{sample->length} + SAMPLE_GUARD_VALUES - 1);
    if (sample->loop_mode == LOOP_OFF) {
        EXPECT_EQ(sample->loop_start, 0u);
        EXPECT_EQ(sample->loop_length, sample->length);
    }
    // Read the whole buffer: sound and guard values.
    std::int64_t sum = 0;
    for (std::uint32_t k = 0; k < sample->length + SAMPLE_GUARD_VALUES; ++k) sum += sample->data[k];
    (void)sum;
}

}  // namespace

void expect_playable(const Module* module) {
    ASSERT_NE(module, nullptr);
    EXPECT_GE(module->song_length, 1);
    EXPECT_LE(module->song_length, ORDER_TABLE_SIZE);
    EXPECT_GE(module->channel_count, 1);
    EXPECT_LE(module->channel_count, 32);
    EXPECT_GE(module->pattern_slots, module->patterns_used);
    for (int k = 0; k < module->song_length; ++k) EXPECT_LT(module->order_table[k], module->pattern_slots);
    ASSERT_GE(module->restart_position, 0);
    ASSERT_LT(module->restart_position, ORDER_TABLE_SIZE);
    EXPECT_LT(module->order_table[module->restart_position], module->pattern_slots);

    ASSERT_NE(module->patterns, nullptr);
    for (int i = 0; i < module->pattern_slots; ++i) {
        const Pattern& pattern = module->patterns[i];
        ASSERT_NE(pattern.cells, nullptr) << "pattern " << i;
        EXPECT_GE(pattern.rows, 0);
        EXPECT_LE(pattern.rows, 256);
        int rows = pattern.rows > 0 ? pattern.rows : 1;
        unsigned sum = 0;
        for (int c = 0; c < rows * module->channel_count; ++c) sum += pattern.cells[c].note;
        (void)sum;
    }

    EXPECT_GE(module->instrument_count, 0);
    EXPECT_LE(module->instrument_count, 128);
    if (module->instrument_count > 0) {
        ASSERT_NE(module->instruments, nullptr);
    }
    for (int i = 0; i < module->instrument_count; ++i) {
        const Instrument& instrument = module->instruments[i];
        ASSERT_GE(instrument.sample_count, 0);
        ASSERT_LE(instrument.sample_count, MAX_SAMPLES_PER_INSTRUMENT);
        for (int j = 0; j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
            const Sample* sample = instrument.samples[j];
            if (j >= instrument.sample_count) {
                EXPECT_EQ(sample, &dummy_sample);
                continue;
            }
            ASSERT_NE(sample, nullptr);
            ASSERT_NE(sample, &dummy_sample);
            expect_sample_safe(sample);
        }
        expect_envelope_safe(instrument.volume_point_count, instrument.volume_type, instrument.volume_sustain,
                             instrument.volume_loop_start, instrument.volume_loop_end);
        expect_envelope_safe(instrument.panning_point_count, instrument.panning_type, instrument.panning_sustain,
                             instrument.panning_loop_start, instrument.panning_loop_end);
    }
}
