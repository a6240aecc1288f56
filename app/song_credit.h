// The line under the banner for a song from a file: its own name and the
// tracker that saved it, from its header, so that the banner's credits are not
// taken for this song's. Printable ASCII only (other bytes would be read in
// whatever code page the console has), trimmed, e.g.
//
//     Song: walk   Tracker: FastTracker v2.00
#pragma once

#include <cstddef>
#include <string>

struct Module;

// A name from the song's header as shown: printable ASCII, trimmed; the
// header's padding and anything else become spaces or question marks.
std::string song_text_shown(const char* text, std::size_t size);

// One line, ending in a line feed.
std::string song_credit_line(const Module& module);
