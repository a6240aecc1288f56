// Bits that differ from run to run, for a shuffle without a seed: the clock
// and the process number, with the system's own calls (gettimeofday and
// getpid here; GetSystemTimeAsFileTime, QueryPerformanceCounter and
// GetCurrentProcessId on Windows), so that the C++ runtime's clocks and the
// threads library they bring stay out of the programs.
#pragma once

#include <cstdint>

// Not random: to be mixed before use.
std::uint64_t clock_seed_bits();
