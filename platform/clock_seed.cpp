#include "platform/clock_seed.h"

#include <sys/time.h>
#include <unistd.h>

std::uint64_t clock_seed_bits() {
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::uint64_t microseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
    return microseconds ^ static_cast<std::uint64_t>(getpid()) << 44;
}
