// A build without a sound library (xmrender needs none): real devices
// never open, as on a machine with no usable audio driver.
#include "platform/sound.h"

bool sound_open(WaveOutDevice*, const WAVEFORMATEX*) { return false; }
const char* sound_open_error() { return "this build has no sound library"; }
void sound_start(WaveOutDevice*, WAVEHDR*) {}
void sound_stop(WaveOutDevice*) {}
void sound_close(WaveOutDevice*) {}
