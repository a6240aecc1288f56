#include <cstdint>
#include <cstring>

#include "stream/stream.h"

void mem_clear(void* destination, std::int32_t count) {
    auto* bytes = static_cast<std::uint8_t*>(destination);
    for (std::int32_t i = 0; i < count; ++i) bytes[i] = 0;
}

void mem_copy(void* destination, const void* source, std::int32_t count) {
    if (count <= 0) return;
    auto* to = static_cast<std::uint8_t*>(destination);
    const auto* from = static_cast<const std::uint8_t*>(source);
    const auto to_address = reinterpret_cast<std::uintptr_t>(to);
    const auto from_address = reinterpret_cast<std::uintptr_t>(from);
    // Only a destination inside the source, above its start, sees bytes it
    // has just written (the lowest address is copied first); any other copy
    // gives what memmove gives, the memory file's reads among them.
    if (to_address <= from_address || to_address - from_address >= static_cast<std::uintptr_t>(count)) {
        std::memmove(to, from, static_cast<std::size_t>(count));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) to[i] = from[i];
}
