#include <atomic>
#include <cstdlib>

#include "platform/host.h"
#include "platform/platform.h"

namespace {
std::atomic<int> allocations_before_failure{-1};
}

void heap_fail_after(int count) { allocations_before_failure = count; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    int left = allocations_before_failure.load();
    if (left == 0) return nullptr;
    if (left > 0) allocations_before_failure = left - 1;
    // calloc zero-fills; LMEM_FIXED callers get zeroed memory as well, which is harmless.
    (void)flags;
    return std::calloc(bytes ? bytes : 1, 1);
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
