// The lines of an M3U playlist: one path a line, UTF-8. What is not a path
// is dropped: a byte-order mark at the start, the carriage return of a CRLF
// line end, blank lines (nothing but spaces and tabs) and lines that start
// with '#' (comments and the #EXTM3U / #EXTINF lines). A line with a NUL
// byte or that is not UTF-8 is dropped with a warning, since no file of ours
// could be named by it as written. Paths stay as written: spaces at either
// end are part of the name.
#pragma once

#include <string>
#include <vector>

struct PlaylistLines {
    std::vector<std::string> paths;
    std::vector<std::string> warnings;  // one line each, e.g. "playlist 'a.m3u', line 3: not UTF-8 text, skipped"
};

// `text` is the whole file; `name` is the playlist as its warnings name it.
PlaylistLines playlist_lines(const std::string& text, const std::string& name);
