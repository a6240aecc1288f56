/*
 * Checks a loaded Module against the rules the sequencer and mixer rely on, and returns the text
 * of the first broken rule, or null when all hold. module_broken_rule checks song length, channels
 * and orders first, then patterns, then instruments with their samples and envelopes, and finally
 * the MOD shape rules for MOD files. The pattern and sample checks also read every cell note and
 * sample value into a volatile sink, so a buffer shorter than its counts claim gets read past its
 * end. module_loaded_bytes and fuzz_input_worth_keeping compare what a load produced with the size
 * of its input.
 */
#include "tests/support/module_rules.h"

#include <cstdint>

namespace {

// Sums kept where the optimizer cannot drop the reads behind them.
volatile std::int64_t values_read_sink;

const char* envelope_broken_rule(std::uint8_t point_count, std::uint8_t type, std::uint8_t sustain,
                                 std::uint8_t loop_start, std::uint8_t loop_end) {
    // An envelope with any type bit set needs at least 2 points. When its sustain or loop bit is
    // set, those indices must lie below the point count.
    if (point_count > ENVELOPE_FILE_POINTS) return "envelope: more points than a file holds";
    if (point_count < 2 && type != 0) return "envelope: switched on with fewer than 2 points";
    if ((type & ENV_SUSTAIN) && sustain >= point_count) return "envelope: sustain point outside the points";
    if ((type & ENV_LOOP) && (loop_start >= point_count || loop_end >= point_count))
        return "envelope: loop point outside the points";
    return nullptr;
}

const char* sample_broken_rule(const Sample* sample) {
    // An empty sample must have null data and no loop, and nothing else is checked for it.
    if (sample->length == 0) {
        if (sample->data != nullptr) return "sample: data without length";
        if (sample->loop_mode != LOOP_OFF) return "sample: empty sample with a loop";
        return nullptr;
    }
    if (sample->data == nullptr) return "sample: length without data";
    if (sample->bits != 16) return "sample: not converted to 16 bits";
    if (sample->loop_mode != LOOP_OFF && sample->loop_mode != LOOP_FORWARD && sample->loop_mode != LOOP_PINGPONG)
        return "sample: unknown loop mode";
    // Even with the loop off the loop length must be non-zero, because an unlooped sample keeps
    // start 0 and a loop length equal to its own length.
    if (sample->loop_length == 0) return "sample: loop of length 0";
    // Widening to 64 bits keeps start plus length from wrapping. The end may reach
    // SAMPLE_GUARD_VALUES - 1 values past the sound: with 100 values, an end of 100 +
    // SAMPLE_GUARD_VALUES - 1 passes and one more fails.
    const std::uint64_t loop_end = std::uint64_t{sample->loop_start} + sample->loop_length;
    if (loop_end > std::uint64_t{sample->length} + SAMPLE_GUARD_VALUES - 1) return "sample: loop ends past the data";
    if (sample->loop_mode == LOOP_OFF && (sample->loop_start != 0 || sample->loop_length != sample->length))
        return "sample: no loop, yet a loop other than the whole sample";
    // Read the whole buffer: sound and guard values.
    std::int64_t sum = 0;
    for (std::uint32_t k = 0; k < sample->length + SAMPLE_GUARD_VALUES; ++k) sum += sample->data[k];
    values_read_sink = sum;
    return nullptr;
}

const char* patterns_broken_rule(const Module* module) {
    if (module->patterns == nullptr) return "patterns: none";
    for (int i = 0; i < module->pattern_slots; ++i) {
        const Pattern& pattern = module->patterns[i];
        if (pattern.cells == nullptr) return "pattern: no cells";
        if (pattern.rows < 0 || pattern.rows > 256) return "pattern: rows outside 0..256";
        // A pattern of 0 rows still has one row of cells read.
        const int rows = pattern.rows > 0 ? pattern.rows : 1;
        std::int64_t sum = 0;
        for (int c = 0; c < rows * module->channel_count; ++c) sum += pattern.cells[c].note;
        values_read_sink = sum;
    }
    return nullptr;
}

const char* instruments_broken_rule(const Module* module) {
    if (module->instrument_count < 0 || module->instrument_count > 128) return "instruments: count outside 0..128";
    if (module->instrument_count > 0 && module->instruments == nullptr) return "instruments: count without records";
    for (int i = 0; i < module->instrument_count; ++i) {
        const Instrument& instrument = module->instruments[i];
        if (instrument.sample_count < 0 || instrument.sample_count > MAX_SAMPLES_PER_INSTRUMENT)
            return "instrument: sample count outside 0..16";
        for (int j = 0; j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
            const Sample* sample = instrument.samples[j];
            // Slots from sample_count up must point to dummy_sample. Slots below it need a real
            // sample, which sample_broken_rule then checks.
            if (j >= instrument.sample_count) {
                if (sample != &dummy_sample) return "instrument: unused sample slot not the stand-in";
                continue;
            }
            if (sample == nullptr) return "instrument: used sample slot empty";
            if (sample == &dummy_sample) return "instrument: used sample slot is the stand-in";
            if (const char* rule = sample_broken_rule(sample)) return rule;
        }
        // The volume and panning envelopes are checked by the same rules.
        if (const char* rule = envelope_broken_rule(instrument.volume_point_count, instrument.volume_type,
                                                    instrument.volume_sustain, instrument.volume_loop_start,
                                                    instrument.volume_loop_end))
            return rule;
        if (const char* rule = envelope_broken_rule(instrument.panning_point_count, instrument.panning_type,
                                                    instrument.panning_sustain, instrument.panning_loop_start,
                                                    instrument.panning_loop_end))
            return rule;
    }
    return nullptr;
}

// A MOD's records keep the shape module.h gives them, which the protracker
// replay relies on: one sample an instrument, ProTracker's notes, no
// volume column, no envelopes, forward loops ending the sound.
const char* mod_broken_rule(const Module* module) {
    // Besides 15 or 31 records, every pattern needs 64 rows and notes from 0 to 36; note 0 passes.
    if (module->instrument_count != 31 && module->instrument_count != 15) return "mod: not 31 or 15 samples";
    if (module->song_length > 128) return "mod: more than 128 orders";
    for (int i = 0; i < module->pattern_slots; ++i) {
        const Pattern& pattern = module->patterns[i];
        if (pattern.rows != 64) return "mod: a pattern not of 64 rows";
        for (int c = 0; c < 64 * module->channel_count; ++c) {
            const Cell& cell = pattern.cells[c];
            if (cell.note > 36) return "mod: a note outside 1..36";
            if (cell.instrument > 31) return "mod: a sample number past 31";
            if (cell.volume != 0) return "mod: a volume-column byte";
            if (cell.effect > 15) return "mod: an effect past F";
        }
    }
    for (int i = 0; i < module->instrument_count; ++i) {
        const Instrument& instrument = module->instruments[i];
        if (instrument.sample_count > 1) return "mod: an instrument of more than one sample";
        for (std::uint8_t slot : instrument.note_sample_map)
            if (slot != 0) return "mod: a note map naming another sample";
        if (instrument.volume_type != 0 || instrument.panning_type != 0) return "mod: an envelope";
        // An instrument with no sample skips the sample checks.
        if (instrument.sample_count == 0) continue;
        const Sample& sample = *instrument.samples[0];
        if (sample.loop_mode == LOOP_PINGPONG) return "mod: a ping-pong loop";
        // A forward loop must end exactly at the end of the sound: a length of 100 with start 60
        // needs a loop length of 40.
        if (sample.loop_mode == LOOP_FORWARD && sample.loop_start + sample.loop_length != sample.length)
            return "mod: a loop that does not end the sound";
        if (sample.volume > 64) return "mod: a volume past 64";
        // The finetune must be a multiple of 16: -16, 0 and 16 pass, and 8 fails.
        if (sample.finetune % 16 != 0) return "mod: a finetune between MOD steps";
    }
    return nullptr;
}

}  // namespace

