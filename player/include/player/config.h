// Compiled-in configuration, never changed while running.
#pragma once

#include <cstdint>

inline constexpr std::int32_t mix_rate = 44100;   // output frames per second
inline constexpr std::int32_t buffer_ms = 1000;   // half the ring's length, in ms
