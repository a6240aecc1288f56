// All song data is read through five callbacks (open, close, read, seek, tell)
// and a thin handle layer over them. Every song is read through the memory
// file: the embedded song, or a song file read whole into memory.
#pragma once

#include <cstdint>

constexpr std::uint8_t STREAM_SEEK_SET = 0;
constexpr std::uint8_t STREAM_SEEK_CUR = 1;
constexpr std::uint8_t STREAM_SEEK_END = 2;

using StreamOpen = void* (*)(std::int32_t source);
using StreamClose = void (*)(void* handle);
using StreamRead = std::int32_t (*)(void* buffer, std::int32_t count, void* handle);
using StreamSeek = void (*)(void* handle, std::int32_t offset, std::uint8_t mode);
using StreamTell = std::int32_t (*)(void* handle);

struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

// Holds all five callbacks or none.
extern StreamCallbacks stream_callbacks;

struct StreamHandle {
    void* handle;  // what the open callback returned; never null in a live handle
};

void stream_set_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell);
bool stream_callbacks_installed();

StreamHandle* stream_open(std::int32_t source);
void stream_close(StreamHandle* stream);
std::int32_t stream_read(void* buffer, std::int32_t count, StreamHandle* stream);
void stream_seek(StreamHandle* stream, std::int32_t offset, std::uint8_t mode);
std::int32_t stream_tell(StreamHandle* stream);

// The memory file: serves the bytes last given to memfile_use.
extern std::int32_t memfile_size;
extern std::int32_t memfile_position;
extern const std::uint8_t* memfile_base;

// Chooses the bytes the memory file serves (e.g. embedded_module, or a song
// file's bytes) and rewinds it. The bytes must outlive the loads that read
// them. Until called, opening the memory file fails.
void memfile_use(const std::uint8_t* bytes, std::int32_t size);

void* memfile_open(std::int32_t source);
void memfile_close(void* handle);
std::int32_t memfile_read(void* buffer, std::int32_t count, void* handle);
void memfile_seek(void* handle, std::int32_t offset, std::uint8_t mode);
std::int32_t memfile_tell(void* handle);

// Plain byte loops; a count of 0 or less does nothing.
void mem_clear(void* destination, std::int32_t count);
void mem_copy(void* destination, const void* source, std::int32_t count);
