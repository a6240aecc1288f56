// The tracker replay: FastTracker 2's playback of every XM feature. Its own
// row and tick rules go here as they are built, beside the spec replay's
// (row.cpp, ticks.cpp, tick.cpp), reading the same command table; a command
// it plays as FastTracker 2 does is marked played for it there. Until then
// each of its ticks is the spec replay's.
#include "module/module.h"
#include "sequencer/channel.h"

void tracker_tick(Module* module) { sequencer_tick(module); }
