// Checks that a loaded module is safe for the sequencer and the mixer, as a
// GoogleTest assertion over the rules in module_rules.h.
#pragma once

#include "module/module.h"

// Adds a GoogleTest failure naming the first broken rule.
void expect_playable(const Module* module);
