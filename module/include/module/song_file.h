// Loading a song the user names: the whole file is read into memory by the
// platform's file reader (ordinary reads, so a file rewritten meanwhile loads
// as far as it went) and loaded through the memory file, like the embedded song.
// A song that cannot be had comes back with the reason, as one line of text
// that names the file (no program name, no newline).
#pragma once

#include <cstdint>
#include <string>

#include "module/module.h"

enum class SongLoadStatus {
    loaded,
    missing,           // no such file
    unreadable,        // the system refused to open or read it
    not_regular_file,  // a directory, device, FIFO ...
    too_large,         // more than the stream layer's 32-bit positions reach
    out_of_memory,
    not_xm,            // neither an XM signature nor a MOD
    cut_short,         // the signature, but not even the whole header
    unsupported,       // an XM header the loader refuses (tracks, counts, orders)
    wrong_replay,      // a song of the other format: compact and tracker play XM, protracker plays MOD
};

struct SongLoad {
    Module* module;  // the loaded song (the caller frees it), or null
    SongLoadStatus status;
    std::string message;  // empty when loaded
    // Loaded, but the file is cut short: one line that says where and what
    // it lacks (the missing bytes play as silence); empty otherwise.
    std::string warning;
};

// The largest song file: memory-file positions are signed 32-bit.
constexpr std::int64_t SONG_FILE_MAX_BYTES = 2147483647;

// A song file's bytes, read whole (to be released with song_file_release),
// or, when `bytes` is null, why they cannot be had. `name` is the path as
// the messages quote it.
struct SongFileBytes {
    std::uint8_t* bytes;
    std::int32_t size;
    std::string name;
    SongLoad failure;
};
SongFileBytes song_file_read(const char* path);
void song_file_release(SongFileBytes& song);

// The replay a song's bytes play by when none is named: protracker for a MOD
// song, tracker for anything else (an XM song, or bytes that are no song,
// which the tracker replay's loader then refuses).
Replay song_default_replay(const std::uint8_t* bytes, std::int32_t size);

// Reads `path` whole and loads it for `replay`, with that replay's tick
// handler (see module_load).
SongLoad song_load_file(const char* path, Replay replay, TickHandler tick_handler);

// Loads `size` bytes through the memory file; `name` goes into the message
// (e.g. "'song.xm'" or "the embedded song"). The bytes are needed only
// during the call.
SongLoad song_load_memory(const std::uint8_t* bytes, std::int32_t size, const std::string& name, Replay replay,
                          TickHandler tick_handler);
