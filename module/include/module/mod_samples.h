// The sample part of the MOD loader: a sample header's numbers turned into
// the engine's sample record (the loop rules), and the 8-bit data read.
#pragma once

#include <cstdint>

#include "module/module.h"
#include "module/xm_reader.h"

// A sample header as the file holds it.
struct ModSampleHeader {
    std::uint32_t length_bytes;  // the length field's words x 2
    std::uint8_t finetune;       // the low nibble counts
    std::uint8_t volume;
    std::uint32_t repeat_start;  // in bytes (words x 2, or the file's number for 15-sample files)
    std::uint32_t repeat_bytes;  // the repeat length's words x 2
};

ModSampleHeader mod_sample_header(const std::uint8_t* bytes, bool soundtracker);

// Reads sample `index`, whose data the file holds from `data_position`
// (the caller moves on by header.length_bytes), into instrument `index`.
// 0 when memory ran out.
std::uint8_t mod_read_sample(Module* module, XmInput& input, std::int32_t index, const ModSampleHeader& header,
                             std::int64_t data_position, bool soundtracker);
