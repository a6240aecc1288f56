#include "stream/stream.h"

std::int32_t memfile_size = 0;
std::int32_t memfile_position = 0;
const std::uint8_t* memfile_base = nullptr;

void memfile_use(const std::uint8_t* bytes, std::int32_t size) {
    // An empty song still gets a base, so that opening it succeeds and the
    // loader, not the stream, is the one to refuse it.
    static const std::uint8_t no_bytes = 0;
    memfile_base = bytes && size > 0 ? bytes : &no_bytes;
    memfile_size = size > 0 ? size : 0;
    memfile_position = 0;
}

void* memfile_open(std::int32_t) {
    // Nothing chosen yet: there is no file to open.
    if (!memfile_base) return nullptr;
    // There is one memory file; the address of its state names it.
    return &memfile_position;
}

void memfile_close(void*) {}

std::int32_t memfile_read(void* buffer, std::int32_t count, void*) {
    // A negative count reads nothing (it would otherwise move the position back).
    if (count < 0) count = 0;
    std::int64_t remaining = std::int64_t{memfile_size} - memfile_position;
    if (remaining < 0) remaining = 0;
    if (count >= remaining) count = static_cast<std::int32_t>(remaining);
    if (count > 0) mem_copy(buffer, memfile_base + memfile_position, count);
    memfile_position += count;
    return count;
}

void memfile_seek(void*, std::int32_t offset, std::uint8_t mode) {
    std::int64_t target;
    if (mode == STREAM_SEEK_SET) {
        target = offset;
    } else if (mode == STREAM_SEEK_CUR) {
        target = std::int64_t{memfile_position} + offset;
    } else {
        target = std::int64_t{memfile_size} + offset;
    }
    // Both ends are limited: a position below 0 would read before the data.
    if (target > memfile_size) target = memfile_size;
    if (target < 0) target = 0;
    memfile_position = static_cast<std::int32_t>(target);
}

std::int32_t memfile_tell(void*) { return memfile_position; }
