#pragma once

#include "module/replay.h"

// The process entry: titles the console, prints the banner, plays the song
// (the embedded one, or the file named by `song_path`) under `replay` until
// Escape or its end, and exits with code 0. A song file that cannot be loaded
// gets one line on standard error and exit code 2, before the console is
// touched. With no sound device and no console (nothing could end the
// program) it says so on standard error and exits with code 1.
[[noreturn]] void program_entry(const char* song_path, Replay replay);

// The command line: --help, --version, a usage error, or play.
int program_main(int argc, const char* const* argv);
