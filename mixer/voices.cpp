/*
 * Resets every voice slot to a default Voice numbered by its position, then stores the ramp
 * settings.
 */
#include "mixer/mixer.h"

void mixer_reset(Mixer* mixer, std::int32_t ramp_frames, float ramp_reciprocal) {
    for (int i = 0; i < VOICE_COUNT; ++i) {
        mixer->voices[i] = Voice{};
        mixer->voices[i].index = i;
        mixer->voices[i].step_int = 1;
    }
    mixer->ramp_frames = ramp_frames;
    mixer->ramp_reciprocal = ramp_reciprocal;
}
