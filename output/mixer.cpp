// Placeholder until the mixer lands.
#include "output/voice.h"
void mixer_mix(float*, std::int32_t) {}
