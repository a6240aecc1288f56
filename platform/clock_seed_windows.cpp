#include "platform/clock_seed.h"
#include "platform/platform.h"

std::uint64_t clock_seed_bits() {
    FILETIME wall{};
    GetSystemTimeAsFileTime(&wall);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::uint64_t wall_ticks = std::uint64_t{wall.dwHighDateTime} << 32 | wall.dwLowDateTime;
    return wall_ticks ^ static_cast<std::uint64_t>(counter.QuadPart) << 20 ^
           std::uint64_t{GetCurrentProcessId()} << 44;
}
