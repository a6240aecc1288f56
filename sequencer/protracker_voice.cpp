// The `protracker` replay's voice update: what Paula makes of the registers
// a track wrote this tick, as the track's mixer voice.
//
// Pitch: Paula steps through a sample once every `period` ticks of its PAL
// clock, 3,546,895 Hz (pt2-clone PAULA_PAL_CLK); a period of 0 counts as
// 65536 and one below 113 as 113 (pt2-clone paulaSetPeriod). The voice's
// step is that rate over sequencer->mix_rate in 32.32, formed in integers
// (the same on every build); at 8,000 Hz the fastest, period 113, is below 4.
//
// Panning: ProTracker's Amiga wires tracks 0 and 3 to the left, 1 and 2 to
// the right (pt2-clone paulaGenerateSamples: L R R L); tracks past 4 repeat
// it, as 6- and 8-track files are played elsewhere. Hard left and right:
// openmpt123 narrows it (its MOD channels sit at 64 and 192 of 256), the
// Amiga does not.
//
// Level: a track at volume 64 adds `track_gain` 255ths of its sample's full
// scale to its side; the gain is 255 over the tracks on the busier side, at
// least 2. A 4-track song then gets 127, just under half of full scale a
// track, so two tracks at volume 64 on one side never clip: the Amiga's own
// proportion, where each side's output is the sum of its two channels' DACs,
// each swinging half the side's range. It is also openmpt123's level for a
// 4-track MOD (a track at volume 64 gives 0.375 + 0.125 of full scale over
// its two sides; measured on a square wave), and like openmpt123 the gain
// halves for 8 tracks.
//
// Ramps: Paula changes volume and starts samples at once, which clicks; the
// mixer ramps over what openmpt123 uses for MODs: a change up over 363 us,
// a change down over 952 us (16 and 42 frames at 44,100 Hz; measured on its
// renders of a note start, a Cxx and an Axy). A new note fades in from
// silence over the first, and the sound it replaces fades out on the pair's
// other voice over the second, as openmpt123 fades it.
//
// The sample swap: a sample number without a note sets Paula's next loop,
// which Paula takes when the running pass of the sample or of its loop ends
// (pt2-clone playVoice, then intMusic's paulaSetData / paulaSetLength). The
// voice is given it as next_sample and the mixer takes it at that boundary.
// A voice whose sample has already ended plays ProTracker's one-word idle
// loop, so a looping sample's loop starts at once.
#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/protracker.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"

