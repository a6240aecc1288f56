// The `tracker` replay's voice update: a trigger (from a sample offset, or
// silence past the sample's end), then volume, pan and step on every tick.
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
//
// Volume ramps: FastTracker 2 has two lengths (ft2-clone voiceUpdateVolumes,
// "FT2 has two internal volume ramping lengths"). A change of volume or pan
// ramps over one tick, its whole frames: sequencer->mix_rate x 2.5 / bpm rounded down
// (samplesPerTickInt), 882 at 125 BPM. A tick on which the replayer marks the
// track IS_QuickVol ramps over 5 ms, sequencer->mix_rate / 200 rounded: 221 frames at
// 44,100 Hz (ft2-clone calcReplayerVars; OpenMPT's kFT2VolumeRamping gives
// the same, muldivr(5, rate, 1000); an older ft2-clone took rate / 200
// unrounded, 220, noting that FastTracker 2 does not round: the current
// clone and the reference player agree on 221). Marked are a note's start, an
// instrument number, a key-off without volume envelope, the volume column's
// set volume, Cxx, ECx and Txy (ft2-clone startTone, retrigVolume, keyOff,
// checkEffects, doEffects); tracker_row.cpp and tracker_effects.cpp ask for
// it with TRACKER_QUICK_RAMP. A started sample fades in from silence over
// the quick ramp, and the sound it replaces fades out over the quick ramp on
// the other voice of the track's pair (ft2-clone: the "fade out voice").
// OpenMPT differs: it ramps any change from or to silence over 5 ms too
// (ProcessRamping); the clone's rule, which is the tracker's code, is kept.
#include <cmath>

#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"

namespace {

// The mixer's gains are in 255ths: 255 x 10 / 32 at full volume.
constexpr double AMPLIFICATION = 10.0;
constexpr double FULL_VOICE_VOLUME = 255.0 * AMPLIFICATION / 32.0;
constexpr double LINEAR_MIDDLE_FREQUENCY = 8363.0;
constexpr double AMIGA_CLOCK = 8363.0 * 1712.0;  // ft2-clone dPeriod2Hz
// The mixer's step must stay below 256 frames per output frame.
constexpr double HIGHEST_STEP = 255.999;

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
// The tracker holds periods in 16 bits and finds a linear period's
// frequency from a 16-bit index, 9216 - period, as an octave (index / 768)
// and a step in it; the octave sets a shift of (14 - octave) mod 32. Past
// period 9216 (a 2xx slide goes on to 31999) the index wraps, so the pitch
// first drops to nothing and then comes back from very high, octave by
// octave (ft2-clone getFrequenceValue; OpenMPT's test FreqWraparound.xm).
double period_frequency(std::int32_t period, const Module* module) {
    const auto period16 = static_cast<std::uint16_t>(period);
    if (period16 == 0) return 0.0;
    if ((module->flags & FLAG_LINEAR) == 0) return AMIGA_CLOCK / period16;
    std::int32_t steps = 4608 - period16;
    if (period16 > 9216) {
        const std::int32_t index = static_cast<std::uint16_t>(9216 - period16);
        const std::int32_t shift = (14 - index / 768) & 31;
        steps = index % 768 + 768 * (8 - shift);
    }
    if (steps < POWER_STEPS_LOWEST) return 0.0;  // far below hearing
    return LINEAR_MIDDLE_FREQUENCY * power_of_two_steps(steps);
}

// std::llround without the library call, which showed in profiles of the
// tick: the same integer for every value below 2^62 in magnitude (the
// fraction after truncating is exact there).
std::int64_t round_half_away(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 4611686018427387904.0)) return 0;  // no such value reaches here
    auto whole = static_cast<std::int64_t>(magnitude);
    if (magnitude - static_cast<double>(whole) >= 0.5) ++whole;
    return value < 0 ? -whole : whole;
}

// The 32.32 step of a frequency at the mixing rate.
std::uint64_t step_of(double frequency, std::int32_t mix_rate) {
    double step = frequency / mix_rate;
    if (step > HIGHEST_STEP) step = HIGHEST_STEP;
    return static_cast<std::uint64_t>(round_half_away(step * 4294967296.0));
}

}  // namespace

void tracker_update_voice(const Sequencer* sequencer, TrackerTrack* track) {
    const Module* module = sequencer->module;
    Voice* voice = track->voice;
    track->quick_ramp = (track->requests & TRACKER_QUICK_RAMP) != 0;
    if (track->requests & TRACKER_TRIGGER) {
        if (voice->sample != nullptr) {
            Voice* replaced = voice;
            voice = voice_hand_over(voice);
            replaced->ramp_length = tracker_quick_ramp_frames(sequencer->mix_rate);
            track->voice = voice;
        }
        start_voice(voice, track->sample, track->start_position);
    }
    if (track->requests & TRACKER_PAN) track->heard_pan = track->final_pan & 0xFF;
    track->requests = 0;

    const double volume = track->final_volume * (FULL_VOICE_VOLUME / 65536.0);
    const std::int32_t pan = track->heard_pan;
    voice->volume = static_cast<std::int32_t>(round_half_away(volume));
    voice->pan = pan;
    voice->left_volume = static_cast<std::int32_t>(round_half_away(volume * pan_gains.values[256 - pan]));
    voice->right_volume = static_cast<std::int32_t>(round_half_away(volume * pan_gains.values[pan]));
    if (track->final_period != track->stepped_period) {
        track->stepped_period = track->final_period;
        track->step = step_of(period_frequency(track->final_period, module), sequencer->mix_rate);
    }
    voice->step_int = static_cast<std::int32_t>(track->step >> 32);
    voice->step_frac = static_cast<std::uint32_t>(track->step);
}

std::int32_t tracker_quick_ramp_frames(std::int32_t mix_rate) {
    const std::int32_t frames = (mix_rate + 100) / 200;
    return frames > 0 ? frames : 1;
}

// Set after all tracks: an Fxx on a later track changes the tick's tempo for
// every track's ramps, as the tracker sets its voices after the whole tick.
void tracker_set_ramp_lengths(Sequencer* sequencer) {
    const std::int32_t quick = tracker_quick_ramp_frames(sequencer->mix_rate);
    const std::int32_t tick = tracker_tick_frames(sequencer->tracker_song.bpm, sequencer->mix_rate);
    const std::int32_t tracks = sequencer_track_count(sequencer->module);
    for (std::int32_t t = 0; t < tracks && t < 32; ++t) {
        TrackerTrack& track = sequencer->tracker_tracks[t];
        track.voice->ramp_length = track.quick_ramp ? quick : tick;
    }
}
