#pragma once

#include <cstdint>

#include "module/replay.h"

// The process entry for the program's own song: titles the console, prints
// the banner, plays the embedded song under `replay` at a stereo width
// (--stereo) until Escape or four seconds after its last order position is
// heard, and exits with code 0.
// With no sound device and no console (nothing could end the program) it
// says so on standard error and exits with code 1.
[[noreturn]] void program_entry(Replay replay, std::int32_t stereo_percent);

// The command line: --help, --version, a usage error, --info, the songs
// from files (app/list_player.h), or the program's own song.
int program_main(int argc, const char* const* argv);
