// quillamoro --info: the blocks of app/song_info.h for every song the
// command line lists, folders walked and playlists read.
#pragma once

#include "app/command_line.h"

// Writes the list's warnings and skipped songs on standard error, the blocks
// on standard output; returns the exit status (song_info_status, a warning
// counting as something skipped).
int info_command_run(const Command& command);
