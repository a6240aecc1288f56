// One folder's entries, with the system's own calls: opendir, readdir and
// stat here, FindFirstFileW and FindNextFileW on Windows (names in UTF-8 on
// both). Each folder comes with its identity on its volume, so that a walk
// down the tree sees a symbolic link that leads back to a folder it has
// already walked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Device and inode here; volume serial number and file index on Windows.
struct FolderIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FolderIdentity&) const = default;
};

struct FolderEntry {
    std::string name;         // UTF-8, without the folder's path
    bool is_folder;           // what the name leads to, symbolic links followed
    FolderIdentity identity;  // a folder's; zero for anything else, or when the system would not say
};

enum class FolderStatus {
    listed,
    missing,     // no such folder
    not_folder,  // a file, device ...
    unreadable,  // the system refused to list it: `reason` says why
};

struct FolderListing {
    FolderStatus status;
    std::string reason;                // the system's words, when unreadable
    std::vector<FolderEntry> entries;  // every entry but . and .., in the system's order
};

// Whether `path` (UTF-8) leads to a folder, symbolic links followed; when it
// does, `identity` is that folder's.
bool folder_identity(const char* path, FolderIdentity& identity);

// The entries of the folder at `path` (UTF-8).
FolderListing folder_list(const char* path);
