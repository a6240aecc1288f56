// What a replay will not play as the tracker would, found by reading a song's
// records as loaded for that replay (nothing is played): the commands of the
// command table it ignores or plays only in part (sequencer/commands.h), note
// values it takes as no note, instrument features it ignores (panning
// envelopes), where a cut-off file ends and what it lacks. Tracks beyond 32
// keep a song from loading at all.
//
// The cells are read along the order list, each pattern once for every order
// position that names it, so the counts are those of one pass through the
// song (jumps, breaks and loops aside). Orders and rows count from 0, tracks
// and instruments from 1, as a tracker shows them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "module/module.h"
#include "sequencer/song_choice.h"

// One line per finding, in a fixed order; none for a song played as written.
// The module's replay is the one checked.
std::vector<std::string> xm_check_module(const Module* module);

// `xmrender --check PATH` under the replay `choice` gives the song (its
// format's, or --replay's): the findings on `out`, one line each; a song that
// cannot be loaded gives one line on `err`. Returns 0 when nothing is found,
// 1 when something is, 2 when the song cannot be loaded.
int xm_check_command(const char* path, ReplayChoice choice, std::FILE* out, std::FILE* err);
