#include "stream/stream.h"

void mem_clear(void* destination, std::int32_t count) {
    auto* bytes = static_cast<std::uint8_t*>(destination);
    for (std::int32_t i = 0; i < count; ++i) bytes[i] = 0;
}

void mem_copy(void* destination, const void* source, std::int32_t count) {
    auto* to = static_cast<std::uint8_t*>(destination);
    const auto* from = static_cast<const std::uint8_t*>(source);
    for (std::int32_t i = 0; i < count; ++i) to[i] = from[i];
}
