// What the command line asks for: play (the embedded song, or a file), show
// the usage or the version, or a usage error.
#pragma once

#include <string>

#include "module/replay.h"

enum class CommandAction {
    play,
    help,         // usage on standard output, exit 0
    version,      // "quillamoro 1.1.0" on standard output, exit 0
    usage_error,  // the reason and a pointer to --help on standard error, exit 2
};

struct Command {
    CommandAction action = CommandAction::play;
    const char* song_path = nullptr;  // play: the file to play, or null for the embedded song
    // play: the replay; compact for the embedded song and tracker for a file
    // unless --replay names one
    Replay replay = Replay::compact;
    std::string error;                // usage_error: what was wrong
};

inline constexpr int exit_usage_error = 2;
inline constexpr int exit_bad_song = 2;

Command command_line_parse(int argc, const char* const* argv);
// The usage text, several lines, each ending in a line feed.
std::string command_line_usage();
