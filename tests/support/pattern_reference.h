// A second reading of a song file's patterns, one byte at a time through the
// stream layer's own reader (xm_read_u8), to hold the loader's fast pattern
// decoder against: the same cells, from the same bytes. For a song loaded for
// `compact` each pattern starts where the cells of the one before ended; for one
// loaded for `tracker` the reading follows FastTracker 2: a long header
// skipped, the cells from the packed size's bytes alone, the next pattern
// after them, the first 256 rows of a longer pattern, and 64 rows for a
// pattern with nothing in it. A MOD's patterns are read four bytes a cell,
// a StarTrekker FLT8 pattern as its two halves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"

// Empty when every pattern the file holds decoded to the same cells in
// `module` (loaded from `file`); else what differs first. Installs the memory
// stream over `file`.
std::string pattern_cells_differ(const std::vector<std::uint8_t>& file, const Module* module);
