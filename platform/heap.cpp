#include <atomic>
#include <cstdlib>

#include "platform/host.h"
#include "platform/platform.h"

// Every block comes from calloc: zero-filled, as LMEM_ZEROINIT promises, and
// seen by the address sanitizer like any other. (Arenas of huge pages made a
// large song's load about 5 % faster on this kind of machine: not worth a
// second allocator that the sanitizer builds never check.)
namespace {
std::atomic<int> allocations_before_failure{-1};
}  // namespace

void heap_fail_after(int count) { allocations_before_failure = count; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    int left = allocations_before_failure.load();
    if (left == 0) return nullptr;
    if (left > 0) allocations_before_failure = left - 1;
    // LMEM_FIXED callers get zeroed memory as well, which is harmless.
    (void)flags;
    return std::calloc(bytes > 0 ? bytes : 1, 1);
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
