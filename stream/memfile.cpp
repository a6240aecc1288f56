#include "stream/stream.h"

void memfile_use(MemoryFile* file, const std::uint8_t* bytes, std::int32_t size) {
    // An empty song still gets a base, so that opening it succeeds and the
    // loader, not the stream, is the one to refuse it.
    static constexpr std::uint8_t no_bytes = 0;
    file->memfile_base = bytes && size > 0 ? bytes : &no_bytes;
    file->memfile_size = size > 0 ? size : 0;
    file->memfile_position = 0;
}

StreamCallbacks memfile_callbacks(MemoryFile* file) {
    StreamCallbacks callbacks{};
    stream_set_callbacks(&callbacks, memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell, file);
    return callbacks;
}

void* memfile_open(void* context, std::int32_t) {
    auto* file = static_cast<MemoryFile*>(context);
    // Nothing chosen yet: there is no file to open.
    if (!file || !file->memfile_base) return nullptr;
    return file;
}

void memfile_close(void*) {}

std::int32_t memfile_read(void* buffer, std::int32_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A negative count reads nothing (it would otherwise move the position back).
    if (count < 0) count = 0;
    std::int64_t remaining = std::int64_t{file->memfile_size} - file->memfile_position;
    if (remaining < 0) remaining = 0;
    if (count >= remaining) count = static_cast<std::int32_t>(remaining);
    if (count > 0) mem_copy(buffer, file->memfile_base + file->memfile_position, count);
    file->memfile_position += count;
    return count;
}

void memfile_seek(void* handle, std::int32_t offset, std::uint8_t mode) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::int64_t target;
    if (mode == STREAM_SEEK_SET) {
        target = offset;
    } else if (mode == STREAM_SEEK_CUR) {
        target = std::int64_t{file->memfile_position} + offset;
    } else {
        target = std::int64_t{file->memfile_size} + offset;
    }
    // Both ends are limited: a position below 0 would read before the data.
    if (target > file->memfile_size) target = file->memfile_size;
    if (target < 0) target = 0;
    file->memfile_position = static_cast<std::int32_t>(target);
}

std::int32_t memfile_tell(void* handle) { return static_cast<MemoryFile*>(handle)->memfile_position; }
