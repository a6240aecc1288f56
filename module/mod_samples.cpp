#include "module/mod_samples.h"

#include <cstdint>

#include "module/mod_format.h"
#include "platform/platform.h"

namespace {

// The longest loop end a sample may be stretched to: ProTracker's longest
// sample (a length field of 65535 words), as pt2-clone allows.
constexpr std::uint32_t LONGEST_SAMPLE_BYTES = 0xFFFF * MOD_BYTES_PER_WORD;
constexpr std::uint32_t SHORTEST_LOOP_BYTES = 2 * MOD_BYTES_PER_WORD;  // a repeat of 1 word is no loop
constexpr std::uint8_t HIGHEST_VOLUME = 64;
constexpr std::int32_t FINETUNE_UNIT = 16;  // a MOD finetune step in XM finetune units
// ProTracker goes on playing a finished sample's first word over and over;
// pt2-clone zeroes it in samples without a loop, so that it is silence.
constexpr std::uint32_t SILENT_START_VALUES = 2;

struct SoundPlan {
    std::uint32_t skip;         // file bytes before the sound (15-sample loops)
    std::uint32_t from_file;    // file bytes the sound takes
    std::uint32_t length;       // values of sound: from_file, then silence
    std::uint32_t loop_start;
    std::uint32_t loop_length;
    bool loop;
};

// The loop rules, as ProTracker clones read broken files (pt2-clone's
// loader, OpenMPT's Load_mod.cpp):
// - a repeat of 1 word or less is no loop;
// - a 31-sample loop past the data whose start, halved, fits is a
//   Soundtracker loop start in bytes that a converter left as it was:
//   it is halved;
// - a 15-sample file's loop start is in bytes, and the sound starts there
//   (the bytes before it are never heard);
// - a loop that still ends past the data keeps its place, the sample
//   stretched to its end with silence (pt2-clone), unless it would end past
//   ProTracker's longest sample (then no loop), or the silence is more than
//   the loader's budget for bytes a file does not hold (then the loop ends
//   with the data, as OpenMPT clips it);
// - a loop ends the sound: ProTracker plays the start to the loop end, then
//   the loop, and never the data after it.
SoundPlan plan_sound(const ModSampleHeader& header, std::uint32_t length, bool soundtracker, XmInput& input) {
    SoundPlan plan{0, length, length, 0, length, false};
    std::uint32_t start = header.repeat_start;
    std::uint32_t loop_bytes = header.repeat_bytes;
    if (length == 0 || loop_bytes < SHORTEST_LOOP_BYTES) return plan;
    if (soundtracker) {
        if (start >= length) return plan;
        plan.skip = start;
        length -= start;
        start = 0;
    } else if (std::uint64_t{start} + loop_bytes > length && start / 2 + loop_bytes <= length) {
        start /= 2;
    }
    std::uint64_t loop_end = std::uint64_t{start} + loop_bytes;
    if (loop_end > LONGEST_SAMPLE_BYTES) return plan;
    if (loop_end > length) {
        const std::uint64_t silence = loop_end - length;
        if (std::int64_t(silence) <= input.missing_sample_bytes_left) {
            input.missing_sample_bytes_left -= std::int64_t(silence);
        } else {
            if (std::uint64_t{start} + SHORTEST_LOOP_BYTES > length) return plan;
            loop_end = length;
        }
    }
    plan.loop = true;
    plan.loop_start = start;
    plan.loop_length = static_cast<std::uint32_t>(loop_end) - start;
    plan.length = static_cast<std::uint32_t>(loop_end);
    plan.from_file = plan.length < length ? plan.length : length;
    return plan;
}

// The file's bytes (or the sample loader's) widened to 16 bits in place:
// read into the buffer's upper half, then widened from the first value up.
void read_values(Module* module, XmInput& input, Sample* sample, std::uint32_t count, std::int32_t index) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(sample->data);
    std::uint8_t* file_bytes = bytes + sample->length;
    if (module->sample_loader) {
        module->sample_loader(file_bytes, static_cast<std::int32_t>(count), 8, index, 0);
    } else {
        xm_read(input, file_bytes, static_cast<std::int32_t>(count));
    }
    for (std::uint32_t k = 0; k < count; ++k)
        sample->data[k] = static_cast<std::int16_t>(static_cast<std::int8_t>(file_bytes[k]) * 256);
    for (std::uint32_t k = count; k < sample->length; ++k) sample->data[k] = 0;
}

}  // namespace

