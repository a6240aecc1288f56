// The instrument part of the XM loader: one instrument block with its sample
// headers and sample data.
#pragma once

#include <cstdint>

#include "module/module.h"
#include "module/xm_reader.h"

// The bytes every instrument header holds: its size, name, type and sample count.
constexpr std::int32_t INSTRUMENT_LEAST_BYTES = 29;

// Reads instrument `index` starting at the stream's position into
// module->instruments[index]. Returns 0 when the load must fail (more than 16
// samples, memory refused).
std::uint8_t xm_read_instrument(Module* module, std::int32_t index, XmInput& input);
