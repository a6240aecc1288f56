// Track numbers as the command line takes them (--mute, --solo): numbers 1
// to 32 and ranges, separated by commas, e.g. "3,5-8".
#pragma once

#include <cstdint>

inline constexpr int track_list_highest = 32;

// Bit t of `tracks` for track t + 1 of each number and range listed. False,
// leaving `tracks` alone, for anything else: an empty item, a number outside
// 1 to 32, a range that runs backwards, a sign, a space.
bool track_list_parse(const char* text, std::uint32_t& tracks);
