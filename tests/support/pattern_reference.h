// A second reading of a song file's patterns, one byte at a time through the
// stream layer's own reader (xm_read_u8), to hold the loader's fast pattern
// decoder against: the same cells, from the same bytes, each pattern starting
// where the cells of the one before ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"

// Empty when every pattern the file holds decoded to the same cells in
// `module` (loaded from `file`); else what differs first. Installs the memory
// stream over `file`.
std::string pattern_cells_differ(const std::vector<std::uint8_t>& file, const Module* module);
