// The file reader over POSIX open, fstat and read.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {
// One read() moves at most about 2 GiB on Linux; smaller pieces keep each
// call short without costing anything measurable.
constexpr std::size_t read_piece_bytes = std::size_t{16} << 20;

void (*after_measure)(const char* path) = nullptr;

FileRead failed(FileReadStatus status, std::int64_t size = 0, const char* reason = "") {
    return {status, nullptr, size, reason};
}

FileReadStatus status_of_open_error(int error) {
    // A name with a non-folder on its way ("song.xm/x.xm") does not exist either.
    return error == ENOENT || error == ENOTDIR ? FileReadStatus::missing : FileReadStatus::unreadable;
}
}  // namespace

void file_read_after_measure(void (*hook)(const char* path)) { after_measure = hook; }

FileRead file_read_whole(const char* path, std::int64_t max_bytes) {
    // Not blocking: opening a FIFO would otherwise wait for a writer before
    // we could see that it is not a file. Reads of a regular file ignore it.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        return failed(status_of_open_error(error), 0, std::strerror(error));
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        const int error = errno;
        close(descriptor);
        return failed(FileReadStatus::unreadable, 0, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        close(descriptor);
        return failed(S_ISDIR(info.st_mode) ? FileReadStatus::directory : FileReadStatus::not_regular_file);
    }
    const std::int64_t size = info.st_size;
    if (size > max_bytes) {
        close(descriptor);
        return failed(FileReadStatus::too_large, size);
    }
    if (after_measure) after_measure(path);

    auto* bytes = static_cast<std::uint8_t*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size > 0 ? size : 1)));
    if (!bytes) {
        close(descriptor);
        return failed(FileReadStatus::out_of_memory, size);
    }
    // Up to the size measured: a file that shrank since ends the reading
    // early, one that grew is read as it was measured.
    std::int64_t got = 0;
    while (got < size) {
        std::size_t want = static_cast<std::size_t>(size - got);
        if (want > read_piece_bytes) want = read_piece_bytes;
        const ssize_t count = read(descriptor, bytes + got, want);
        if (count > 0) {
            got += count;
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            close(descriptor);
            LocalFree(bytes);
            return failed(FileReadStatus::unreadable, 0, std::strerror(error));
        }
    }
    close(descriptor);
    return {FileReadStatus::read, bytes, got, {}};
}