const char* module_broken_rule(const Module* module) {
    if (module == nullptr) return "module: none";
    if (module->song_length < 1 || module->song_length > ORDER_TABLE_SIZE) return "song length outside 1..256";
    if (module->channel_count < 1 || module->channel_count > 32) return "channel count outside 1..32";
    if (module->pattern_slots < module->patterns_used) return "fewer pattern slots than patterns used";
    // Every order within the song length must name an existing pattern slot.
    for (int k = 0; k < module->song_length; ++k)
        if (module->order_table[k] >= module->pattern_slots) return "order names a pattern past the slots";
    // The restart position only has to lie within the order table, not within the song length, but
    // the order it points to must still name a slot.
    if (module->restart_position < 0 || module->restart_position >= ORDER_TABLE_SIZE)
        return "restart position outside the order table";
    if (module->order_table[module->restart_position] >= module->pattern_slots)
        return "restart order names a pattern past the slots";
    if (const char* rule = patterns_broken_rule(module)) return rule;
    if (const char* rule = instruments_broken_rule(module)) return rule;
    // The MOD rules run only for SongFormat::mod, after all the general ones pass.
    return module->format == SongFormat::mod ? mod_broken_rule(module) : nullptr;
}

// Counts the cell memory of every pattern slot plus two bytes for each sample value, leaving out
// guard values. One 64-row, 4-channel pattern and a 1000-value sample give 256 * sizeof(Cell) +
// 2000 bytes.
std::uint64_t module_loaded_bytes(const Module* module) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < module->pattern_slots; ++i)
        bytes += std::uint64_t(module->patterns[i].rows) * std::uint64_t(module->channel_count) * sizeof(Cell);
    for (int i = 0; i < module->instrument_count; ++i)
        for (int j = 0; j < module->instruments[i].sample_count; ++j)
            bytes += std::uint64_t{module->instruments[i].samples[j]->length} * sizeof(std::int16_t);
    return bytes;
}

bool fuzz_input_worth_keeping(std::uint64_t input_size, std::uint64_t module_bytes) {
    // Real songs stay well inside: cells unpack to a few times their packed
    // size, and 8-bit samples to twice theirs.
    constexpr std::uint64_t EXPANSION = 8;
    constexpr std::uint64_t SLACK = 256 * 1024;
    // A 1000-byte input may load into at most 1000 * 8 + 262144 = 270144 bytes, and anything
    // larger returns false.
    return module_bytes <= input_size * EXPANSION + SLACK;
}