namespace {

constexpr std::uint64_t PAULA_CLOCK = 3546895;
constexpr std::uint32_t ZERO_PERIOD = 65536;
constexpr std::uint32_t LOWEST_PERIOD = 113;
constexpr std::int64_t RAMP_UP_MICROSECONDS = 363;
constexpr std::int64_t RAMP_DOWN_MICROSECONDS = 952;
constexpr std::int32_t FULL_VOLUME = 64;

std::int32_t ramp_frames(std::int64_t microseconds, std::int32_t mix_rate) {
    const auto frames = static_cast<std::int32_t>((mix_rate * microseconds + 500000) / 1000000);
    return frames > 0 ? frames : 1;
}

std::uint64_t step_of_period(std::uint16_t period, std::int32_t mix_rate) {
    std::uint32_t paula_period = period == 0 ? ZERO_PERIOD : period;
    if (paula_period < LOWEST_PERIOD) paula_period = LOWEST_PERIOD;
    const std::uint64_t divisor = std::uint64_t{paula_period} * static_cast<std::uint64_t>(mix_rate);
    return ((PAULA_CLOCK << 32) + divisor / 2) / divisor;
}

bool on_left(std::int32_t track_index) {
    const std::int32_t lane = track_index & 3;
    return lane == 0 || lane == 3;
}

bool loops(const Sample* sample) {
    return sample != nullptr && sample->data != nullptr && (sample->loop_mode & LOOP_FORWARD) != 0 &&
           sample->loop_length > 0;
}

// From `position` (-1: nothing to play), at silence, forward.
void start_voice(Voice* voice, const Sample* sample, std::int32_t position) {
    voice->left_level = voice->right_level = 0;
    voice->ramp_remaining = 0;
    voice->position_frac = 0;
    voice->direction = 1;
    voice->next_sample = nullptr;
    if (sample == nullptr || sample->data == nullptr || position < 0 ||
        static_cast<std::uint32_t>(position) >= sample->length) {
        voice->sample = nullptr;
        voice->position = 0;
        return;
    }
    voice->sample = sample;
    voice->position = position;
}

// Where a restart plays from: its start, unless 9xx left a run of one word
// short of the end (an offset past it), which ends at once in the loop.
std::int32_t trigger_position(const ProtrackerTrack* track) {
    const Sample* sample = track->sample;
    if (sample == nullptr) return -1;
    const std::int64_t run_end = std::int64_t{track->trigger_start} + 2 * std::int64_t{track->trigger_length_words};
    if (run_end >= sample->length) return track->trigger_start;
    return loops(sample) ? static_cast<std::int32_t>(sample->loop_start) : -1;
}

void restart(const Sequencer* sequencer, ProtrackerTrack* track) {
    Voice* voice = track->voice;
    if (voice->sample != nullptr) {
        Voice* replaced = voice;
        voice = voice_hand_over(voice);
        replaced->ramp_length = ramp_frames(RAMP_DOWN_MICROSECONDS, sequencer->mix_rate);
        replaced->next_sample = nullptr;
        track->voice = voice;
    }
    start_voice(voice, track->sample, trigger_position(track));
    track->dma_on = true;
}

// Paula's next loop as a sample number set it.
void take_loop(ProtrackerTrack* track) {
    Voice* voice = track->voice;
    const Sample* next = track->paula_loop;
    if (voice->sample == nullptr) {
        if (track->dma_on && loops(next)) start_voice(voice, next, static_cast<std::int32_t>(next->loop_start));
    } else if (voice->sample != next) {
        // A sample without sound is silence when its turn comes.
        voice->next_sample = next != nullptr ? next : &dummy_sample;
    } else {
        voice->next_sample = nullptr;
    }
}

}  // namespace

void protracker_update_voice(const Sequencer* sequencer, ProtrackerTrack* track, std::int32_t track_index) {
    if (track->trigger)
        restart(sequencer, track);
    else if (track->new_loop)
        take_loop(track);
    track->trigger = false;
    track->new_loop = false;

    Voice* voice = track->voice;
    const std::int32_t gain = sequencer->protracker_song.track_gain;
    const std::int32_t level = (track->paula_volume * gain + FULL_VOLUME / 2) / FULL_VOLUME;
    const bool left = on_left(track_index);
    const std::int32_t up_or_down = level * 256 > voice->left_level + voice->right_level ? RAMP_UP_MICROSECONDS
                                                                                          : RAMP_DOWN_MICROSECONDS;
    voice->ramp_length = ramp_frames(up_or_down, sequencer->mix_rate);
    voice->volume = level;
    voice->pan = left ? 0 : 255;
    voice->left_volume = left ? level : 0;
    voice->right_volume = left ? 0 : level;
    if (track->paula_period != track->stepped_period) {
        track->stepped_period = track->paula_period;
        track->step = step_of_period(track->paula_period, sequencer->mix_rate);
    }
    voice->step_int = static_cast<std::int32_t>(track->step >> 32);
    voice->step_frac = static_cast<std::uint32_t>(track->step);
}

std::int32_t protracker_track_gain(std::int32_t tracks) {
    std::int32_t left = 0;
    for (std::int32_t t = 0; t < tracks; ++t)
        if (on_left(t)) ++left;
    std::int32_t busier = left > tracks - left ? left : tracks - left;
    if (busier < 2) busier = 2;
    return 255 / busier;
}
