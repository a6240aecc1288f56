// When playback does not start (no sound device): what the program says and
// whether it waits. Nothing is heard, so only Escape could end the program.
#pragma once

#include <string>

#include "platform/platform.h"

enum class NoSound {
    wait,           // the program's own song on a console: only Escape ends it, nothing said
    tell_and_wait,  // a song from a file: one line on standard error, then Escape ends it
    tell_and_exit,  // no console to press Escape in: one line, then exit status 1
};

inline constexpr int exit_nothing_can_end = 1;

NoSound no_sound_action(bool song_from_file, bool console_window);

// "no sound device (SDL's or the system's reason); nothing will be heard",
// from the last play's waveOutOpen.
std::string no_sound_line(MMRESULT open_result);
