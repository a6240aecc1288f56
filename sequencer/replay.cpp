#include "sequencer/replay.h"

#include <cstring>
#include <initializer_list>

bool replay_from_name(const char* name, Replay& replay) {
    for (Replay candidate : {Replay::spec, Replay::tracker}) {
        if (std::strcmp(name, replay_name(candidate)) == 0) {
            replay = candidate;
            return true;
        }
    }
    return false;
}
