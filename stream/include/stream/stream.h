// All song data is read through five callbacks (open, close, read, seek, tell)
// and a thin handle layer over them. Every song is read through the memory
// file: the embedded song, or a song file read whole into memory.
#pragma once

#include <cstdint>

constexpr std::uint8_t STREAM_SEEK_SET = 0;
constexpr std::uint8_t STREAM_SEEK_CUR = 1;
constexpr std::uint8_t STREAM_SEEK_END = 2;

// The open callback receives the table's context (e.g. the MemoryFile it
// serves) with the source number; the others receive what open returned.
using StreamOpen = void* (*)(void* context, std::int32_t source);
using StreamClose = void (*)(void* handle);
using StreamRead = std::int32_t (*)(void* buffer, std::int32_t count, void* handle);
using StreamSeek = void (*)(void* handle, std::int32_t offset, std::uint8_t mode);
using StreamTell = std::int32_t (*)(void* handle);

// A callback table, owned by whoever loads: two loads at once, on two
// threads, each read through their own.
struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
    void* context;
};

struct StreamHandle {
    void* handle;                       // what the open callback returned; never null in a live handle
    const StreamCallbacks* callbacks;   // the table it was opened through
};

// Fills `callbacks` with all five callbacks, or leaves it holding none when
// any of them is null.
void stream_set_callbacks(StreamCallbacks* callbacks, StreamOpen open, StreamClose close, StreamRead read,
                          StreamSeek seek, StreamTell tell, void* context = nullptr);
bool stream_callbacks_installed(const StreamCallbacks* callbacks);

// The table must outlive the handle.
StreamHandle* stream_open(const StreamCallbacks* callbacks, std::int32_t source);
void stream_close(StreamHandle* stream);
std::int32_t stream_read(void* buffer, std::int32_t count, StreamHandle* stream);
void stream_seek(StreamHandle* stream, std::int32_t offset, std::uint8_t mode);
std::int32_t stream_tell(StreamHandle* stream);

// The memory file: serves the bytes last given to memfile_use. One record
// per reader; the bytes must outlive the loads that read them.
struct MemoryFile {
    std::int32_t memfile_size;
    std::int32_t memfile_position;
    const std::uint8_t* memfile_base;  // null until memfile_use: opening fails
};

// Chooses the bytes the memory file serves (e.g. embedded_module, or a song
// file's bytes) and rewinds it.
void memfile_use(MemoryFile* file, const std::uint8_t* bytes, std::int32_t size);
// The five memory-file callbacks over `file`.
StreamCallbacks memfile_callbacks(MemoryFile* file);

void* memfile_open(void* context, std::int32_t source);  // context: the MemoryFile
void memfile_close(void* handle);
std::int32_t memfile_read(void* buffer, std::int32_t count, void* handle);
void memfile_seek(void* handle, std::int32_t offset, std::uint8_t mode);
std::int32_t memfile_tell(void* handle);

// Plain byte loops; a count of 0 or less does nothing.
void mem_clear(void* destination, std::int32_t count);
void mem_copy(void* destination, const void* source, std::int32_t count);
