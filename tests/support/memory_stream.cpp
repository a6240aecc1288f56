#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "stream/stream.h"

namespace {

std::vector<std::uint8_t> data;
std::int32_t position = 0;
std::int32_t open_count = 0;
bool end_seek_works = true;

std::int32_t data_size() { return static_cast<std::int32_t>(data.size()); }

void* memory_open(std::int32_t) {
    ++open_count;
    return &position;
}

void memory_close(void*) { --open_count; }

std::int32_t memory_read(void* buffer, std::int32_t count, void*) {
    std::int32_t available = std::max(0, data_size() - position);
    count = std::clamp(count, 0, available);
    if (count > 0) std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(count));
    position += count;
    return count;
}

void memory_seek(void*, std::int32_t offset, std::uint8_t mode) {
    if (mode != STREAM_SEEK_SET && mode != STREAM_SEEK_CUR && !end_seek_works) return;
    std::int64_t base = mode == STREAM_SEEK_SET ? 0 : mode == STREAM_SEEK_CUR ? position : data_size();
    position = static_cast<std::int32_t>(std::clamp<std::int64_t>(base + offset, 0, data_size()));
}

std::int32_t memory_tell(void*) { return position; }

}  // namespace

void memory_stream_install(const std::vector<std::uint8_t>& bytes) {
    data = bytes;
    position = 0;
    stream_set_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
}

Module* memory_stream_load(const std::vector<std::uint8_t>& bytes, SampleLoader sample_loader) {
    memory_stream_install(bytes);
    return module_load(0, sample_loader);
}

std::int32_t memory_stream_position() { return position; }

std::int32_t memory_stream_open_count() { return open_count; }

void memory_stream_set_end_seek(bool works) { end_seek_works = works; }

std::vector<std::uint8_t> read_file_bytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
