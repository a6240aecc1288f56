/*
 * Maps a name to the entry of all_replays whose name matches exactly; no match leaves the output
 * untouched.
 */
#include "module/replay.h"

#include <cstring>

bool replay_from_name(const char* name, Replay& replay) {
    for (Replay candidate : all_replays) {
        if (std::strcmp(name, replay_name(candidate)) == 0) {
            replay = candidate;
            return true;
        }
    }
    return false;
}
