// Checks that a loaded module is safe for the sequencer and the mixer: every
// index the replay can form from it stays inside its record or buffer.
#pragma once

#include "module/module.h"

// Adds a GoogleTest failure for every broken rule and touches every cell and
// every sample value (so a short buffer shows under AddressSanitizer).
void expect_playable(const Module* module);
