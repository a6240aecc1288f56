// Folder listing over POSIX opendir, readdir and stat.
#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
FolderIdentity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}
}  // namespace

bool folder_identity(const char* path, FolderIdentity& identity) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    identity = identity_of(info);
    return true;
}

FolderListing folder_list(const char* path) {
    FolderListing listing{FolderStatus::listed, {}, {}};
    DIR* folder = opendir(path);
    if (!folder) {
        const int error = errno;
        listing.status = error == ENOENT ? FolderStatus::missing
                         : error == ENOTDIR ? FolderStatus::not_folder
                                            : FolderStatus::unreadable;
        listing.reason = std::strerror(error);
        return listing;
    }
    std::string entry_path = path;
    if (entry_path.empty() || entry_path.back() != '/') entry_path += '/';
    const std::size_t name_at = entry_path.size();
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        entry_path.resize(name_at);
        entry_path += name;
        // stat, not lstat: a link to a folder is a folder. An entry that
        // cannot be looked at (a dangling link) is listed as a file, for
        // whoever opens it to name the reason.
        struct stat info {};
        const bool is_folder = stat(entry_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        listing.entries.push_back({name, is_folder, is_folder ? identity_of(info) : FolderIdentity{}});
        errno = 0;
    }
    if (errno != 0) {
        listing.status = FolderStatus::unreadable;
        listing.reason = std::strerror(errno);
        listing.entries.clear();
    }
    closedir(folder);
    return listing;
}
