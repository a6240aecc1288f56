// What this player will not play as a tracker would, found by reading a
// loaded song's records (nothing is played).
#pragma once

#include <cstdio>

// `xmrender --check PATH`: the findings on `out`, one line each; a song that
// cannot be loaded gives one line on `err`. Returns 0 when nothing is found,
// 1 when something is, 2 when the song cannot be loaded.
int xm_check_command(const char* path, std::FILE* out, std::FILE* err);
