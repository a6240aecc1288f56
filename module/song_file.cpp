#include "module/song_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "module/file_cut_text.h"
#include "module/module.h"
#include "module/xm_format.h"
#include "platform/platform.h"
#include "stream/stream.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace {

// The ID, the header and the order table: what the loader needs before it
// accepts anything. Past this point missing bytes read as zeros.
constexpr std::int32_t XM_HEADER_END = 336;
constexpr std::size_t READ_CHUNK_BYTES = std::size_t{16} << 20;

SongLoad failed(SongLoadStatus status, const std::string& message) { return {nullptr, status, message, {}}; }

std::uint16_t le16_at(const std::uint8_t* bytes, std::int32_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Why the loader refused a file with a whole header: the header fields it
// checks first, else the parts after them.
std::string refusal_reason(const std::uint8_t* bytes) {
    const std::uint16_t song_length = le16_at(bytes, 64);
    const std::uint16_t tracks = le16_at(bytes, 68);
    const std::uint16_t patterns = le16_at(bytes, 70);
    const std::uint16_t instruments = le16_at(bytes, 72);
    if (song_length == 0) return "it has no order positions";
    if (tracks == 0 || tracks > MAX_CHANNELS)
        return "it has " + std::to_string(tracks) + " tracks, this player plays 1 to " + std::to_string(MAX_CHANNELS);
    if (patterns > MAX_PATTERNS)
        return "it declares " + std::to_string(patterns) + " patterns, the format holds " + std::to_string(MAX_PATTERNS);
    if (instruments > MAX_INSTRUMENTS)
        return "it declares " + std::to_string(instruments) + " instruments, the format holds " +
               std::to_string(MAX_INSTRUMENTS);
    return "a pattern or instrument is damaged (over " + std::to_string(MAX_PATTERN_ROWS) + " rows or " +
           std::to_string(MAX_SAMPLES_PER_INSTRUMENT) + " samples)";
}

}  // namespace

SongLoad song_load_memory(const std::uint8_t* bytes, std::int32_t size, const std::string& name, Replay replay) {
    memfile_use(bytes, size);
    stream_set_callbacks(memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell);
    Module* module = module_load(0, nullptr, replay);
    bool out_of_memory = module_load_out_of_memory;
    if (!module && !out_of_memory) {
        // The memory file always opens: a stream that cannot be opened now
        // is a handle the heap would not give.
        StreamHandle* stream = stream_open(0);
        if (!stream) out_of_memory = true;
        stream_close(stream);
    }
    memfile_use(nullptr, 0);
    if (module) {
        const std::string cut = file_cut_text(module->cut);
        return {module, SongLoadStatus::loaded, {}, cut.empty() ? cut : name + " is " + cut};
    }
    if (out_of_memory) return failed(SongLoadStatus::out_of_memory, "out of memory loading " + name);
    if (size < XM_ID_LENGTH || std::memcmp(bytes, XM_ID_TEXT, XM_ID_LENGTH) != 0)
        return failed(SongLoadStatus::not_xm, name + " is not an XM song (no XM signature)");
    if (size < XM_HEADER_END)
        return failed(SongLoadStatus::cut_short, name + " is cut short: " + std::to_string(size) +
                                                     " bytes, the XM header alone takes " +
                                                     std::to_string(XM_HEADER_END));
    return failed(SongLoadStatus::unsupported, name + " cannot be played: " + refusal_reason(bytes));
}

SongLoad song_load_file(const char* path, Replay replay) {
    namespace fs = std::filesystem;
    const std::string name = std::string("'") + path + "'";
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return failed(SongLoadStatus::missing, "cannot read " + name + ": no such file");
    if (error) return failed(SongLoadStatus::unreadable, "cannot read " + name + ": " + error.message());
    if (status.type() == fs::file_type::directory)
        return failed(SongLoadStatus::not_regular_file, name + " is a directory, not a song file");
    if (status.type() != fs::file_type::regular)
        return failed(SongLoadStatus::not_regular_file, name + " is not a regular file");
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return failed(SongLoadStatus::unreadable, "cannot read " + name + ": " + error.message());
    if (size > static_cast<std::uintmax_t>(SONG_FILE_MAX_BYTES))
        return failed(SongLoadStatus::too_large, name + " is too large: " + std::to_string(size) +
                                                     " bytes, a song file holds at most " +
                                                     std::to_string(SONG_FILE_MAX_BYTES));

    std::FILE* file = std::fopen(path, "rb");
    if (!file) return failed(SongLoadStatus::unreadable, "cannot read " + name + ": " + std::strerror(errno));
#if !defined(_WIN32)
    // Mapped where the system allows: the file's own cached pages, present
    // at once, with no copy and no fresh pages to fault in. A file that
    // shrank since it was measured is read instead (a mapping past its end
    // could not be read).
    if (size > 0) {
        int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
        flags |= MAP_POPULATE;
#endif
        void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, flags, fileno(file), 0);
        if (mapped != MAP_FAILED) {
            struct stat now {};
            if (fstat(fileno(file), &now) == 0 && static_cast<std::uintmax_t>(now.st_size) >= size) {
                std::fclose(file);
                SongLoad load =
                    song_load_memory(static_cast<const std::uint8_t*>(mapped), static_cast<std::int32_t>(size), name, replay);
                munmap(mapped, static_cast<std::size_t>(size));
                return load;
            }
            munmap(mapped, static_cast<std::size_t>(size));
        }
    }
#endif
    auto* bytes = static_cast<std::uint8_t*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size > 0 ? size : 1)));
    if (!bytes) {
        std::fclose(file);
        return failed(SongLoadStatus::out_of_memory,
                      "out of memory reading " + name + " (" + std::to_string(size) + " bytes)");
    }
    // A file that shrank since it was measured is loaded as far as it goes.
    std::size_t got = 0;
    while (got < size) {
        std::size_t want = static_cast<std::size_t>(size) - got;
        if (want > READ_CHUNK_BYTES) want = READ_CHUNK_BYTES;
        const std::size_t read = std::fread(bytes + got, 1, want, file);
        got += read;
        if (read < want) break;
    }
    const int read_error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (read_error != 0) {
        LocalFree(bytes);
        return failed(SongLoadStatus::unreadable, "cannot read " + name + ": " + std::strerror(read_error));
    }
    SongLoad load = song_load_memory(bytes, static_cast<std::int32_t>(got), name, replay);
    LocalFree(bytes);
    return load;
}
