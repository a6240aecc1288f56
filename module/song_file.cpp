/*
 * Reads song files into memory and loads them as modules, turning each failure into a status and a
 * message that names the file. song_file_read returns the bytes or a ready failure.
 * song_load_memory wraps the bytes in a memory stream for module_load. When no module comes back,
 * it probes the bytes itself to tell which case applies: memory, the wrong replay for the format,
 * not a song, a cut-short header, or a header field out of range. song_load_file chains the two
 * and releases the bytes after every load.
 */
#include "module/song_file.h"

#include <cstring>

#include "module/file_cut_text.h"
#include "module/mod_loader.h"
#include "module/module.h"
#include "module/xm_format.h"
#include "platform/file_reader.h"
#include "platform/platform.h"
#include "stream/stream.h"

namespace {

// The ID, the header and the order table: what the loader needs before it
// accepts anything. Past this point missing bytes read as zeros.
constexpr std::int32_t XM_HEADER_END = 336;

// The fourth field, the cut text, stays empty: only a loaded song carries one.
SongLoad failed(SongLoadStatus status, const std::string& message) { return {nullptr, status, message, {}}; }

std::uint16_t le16_at(const std::uint8_t* bytes, std::int32_t at) {
    // The low byte comes first, so bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Why the loader refused a file with a whole header: the header fields it
// checks first, else the parts after them.
std::string refusal_reason(const std::uint8_t* bytes) {
    // Offsets count from the file start: the header's size field takes 60 to 63, then come song
    // length 64, restart 66 (not checked here), tracks 68, patterns 70 and instruments 72.
    const std::uint16_t song_length = le16_at(bytes, 64);
    const std::uint16_t tracks = le16_at(bytes, 68);
    const std::uint16_t patterns = le16_at(bytes, 70);
    const std::uint16_t instruments = le16_at(bytes, 72);
    // The checks run in the order the XM parser makes them, so the first field it refuses is the
    // one named.
    if (song_length == 0) return "it has no order positions";
    if (tracks == 0 || tracks > MAX_CHANNELS)
        return "it has " + std::to_string(tracks) + " tracks, this player plays 1 to " + std::to_string(MAX_CHANNELS);
    if (patterns > MAX_PATTERNS)
        return "it declares " + std::to_string(patterns) + " patterns, the format holds " + std::to_string(MAX_PATTERNS);
    if (instruments > MAX_INSTRUMENTS)
        return "it declares " + std::to_string(instruments) + " instruments, the format holds " +
               std::to_string(MAX_INSTRUMENTS);
    // Every header field is in range, so the refusal came from a pattern or instrument read later.
    return "a pattern or instrument is damaged (over " + std::to_string(MAX_PATTERN_ROWS) + " rows or " +
           std::to_string(MAX_SAMPLES_PER_INSTRUMENT) + " samples)";
}

}  // namespace

SongLoad song_load_memory(const std::uint8_t* bytes, std::int32_t size, const std::string& name, Replay replay,
                          TickHandler tick_handler) {
    MemoryFile file{};
    memfile_use(&file, bytes, size);
    const StreamCallbacks callbacks = memfile_callbacks(&file);
    bool out_of_memory = false;
    Module* module = module_load(&callbacks, 0, nullptr, replay, tick_handler, &out_of_memory);
    // A failed load without a memory flag may still have failed to open its stream, so one more
    // open separates that case.
    if (!module && !out_of_memory) {
        // The memory file always opens: a stream that cannot be opened now
        // is a handle the heap would not give.
        StreamHandle* stream = stream_open(&callbacks, 0);
        if (!stream) out_of_memory = true;
        stream_close(stream);
    }
    if (module) {
        const std::string cut = file_cut_text(module->cut);
        // An empty cut text means the whole file was there; otherwise the name is prefixed, giving
        // e.g. "'a.xm' is " followed by the cut text.
        return {module, SongLoadStatus::loaded, {}, cut.empty() ? cut : name + " is " + cut};
    }
    // Memory comes first: the format checks below explain only refusals of well-formed input.
    if (out_of_memory) return failed(SongLoadStatus::out_of_memory, "out of memory loading " + name);
    // The size test keeps the compare inside the buffer when the file is shorter than the ID.
    const bool is_xm = size >= XM_ID_LENGTH && std::memcmp(bytes, XM_ID_TEXT, XM_ID_LENGTH) == 0;
    // A file with the XM ID is never also tested as MOD, so at most one of the two flags is set.
    const bool is_mod = !is_xm && mod_bytes_are_song(bytes, size);
    if (is_mod && replay != Replay::protracker)
        return failed(SongLoadStatus::wrong_replay, name + " is a MOD song: the " + replay_name(replay) +
                                                        " replay plays XM songs only");
    if (is_xm && replay == Replay::protracker)
        return failed(SongLoadStatus::wrong_replay, name + " is an XM song: the protracker replay plays MOD songs only");
    if (!is_xm && !is_mod) return failed(SongLoadStatus::not_xm, name + " is not a song (neither XM nor MOD)");
    // A MOD the protracker replay's loader took for one and then refused:
    // only memory can fail it, which was said above.
    if (is_mod) return failed(SongLoadStatus::unsupported, name + " cannot be played: its MOD header is damaged");
    // refusal_reason reads header fields up to offset 74, so a file shorter than the header stops
    // here first.
    if (size < XM_HEADER_END)
        return failed(SongLoadStatus::cut_short, name + " is cut short: " + std::to_string(size) +
                                                     " bytes, the XM header alone takes " +
                                                     std::to_string(XM_HEADER_END));
    return failed(SongLoadStatus::unsupported, name + " cannot be played: " + refusal_reason(bytes));
}

Replay song_default_replay(const std::uint8_t* bytes, std::int32_t size) {
    // Anything the MOD test rejects, including bytes that are no song at all, gets the tracker
    // replay.
    return mod_bytes_are_song(bytes, size) ? Replay::protracker : Replay::tracker;
}

SongFileBytes song_file_read(const char* path) {
    // The name is the path in single quotes, e.g. 'a.xm', and every message below uses it; bytes
    // stays null on each failure path.
    SongFileBytes song{nullptr, 0, std::string("'") + path + "'", {}};
    const std::string& name = song.name;
    // A file over SONG_FILE_MAX_BYTES comes back as too_large.
    const FileRead file = file_read_whole(path, SONG_FILE_MAX_BYTES);
    switch (file.status) {
    case FileReadStatus::read:
        // A file that shrank while it was read is loaded as far as it went, as a
        // file cut short is.
        song.bytes = file.bytes;
        song.size = static_cast<std::int32_t>(file.size);
        return song;
    case FileReadStatus::missing:
        song.failure = failed(SongLoadStatus::missing, "cannot read " + name + ": no such file");
        break;
    case FileReadStatus::unreadable:
        song.failure = failed(SongLoadStatus::unreadable, "cannot read " + name + ": " + file.reason);
        break;
    case FileReadStatus::directory:
        song.failure = failed(SongLoadStatus::not_regular_file, name + " is a directory, not a song file");
        break;
    case FileReadStatus::not_regular_file:
        song.failure = failed(SongLoadStatus::not_regular_file, name + " is not a regular file");
        break;
    case FileReadStatus::too_large:
        song.failure = failed(SongLoadStatus::too_large, name + " is too large: " + std::to_string(file.size) +
                                                             " bytes, a song file holds at most " +
                                                             std::to_string(SONG_FILE_MAX_BYTES));
        break;
    case FileReadStatus::out_of_memory:
        song.failure = failed(SongLoadStatus::out_of_memory,
                              "out of memory reading " + name + " (" + std::to_string(file.size) + " bytes)");
        break;
    }
    return song;
}

void song_file_release(SongFileBytes& song) {
    if (song.bytes) LocalFree(song.bytes);
    // Resetting the fields makes a second release of the same bytes a no-op.
    song.bytes = nullptr;
    song.size = 0;
}

SongLoad song_load_file(const char* path, Replay replay, TickHandler tick_handler) {
    SongFileBytes file = song_file_read(path);
    // A null byte pointer is the failure signal, so the failure set by song_file_read is returned
    // as is.
    if (!file.bytes) return file.failure;
    SongLoad load = song_load_memory(file.bytes, file.size, file.name, replay, tick_handler);
    // The bytes are freed after the load, whether it succeeded or not.
    song_file_release(file);
    return load;
}
