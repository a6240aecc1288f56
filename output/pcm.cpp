// Placeholder until the mixer lands.
#include "output/voice.h"
void mix_to_pcm16(std::int16_t*, const float*, std::int32_t) {}
