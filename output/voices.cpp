#include "output/voice.h"

Voice voices[VOICE_COUNT] = {};
std::int32_t ramp_frames = 128;
float ramp_reciprocal = 1.0f / 128.0f;
