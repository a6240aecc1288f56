// Placeholder until tick effects land.
#include "sequencer/channel.h"
void sequencer_effects(Module*) {}
void channel_tone_porta(Channel*) {}
