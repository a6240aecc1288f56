#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#include "platform/host.h"
#include "platform/platform.h"

namespace {
std::atomic<int> allocations_before_failure{-1};

// Blocks come from arenas: regions aligned to the size of a huge page and
// offered to the system for huge pages, handed out front to back. A song's
// load asks for a few hundred blocks (patterns, instruments, sample data);
// on some virtual machines each fresh 4 KiB page costs 5 to 10 us to fault
// in, which was most of a load's time, while a huge page costs about as much
// as ten small ones. An arena is given back when its last block is freed.
// Blocks too big to share an arena get a region of their own, made the same
// way.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;
constexpr std::size_t ARENA_BYTES = std::size_t{8} << 20;
constexpr std::size_t OWN_REGION_FROM_BYTES = std::size_t{2} << 20;
// Pages are made present ahead of the blocks by this much at a time: one
// call for many pages, without making a whole arena present for a small song.
constexpr std::size_t PRESENT_STEP_BYTES = std::size_t{256} << 10;
constexpr std::size_t HEADER_BYTES = 16;  // keeps the caller's block 16-byte aligned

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

// Every block starts with a header that says where it came from.
enum class Source : std::uint64_t { calloc_block, arena, own_region };
struct Header {
    Source source;
    std::uint64_t detail;  // the arena's address, or the own region's length
};
static_assert(sizeof(Header) == HEADER_BYTES);

struct Arena {
    std::size_t used;       // bytes handed out from the start, this record included
    std::size_t zero_from;  // nothing from here on has been handed out since the mapping
    std::size_t present;    // pages are present up to here
    std::size_t live;       // blocks not yet freed
};
constexpr std::size_t ARENA_RECORD_BYTES = (sizeof(Arena) + 15) & ~std::size_t{15};

std::mutex arena_lock;
Arena* current_arena = nullptr;

constexpr std::size_t round_up(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Asks for pages [from, to) of a region to be present now. Older systems
// lack the call; their pages then come one fault at a time.
void make_present(unsigned char* region, std::size_t from, std::size_t to) {
#if defined(MADV_POPULATE_WRITE)
    constexpr int populate_write = MADV_POPULATE_WRITE;
#else
    constexpr int populate_write = 23;
#endif
    if (to > from) (void)madvise(region + from, to - from, populate_write);
}

// A zero-filled region of `length` bytes (a multiple of the huge page)
// starting on a huge-page boundary, or null.
unsigned char* map_region(std::size_t length) {
    const std::size_t reserved = length + HUGE_PAGE_BYTES;
    void* memory = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    auto* start = static_cast<unsigned char*>(memory);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = start + (round_up(address, HUGE_PAGE_BYTES) - address);
    if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = reserved - static_cast<std::size_t>(aligned - start) - length;
    if (tail > 0) munmap(aligned + length, tail);
#if defined(MADV_HUGEPAGE)
    (void)madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return aligned;
}

void* own_region_block(std::size_t bytes) {
    if (bytes > SIZE_MAX - HEADER_BYTES - 2 * HUGE_PAGE_BYTES) return nullptr;
    const std::size_t length = round_up(bytes + HEADER_BYTES, HUGE_PAGE_BYTES);
    unsigned char* region = map_region(length);
    if (!region) return nullptr;
    make_present(region, 0, bytes + HEADER_BYTES);
    *reinterpret_cast<Header*>(region) = {Source::own_region, length};
    return region + HEADER_BYTES;
}

Arena* new_arena() {
    unsigned char* region = map_region(ARENA_BYTES);
    if (!region) return nullptr;
    auto* arena = reinterpret_cast<Arena*>(region);
    *arena = {ARENA_RECORD_BYTES, ARENA_RECORD_BYTES, 0, 0};
    return arena;
}

// Called with the lock held; `bytes` is below OWN_REGION_FROM_BYTES.
void* arena_block(std::size_t bytes) {
    const std::size_t need = round_up(bytes + HEADER_BYTES, 16);
    if (!current_arena || current_arena->used + need > ARENA_BYTES) {
        Arena* fresh = new_arena();
        if (!fresh) return nullptr;
        // The old arena goes back to the system with its last block.
        current_arena = fresh;
    }
    Arena& arena = *current_arena;
    auto* region = reinterpret_cast<unsigned char*>(&arena);
    const std::size_t start = arena.used;
    const std::size_t end = start + need;
    if (end > arena.present) {
        const std::size_t present = std::min(round_up(end, PRESENT_STEP_BYTES), ARENA_BYTES);
        make_present(region, arena.present, present);
        arena.present = present;
    }
    // Space handed out before and freed since is reused: it is cleared again.
    if (start < arena.zero_from) std::memset(region + start, 0, std::min(end, arena.zero_from) - start);
    arena.zero_from = std::max(arena.zero_from, end);
    arena.used = end;
    ++arena.live;
    *reinterpret_cast<Header*>(region + start) = {Source::arena, reinterpret_cast<std::uintptr_t>(&arena)};
    return region + start + HEADER_BYTES;
}

// Called with the lock held.
void arena_free(Arena* arena) {
    if (--arena->live > 0) return;
    if (arena == current_arena) {
        arena->used = ARENA_RECORD_BYTES;  // start over in the same pages
        return;
    }
    munmap(arena, ARENA_BYTES);
}

void* calloc_block(std::size_t bytes) {
    if (bytes > SIZE_MAX - HEADER_BYTES) return nullptr;
    void* memory = std::calloc(bytes + HEADER_BYTES, 1);
    if (memory == nullptr) return nullptr;
    *static_cast<Header*>(memory) = {Source::calloc_block, 0};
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
    if (ADDRESS_SANITIZER) return calloc_block(bytes);
    if (bytes >= OWN_REGION_FROM_BYTES) return own_region_block(bytes);
    const std::lock_guard<std::mutex> hold(arena_lock);
    return arena_block(bytes);
}

HLOCAL LocalFree(HLOCAL memory) {
    if (memory == nullptr) return nullptr;
    auto* header = reinterpret_cast<Header*>(static_cast<unsigned char*>(memory) - HEADER_BYTES);
    switch (header->source) {
    case Source::calloc_block:
        std::free(header);
        break;
    case Source::own_region:
        munmap(header, header->detail);
        break;
    case Source::arena: {
        const std::lock_guard<std::mutex> hold(arena_lock);
        arena_free(reinterpret_cast<Arena*>(static_cast<std::uintptr_t>(header->detail)));
        break;
    }
    }
    return nullptr;
}
