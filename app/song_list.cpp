/*
 * Builds the song paths and warnings from the arguments and playlists. Each argument goes through
 * add_argument. A path that folder_identity does not report as a folder is kept as a file. A
 * folder is walked by walk_folder, which sorts each listing and recurses into subfolders. A
 * playlist is read whole and split by playlist_lines, and each of its lines is handled like an
 * argument.
 */
#include "app/song_list.h"

#include <algorithm>
#include <cstring>

#include "app/playlist.h"
#include "platform/directory.h"
#include "platform/file_reader.h"
#include "platform/platform.h"

namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool is_absolute(const std::string& path) {
#ifdef _WIN32
    // "C:song.xm" is relative to drive C's own folder, not the playlist's.
    return (!path.empty() && is_separator(path[0])) || (path.size() >= 2 && path[1] == ':');
#else
    return !path.empty() && path[0] == '/';
#endif
}

// A separator is added only when the folder lacks one, so "music" and "music/" both give
// "music/a.xm". An empty folder gives the bare name, which keeps it relative to the current
// folder.
std::string path_join(const std::string& folder, const std::string& name) {
    if (folder.empty() || is_separator(folder.back())) return folder + name;
    return folder + "/" + name;
}

// The folder part of a path with its last separator ("music/" of
// "music/list.m3u"); empty for a bare name.
std::string folder_part(const std::string& path) {
    std::size_t at = path.size();
    while (at > 0 && !is_separator(path[at - 1])) --at;
    return path.substr(0, at);
}

// Only ASCII letters of `name` are lowered, so `ending` must be lower case already, as each of
// song_extensions is.
bool ends_with_ignoring_case(const std::string& name, const char* ending) {
    const std::size_t length = std::strlen(ending);
    if (name.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[name.size() - length + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != ending[i]) return false;
    }
    return true;
}

bool is_song_name(const std::string& name) {
    for (const char* extension : song_extensions)
        if (ends_with_ignoring_case(name, extension)) return true;
    return false;
}

std::string listing_failure(const FolderListing& listing) {
    if (!listing.reason.empty()) return listing.reason;
    return listing.status == FolderStatus::missing ? "no such folder" : "not a folder";
}

// Adds the songs under `path`; false when the folder itself cannot be listed.
// A zero identity is one the system would not give: such a folder is walked
// without being remembered.
bool walk_folder(const std::string& path, const FolderIdentity& identity, std::vector<FolderIdentity>& walked,
                 SongList& list) {
    // The identity is recorded before listing. A folder that links back to itself or to an
    // ancestor then finds itself in `walked` and returns true, with no second listing and no
    // warning.
    if (identity != FolderIdentity{}) {
        if (std::find(walked.begin(), walked.end(), identity) != walked.end()) return true;
        walked.push_back(identity);
    }
    FolderListing listing = folder_list(path.c_str());
    if (listing.status != FolderStatus::listed) {
        list.warnings.push_back("cannot read folder '" + path + "': " + listing_failure(listing));
        return false;
    }
    // Plain std::string comparison orders by byte value, e.g. "B.xm" before "a.xm".
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : listing.entries) {
        if (entry.name[0] == '.') continue;
        const std::string entry_path = path_join(path, entry.name);
        // A subfolder that cannot be listed only adds its warning; its result is ignored and the
        // walk goes on.
        if (entry.is_folder)
            walk_folder(entry_path, entry.identity, walked, list);
        else if (is_song_name(entry.name))
            list.paths.push_back(entry_path);
    }
    return true;
}

void add_argument(const std::string& argument, SongList& list) {
    FolderIdentity identity{};
    if (!folder_identity(argument.c_str(), identity)) {
        list.paths.push_back(argument);
        return;
    }
    const std::size_t songs_before = list.paths.size();
    std::vector<FolderIdentity> walked;
    // The "no songs" warning needs a successful listing; a failed one has already warned with its
    // reason.
    if (walk_folder(argument, identity, walked, list) && list.paths.size() == songs_before)
        list.warnings.push_back("no songs in '" + argument + "'");
}

std::string read_failure(const FileRead& file) {
    switch (file.status) {
    case FileReadStatus::read: break;
    case FileReadStatus::missing: return "no such file";
    case FileReadStatus::unreadable: return file.reason;
    case FileReadStatus::directory: return "it is a folder";
    case FileReadStatus::not_regular_file: return "not a regular file";
    case FileReadStatus::too_large:
        return std::to_string(file.size) + " bytes, a playlist is read up to " + std::to_string(playlist_max_bytes);
    case FileReadStatus::out_of_memory: return "out of memory";
    }
    return {};
}

void add_playlist(const std::string& playlist, SongList& list) {
    const FileRead file = file_read_whole(playlist.c_str(), playlist_max_bytes);
    if (file.status != FileReadStatus::read) {
        list.warnings.push_back("cannot read playlist '" + playlist + "': " + read_failure(file));
        return;
    }
    const std::string text(reinterpret_cast<const char*>(file.bytes), static_cast<std::size_t>(file.size));
    // The bytes are copied into `text` first, so the buffer is freed before the lines are parsed.
    LocalFree(file.bytes);
    const PlaylistLines lines = playlist_lines(text, "'" + playlist + "'");
    list.warnings.insert(list.warnings.end(), lines.warnings.begin(), lines.warnings.end());
    const std::string folder = folder_part(playlist);
    const std::size_t songs_before = list.paths.size();
    // A line naming a folder is walked, and a missing file is still kept for the loader to report.
    // A nested playlist is not expanded; it is kept as a file path.
    for (const std::string& line : lines.paths) add_argument(is_absolute(line) ? line : path_join(folder, line), list);
    // Counted over the whole playlist, so one warning covers a playlist whose lines were all
    // skipped or gave no songs.
    if (list.paths.size() == songs_before) list.warnings.push_back("no songs in playlist '" + playlist + "'");
}

}  // namespace

SongList song_list_build(const std::vector<std::string>& arguments, const std::vector<std::string>& playlists) {
    SongList list;
    for (const std::string& argument : arguments) add_argument(argument, list);
    for (const std::string& playlist : playlists) add_playlist(playlist, list);
    return list;
}
