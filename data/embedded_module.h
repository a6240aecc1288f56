// The song the program plays: a complete XM file, embedded at build time.
#pragma once

#include <cstdint>

extern const std::uint8_t embedded_module[];
extern const std::int32_t embedded_module_size;
