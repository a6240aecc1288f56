// Reading a whole file into memory, with the system's own calls: read() here,
// CreateFileW and ReadFile on Windows (the name, UTF-8 here, goes to the
// system in UTF-16). Ordinary reads and never a mapping: a file that shrinks
// or is rewritten while it is read ends the read where it ended, instead of
// faulting on pages that no longer exist.
#pragma once

#include <cstdint>
#include <string>

enum class FileReadStatus {
    read,
    missing,           // no such file (or a folder on the way is not one)
    unreadable,        // the system refused to open or read it: `reason` says why
    directory,
    not_regular_file,  // a device, FIFO ...
    too_large,         // larger than the caller's limit: `size` is the file's size
    out_of_memory,     // `size` is what the bytes would have taken
};

struct FileRead {
    FileReadStatus status;
    std::uint8_t* bytes;  // when read: from LocalAlloc, the caller frees it with LocalFree
    std::int64_t size;    // bytes read: fewer than measured if the file shrank meanwhile
    std::string reason;   // the system's words, when unreadable
};

// Reads the file at `path` (UTF-8) whole: at most `max_bytes`, or it is too large.
FileRead file_read_whole(const char* path, std::int64_t max_bytes);

// Tests: called with the path once the file is open and measured, before its
// bytes are read; null (the default) for none.
void file_read_after_measure(void (*hook)(const char* path));
