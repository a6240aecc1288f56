// Every argument the replay passes to math_sin and math_pow (as the power
// y * log2 2.0 = y), sorted and without repeats: what the list of glibc's
// roundings covers and what the test checks one by one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sequencer/channel.h"

inline std::vector<double> sorted_unique(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

inline std::vector<double> replay_sine_arguments() {
    std::vector<double> arguments;
    for (std::int32_t position = -32; position <= 31; ++position) arguments.push_back(vibrato_sine_argument(position));
    for (std::int32_t phase = 0; phase <= 255; ++phase) arguments.push_back(auto_vibrato_sine_argument(phase));
    return sorted_unique(arguments);
}

// Linear frequencies and Amiga periods: steps / 768.0; arpeggios in the
// Amiga table: -semitones / 12.0 for semitones 0..15.
inline std::vector<double> replay_power_arguments() {
    std::vector<double> arguments;
    for (std::int32_t steps = POWER_STEPS_LOWEST; steps <= POWER_STEPS_HIGHEST; ++steps)
        arguments.push_back(steps / 768.0);
    for (std::uint8_t semitones = 0; semitones <= 15; ++semitones) arguments.push_back(-semitones / 12.0);
    return sorted_unique(arguments);
}
