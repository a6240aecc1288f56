// The `tracker` replay's voice update: a trigger (from a sample offset, or
// silence past the sample's end), then volume, pan and step on every tick.
//
// Ramps: FastTracker 2's mixer moves a voice's volume to the tick's new
// value over the whole tick, and over 5 ms where the replay asks for a quick
// change (a new note, a set volume, a cut: TRACKER_QUICK_RAMP); a note cut
// off by a new one fades out in 5 ms (ft2-clone updateVoices).
//
// Levels, and the headroom they leave: FastTracker 2 scales its mix by its
// amplification setting (1 to 32) over 32, whatever the song's channel count
// (ft2-clone setAudioAmp: amp x master / (32 x 256); its normalization is by
// the 32 voices a song may have, not by the song's tracks). This replay mixes
// at ft2-clone's default, amplification 10 at master volume 256: a voice at
// full volume (final volume 65535) adds 10/32 of its sample's full scale to
// the side it is panned to, so a song clips where FastTracker 2 at that
// setting clips, and not before. The tracker's panning law then splits it:
// left x sqrt((256 - pan) / 256), right x sqrt(pan / 256) (ft2-clone
// calcPanningTab: "same formula as FT2's panning table"); a centred voice
// has 0.71 of it on each side.
#include <cmath>

#include "module/module.h"
#include "output/config.h"
#include "output/voice.h"
#include "sequencer/channel.h"
#include "sequencer/tracker.h"

namespace {

// The mixer's gains are in 255ths: 255 x 10 / 32 at full volume.
constexpr double AMPLIFICATION = 10.0;
constexpr double FULL_VOICE_VOLUME = 255.0 * AMPLIFICATION / 32.0;
constexpr double LINEAR_MIDDLE_FREQUENCY = 8363.0;
constexpr double AMIGA_CLOCK = 8363.0 * 1712.0;  // ft2-clone dPeriod2Hz
// The mixer's step must stay below 256 frames per output frame.
constexpr double HIGHEST_STEP = 255.999;
// The tracker's short volume ramp: 5 ms, rounded (ft2-clone
// quickVolRampSamples = round(rate / (1000 / 5)): 221 frames at 44,100 Hz).
std::int32_t quick_ramp_frames() { return static_cast<std::int32_t>(std::lround(mix_rate / 200.0)); }

void set_ramp_length(Voice* voice, std::int32_t frames) {
    voice->ramp_length = frames;
    voice->ramp_length_reciprocal = 1.0f / static_cast<float>(frames);
}

// sqrt(i / 256) for pans 0..256, filled when the program starts.
struct PanGains {
    double values[257];
    PanGains() {
        for (int i = 0; i <= 256; ++i) values[i] = std::sqrt(i / 256.0);
    }
};
const PanGains pan_gains;

void start_voice(Voice* voice, const Sample* sample, std::int32_t start) {
    voice->left_level = voice->right_level = 0;
    voice->ramp_remaining = 0;
    voice->position_frac = 0;
    voice->direction = 1;
    // No data, or an offset at or past the end (the loop's end when it loops):
    // the tracker shuts the voice (ft2-clone voiceTrigger).
    if (sample == nullptr || sample->data == nullptr || sample->length == 0 || start < 0 ||
        static_cast<std::uint32_t>(start) >= sample->loop_start + sample->loop_length) {
        voice->sample = nullptr;
        voice->position = 0;
        return;
    }
    voice->sample = sample;
    voice->position = start;
}

// Frequency of a period in Hz; period 0 stands the voice still.
//
// Linear periods go through the tracker's 16-bit arithmetic: it takes
// (9216 - period) & 0xFFFF, splits it into octaves of 768 and a remainder,
// and shifts a table value right by (14 - octave) & 31. Up to period 9216
// that is 8363 x 2^((4608 - period) / 768); past it (a slide below C-0) the
// subtraction wraps and the shift with it, so the voice all but stops, or
// further on runs very high (ft2-clone dPeriod2Hz, "mask needed for FT2
// period overflow quirk"; OpenMPT reproduces it, its FreqWraparound test).
double period_frequency(std::int32_t period, const Module* module) {
    period &= 0xFFFF;
    if (period == 0) return 0.0;
    if ((module->flags & FLAG_LINEAR) == 0) return AMIGA_CLOCK / period;
    const std::int32_t inverted = (9216 - period) & 0xFFFF;
    const std::int32_t shift = (14 - inverted / 768) & 31;
    const std::int32_t steps = inverted % 768 + 768 * (8 - shift);
    if (steps < POWER_STEPS_LOWEST) return 0.0;  // far below hearing
    return LINEAR_MIDDLE_FREQUENCY * power_of_two_steps(steps);
}

void set_step(Voice* voice, double frequency) {
    double step = frequency / mix_rate;
    if (step > HIGHEST_STEP) step = HIGHEST_STEP;
    const auto fixed = static_cast<std::uint64_t>(std::llround(step * 4294967296.0));
    voice->step_int = static_cast<std::int32_t>(fixed >> 32);
    voice->step_frac = static_cast<std::uint32_t>(fixed);
}

}  // namespace

void tracker_update_voice(TrackerTrack* track, const Module* module) {
    Voice* voice = track->voice;
    if (track->requests & TRACKER_TRIGGER) {
        if (voice->sample != nullptr) {
            // The old note fades out in 5 ms while the new one starts.
            set_ramp_length(voice, quick_ramp_frames());
            voice = voice_hand_over(voice);
            track->voice = voice;
        }
        start_voice(voice, track->sample, track->start_position);
    }
    // A new note rises from silence in 5 ms; other changes ramp over the tick.
    const bool quick = (track->requests & (TRACKER_TRIGGER | TRACKER_QUICK_RAMP)) != 0;
    set_ramp_length(voice, quick ? quick_ramp_frames() : tracker_tick_frames(&tracker_song));
    track->requests = 0;

    const double volume = track->final_volume * (FULL_VOICE_VOLUME / 65536.0);
    std::int32_t pan = track->final_pan & 0xFF;
    voice->volume = static_cast<std::int32_t>(std::lround(volume));
    voice->pan = pan;
    voice->left_volume = static_cast<std::int32_t>(std::lround(volume * pan_gains.values[256 - pan]));
    voice->right_volume = static_cast<std::int32_t>(std::lround(volume * pan_gains.values[pan]));
    set_step(voice, period_frequency(track->final_period, module));
}