ModSampleHeader mod_sample_header(const std::uint8_t* bytes, bool soundtracker) {
    ModSampleHeader header{};
    header.length_bytes = ((std::uint32_t{bytes[22]} << 8) | bytes[23]) * MOD_BYTES_PER_WORD;
    header.finetune = bytes[24];
    header.volume = bytes[25];
    const std::uint32_t start = (std::uint32_t{bytes[26]} << 8) | bytes[27];
    header.repeat_start = soundtracker ? start : start * MOD_BYTES_PER_WORD;
    header.repeat_bytes = ((std::uint32_t{bytes[28]} << 8) | bytes[29]) * MOD_BYTES_PER_WORD;
    return header;
}

std::uint8_t mod_read_sample(Module* module, XmInput& input, std::int32_t index, const ModSampleHeader& header,
                             std::int64_t data_position, bool soundtracker) {
    Instrument* instrument = &module->instruments[index];
    for (Sample*& slot : instrument->samples) slot = &dummy_sample;
    xm_reading(input, FilePart::sample, index);
    xm_needs_up_to(input, data_position + header.length_bytes);

    // A cut-off file keeps the length it declares, the missing bytes
    // silence, within the budget every loader shares (xm_reader.h).
    std::uint32_t length = header.length_bytes;
    const std::int64_t bytes_left = data_position < input.size ? std::int64_t{input.size} - data_position : 0;
    if (std::int64_t{length} > bytes_left) {
        std::int64_t missing = std::int64_t{length} - bytes_left;
        if (missing > input.missing_sample_bytes_left) {
            missing = input.missing_sample_bytes_left;
            length = static_cast<std::uint32_t>(bytes_left + missing);
        }
        input.missing_sample_bytes_left -= missing;
    }
    const SoundPlan plan = plan_sound(header, length, soundtracker, input);
    if (plan.length == 0) return 1;

    auto* sample = static_cast<Sample*>(xm_allocate(input, sizeof(Sample)));
    if (!sample) return 0;
    instrument->samples[0] = sample;
    instrument->sample_count = 1;
    sample->length = plan.length;
    sample->loop_mode = plan.loop ? LOOP_FORWARD : LOOP_OFF;
    sample->loop_start = plan.loop_start;
    sample->loop_length = plan.loop_length;
    sample->volume = header.volume < HIGHEST_VOLUME ? header.volume : HIGHEST_VOLUME;
    const std::int32_t nibble = header.finetune & 0x0F;
    sample->finetune = static_cast<std::int8_t>(((nibble ^ 8) - 8) * FINETUNE_UNIT);
    sample->panning = 128;
    sample->bits = 16;
    // The sound and the guard values after it (zeros, as the mixer reads
    // them past a sample without loop).
    sample->data = static_cast<std::int16_t*>(
        xm_allocate(input, std::uint64_t{plan.length} * 2 + SAMPLE_GUARD_VALUES * sizeof(std::int16_t)));
    if (!sample->data) return 0;
    xm_seek_to(input, data_position + plan.skip);
    read_values(module, input, sample, plan.from_file, index);
    if (plan.loop) {
        // The value after the loop is the one the mixer goes on to, so
        // interpolation needs no test at the loop end (as the XM loader's).
        sample->data[plan.loop_start + plan.loop_length] = sample->data[plan.loop_start];
    } else {
        for (std::uint32_t k = 0; k < SILENT_START_VALUES && k < plan.length; ++k) sample->data[k] = 0;
    }
    return 1;
}
