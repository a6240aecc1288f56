// Songs from files: the list the command line names (files, folders,
// playlists), played one after another through one player on the device.
// The device stays open from the first song to the last, and the ring goes
// from one song's end straight into the next song's first frame, so that
// nothing is heard between them but the songs' own silence. Each song's
// credit line is printed as it starts to be heard; the program ends after
// the last song's end is heard, or on Escape.
#pragma once

#include "app/command_line.h"

// Plays the songs; returns the exit status: 0 when every song played, 1 when
// something named was skipped (a file that does not load, a folder without
// songs, a playlist line), 2 when nothing could be played.
int list_play(const Command& command);
