// Placeholder until the tick driver lands.
#include "module/module.h"
#include "sequencer/channel.h"
Channel channels[CHANNEL_COUNT] = {};
void sequencer_tick(Module*) {}
void sequencer_set_bpm(Module* module, std::int32_t) { module->samples_per_tick = 882; }
std::int32_t sequencer_track_count(const Module*) { return 0; }
