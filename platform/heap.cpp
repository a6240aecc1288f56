#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

#include "platform/host.h"
#include "platform/platform.h"

namespace {
std::atomic<int> allocations_before_failure{-1};

// Blocks from this size on (the song's sample data, mostly) come straight
// from the system with their pages made present in one call: touching them
// one page at a time costs a fault each, which is most of a load's time on
// some virtual machines. Every block starts with a header that says how it
// was made.
constexpr SIZE_T MAPPED_FROM_BYTES = SIZE_T{64} << 10;
constexpr std::size_t HEADER_BYTES = 16;  // keeps the caller's block 16-byte aligned
constexpr std::uint64_t FROM_CALLOC = 0;
// Under the address sanitizer every block comes from calloc, so that it is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

struct Header {
    std::uint64_t mapped_bytes;  // FROM_CALLOC, or the length of the mapping
    std::uint64_t unused;
};
static_assert(sizeof(Header) == HEADER_BYTES);

void* mapped_block(SIZE_T bytes) {
    if (bytes > SIZE_MAX - HEADER_BYTES) return nullptr;
    const std::size_t length = bytes + HEADER_BYTES;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
#endif
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    static_cast<Header*>(memory)->mapped_bytes = length;
    return static_cast<unsigned char*>(memory) + HEADER_BYTES;
}
}  // namespace

void heap_fail_after(int count) { allocations_before_failure = count; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    int left = allocations_before_failure.load();
    if (left == 0) return nullptr;
    if (left > 0) allocations_before_failure = left - 1;
    // Every block is zero-filled; LMEM_FIXED callers get zeroed memory as well, which is harmless.
    (void)flags;
    if (bytes >= MAPPED_FROM_BYTES && !ADDRESS_SANITIZER) return mapped_block(bytes);
    if (bytes > SIZE_MAX - HEADER_BYTES) return nullptr;
    void* memory = std::calloc(bytes + HEADER_BYTES, 1);
    if (memory == nullptr) return nullptr;
    static_cast<Header*>(memory)->mapped_bytes = FROM_CALLOC;
    return static_cast<unsigned char*>(memory) + HEADER_BYTES;
}

HLOCAL LocalFree(HLOCAL memory) {
    if (memory == nullptr) return nullptr;
    auto* header = reinterpret_cast<Header*>(static_cast<unsigned char*>(memory) - HEADER_BYTES);
    if (header->mapped_bytes == FROM_CALLOC)
        std::free(header);
    else
        munmap(header, header->mapped_bytes);
    return nullptr;
}
