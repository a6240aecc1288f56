// Folder listing over FindFirstFileW and FindNextFileW; a folder's identity
// from GetFileInformationByHandle on a handle that CreateFileW opens with
// backup semantics (the one way to open a folder), through any link.
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/directory.h"
#include "platform/platform.h"
#include "platform/wide_text.h"

namespace {
bool identity_of(const std::wstring& path, FolderIdentity& identity) {
    // No access asked for: reading the file's information needs none.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known) return false;
    identity = {information.dwVolumeSerialNumber,
                std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    return true;
}

bool means_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH;
}
}  // namespace

bool folder_identity(const char* path, FolderIdentity& identity) {
    const std::wstring name = wide_from_utf8(path, std::strlen(path));
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A link to a folder that is gone says "folder" in its attributes, and
    // then cannot be opened.
    return identity_of(name, identity);
}

FolderListing folder_list(const char* path) {
    FolderListing listing{FolderStatus::listed, {}, {}};
    std::wstring folder = wide_from_utf8(path, std::strlen(path));
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        listing.status = means_missing(error) ? FolderStatus::missing : FolderStatus::unreadable;
        listing.reason = system_error_text(error);
        return listing;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        listing.status = FolderStatus::not_folder;
        return listing;
    }
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty folder still holds . and ..; a drive's root holds neither.
        if (error == ERROR_FILE_NOT_FOUND) return listing;
        listing.status = FolderStatus::unreadable;
        listing.reason = system_error_text(error);
        return listing;
    }
    do {
        const wchar_t* name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
        // A link to a folder carries the folder attribute itself.
        FolderEntry entry{utf8_from_wide(name, std::wcslen(name)),
                          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, {}};
        if (entry.is_folder) identity_of(folder + name, entry.identity);
        listing.entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        listing.status = FolderStatus::unreadable;
        listing.reason = system_error_text(error);
        listing.entries.clear();
    }
    return listing;
}
