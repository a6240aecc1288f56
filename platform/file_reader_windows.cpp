// The file reader over CreateFileW, GetFileSizeEx and ReadFile.
#include <cstring>

#include "platform/file_reader.h"
#include "platform/platform.h"
#include "platform/wide_text.h"

namespace {
// ReadFile counts in 32 bits; pieces of 16 MiB keep each call short.
constexpr DWORD read_piece_bytes = DWORD{16} << 20;

void (*after_measure)(const char* path) = nullptr;

FileRead failed(FileReadStatus status, std::int64_t size = 0, std::string reason = {}) {
    return {status, nullptr, size, std::move(reason)};
}

bool means_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

FileRead failed_with_last_error() {
    const DWORD error = GetLastError();
    if (means_missing(error)) return failed(FileReadStatus::missing);
    return failed(FileReadStatus::unreadable, 0, system_error_text(error));
}
}  // namespace

void file_read_after_measure(void (*hook)(const char* path)) { after_measure = hook; }

FileRead file_read_whole(const char* path, std::int64_t max_bytes) {
    const std::wstring name = wide_from_utf8(path, std::strlen(path));
    // A folder opens only with backup semantics; its attributes say what it is.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(FileReadStatus::directory);
    // Others may go on writing, renaming or deleting it: what we read is then
    // as far as the file went.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_with_last_error();
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return failed(FileReadStatus::not_regular_file);
    }
    LARGE_INTEGER measured{};
    if (!GetFileSizeEx(file, &measured)) {
        const FileRead result = failed_with_last_error();
        CloseHandle(file);
        return result;
    }
    const std::int64_t size = measured.QuadPart;
    if (size > max_bytes) {
        CloseHandle(file);
        return failed(FileReadStatus::too_large, size);
    }
    if (after_measure) after_measure(path);

    auto* bytes = static_cast<std::uint8_t*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size > 0 ? size : 1)));
    if (!bytes) {
        CloseHandle(file);
        return failed(FileReadStatus::out_of_memory, size);
    }
    // Up to the size measured: a file that shrank since ends the reading
    // early, one that grew is read as it was measured.
    std::int64_t got = 0;
    while (got < size) {
        DWORD want = size - got > read_piece_bytes ? read_piece_bytes : static_cast<DWORD>(size - got);
        DWORD count = 0;
        if (!ReadFile(file, bytes + got, want, &count, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            LocalFree(bytes);
            return failed(FileReadStatus::unreadable, 0, system_error_text(error));
        }
        if (count == 0) break;
        got += count;
    }
    CloseHandle(file);
    return {FileReadStatus::read, bytes, got, {}};
}
