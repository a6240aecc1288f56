/*
 * Keeps one in-memory stream for the whole test binary. Installing copies the bytes into a
 * file-scope vector, points the memory file at it and fills the callback table. Reads and tells go
 * straight to the memory file, while open, close and seek pass through wrappers that count open
 * handles and can drop seeks from the end. Each install replaces the previous data, but the open
 * count and the end-seek switch carry over.
 */
#include "tests/support/memory_stream.h"


#include "sequencer/channel.h"
#include "stream/stream.h"

namespace {

// The memory file does the reading and seeking; these wrappers only add what
// tests look at: streams left open, and a stream that cannot seek to its end.
std::vector<std::uint8_t> data;
MemoryFile file;
StreamCallbacks callbacks;
std::int32_t open_count = 0;
bool end_seek_works = true;

void* memory_open(void* context, std::int32_t source) {
    void* handle = memfile_open(context, source);
    // Only a non-null handle counts as open.
    if (handle) ++open_count;
    return handle;
}

void memory_close(void* handle) {
    --open_count;
    memfile_close(handle);
}

void memory_seek(void* handle, std::int32_t offset, std::uint8_t mode) {
    // Only seeks in modes other than STREAM_SEEK_SET and STREAM_SEEK_CUR are dropped, and only
    // while the switch is off.
    if (mode != STREAM_SEEK_SET && mode != STREAM_SEEK_CUR && !end_seek_works) return;
    memfile_seek(handle, offset, mode);
}

}  // namespace

void memory_stream_install(const std::vector<std::uint8_t>& bytes) {
    // The copy lets the caller's vector go out of scope. The memory file points into this copy
    // until the next install.
    data = bytes;
    memfile_use(&file, data.data(), static_cast<std::int32_t>(data.size()));
    stream_set_callbacks(&callbacks, memory_open, memory_close, memfile_read, memory_seek, memfile_tell, &file);
}

const StreamCallbacks* memory_stream_callbacks() { return &callbacks; }

Module* memory_stream_load(const std::vector<std::uint8_t>& bytes, SampleLoader sample_loader, Replay replay) {
    memory_stream_install(bytes);
    return module_load(&callbacks, 0, sample_loader, replay, replay_tick_handler(replay));
}

std::int32_t memory_stream_position() { return file.memfile_position; }

std::int32_t memory_stream_open_count() { return open_count; }

void memory_stream_set_end_seek(bool works) { end_seek_works = works; }
