// The rules that make a loaded module safe for the sequencer and the mixer:
// every index the replay can form from it stays inside its record or buffer.
// Plain code (no test framework), so that the loader's fuzz target checks
// the same rules as the tests.
#pragma once

#include "module/module.h"

// The first rule `module` breaks, as text, or nullptr when it keeps them all.
// Reads every cell and every sample value on the way (so a short buffer
// shows under AddressSanitizer).
const char* module_broken_rule(const Module* module);
