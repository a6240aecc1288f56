#include "sequencer/commands.h"

std::uint64_t commands_switched_off = 0;
