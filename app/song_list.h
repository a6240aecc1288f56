// The songs a command line names. A file is kept as given, even one that is
// not there: loading it names it later with the reason. A folder is walked
// for songs, folders within it too: its entries in byte order of their UTF-8
// names, a folder's songs where its name sorts, names that start with '.'
// left out, and a song being a file whose name ends in an extension of
// song_extensions whatever its case. A folder reached twice in one walk (a
// symbolic link back up the tree) is walked once. A playlist's lines
// (app/playlist.h) are taken as arguments are, relative ones from the
// playlist's own folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The song files a folder walk takes: XM songs and MOD songs.
inline constexpr const char* song_extensions[] = {".xm", ".mod"};

// The largest playlist read: far more lines than anyone lists.
inline constexpr std::int64_t playlist_max_bytes = std::int64_t{16} << 20;

struct SongList {
    std::vector<std::string> paths;     // the songs, in play order before any shuffle
    std::vector<std::string> warnings;  // one line each, without the "quillamoro: " prefix
};

// The arguments first, in the order given, then the playlists, in the order
// given. Warnings: a folder without songs ("no songs in 'DIR'"), a folder or
// playlist that cannot be read (with the reason), a playlist line skipped.
SongList song_list_build(const std::vector<std::string>& arguments, const std::vector<std::string>& playlists);
