// Turns a track's requests for this tick into settings of its mixer voice:
// trigger (with the hand-over to the partner voice), volume, pan, step.
#include <cmath>

#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"

namespace {

constexpr std::int32_t PARTNER_DISTANCE = 32;
constexpr std::int32_t LINEAR_MIDDLE_PERIOD = 4608;   // C-4 at 8363 Hz
constexpr double LINEAR_PERIODS_PER_OCTAVE = 768.0;
constexpr double LINEAR_MIDDLE_FREQUENCY = 8363.0;
constexpr std::int64_t AMIGA_CLOCK = 14317056;
constexpr std::int64_t LOWEST_FREQUENCY = 100;
// The mixer's step must stay below 256 frames per output frame.
constexpr std::int64_t highest_frequency(std::int32_t mix_rate) { return 256LL * mix_rate - 1; }
// 255 * 2^-35: full volume (64 * 64 * 65536 * 64) gives 127.5.
constexpr double VOLUME_SCALE = 255.0 / 34359738368.0;
// The voice volume stays where volume * 255 fits in 32 bits.
constexpr double VOICE_VOLUME_LIMIT = 2147483647.0 / 255.0;

std::int32_t pan_share(std::int32_t volume, std::int32_t pan) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(volume) * pan / 255);
}

// The XM convention: pan 0 is full left, 255 full right.
void set_pan_split(Voice* voice) {
    voice->left_volume = pan_share(voice->volume, 255 - voice->pan);
    voice->right_volume = pan_share(voice->volume, voice->pan);
}

}  // namespace

// Moves a track to the other voice of its pair; the old voice keeps playing
// with volume targets of 0, so the mixer ramps it out.
Voice* voice_hand_over(Voice* voice) {
    const std::int32_t index = voice->index;
    if (index < 0 || index >= VOICE_COUNT) return voice;
    const std::int32_t partner_index = index < PARTNER_DISTANCE ? index + PARTNER_DISTANCE : index - PARTNER_DISTANCE;
    // Voices sit in one array, each at its own index.
    Voice* partner = voice + (partner_index - index);
    *partner = *voice;
    partner->index = partner_index;
    partner->handed_over = false;
    voice->handed_over = true;
    voice->volume = 0;
    voice->left_volume = 0;
    voice->right_volume = 0;
    return partner;
}

namespace {

Voice* hand_over(Channel* channel, Voice* voice) {
    channel->voice = voice_hand_over(voice);
    return channel->voice;
}

void start_sample(Voice* voice, const Sample* sample) {
    voice->sample = sample;
    // From the first value, forward, with levels at silence and no ramp yet.
    voice->position = 0;
    voice->position_frac = 0;
    voice->direction = 1;
    voice->left_level = voice->right_level = 0;
    voice->ramp_remaining = 0;
}

// Four products, each rounded to single precision before the next factor.
std::int32_t voice_volume(const Sequencer* sequencer, const Channel* channel) {
    const float m1 = static_cast<float>(static_cast<std::int64_t>(channel->volume) * channel->env_volume);
    const float m2 = static_cast<float>(static_cast<double>(m1) * channel->fadeout_volume);
    const float m3 = static_cast<float>(static_cast<double>(m2) * sequencer->current_global_volume);
    double m4 = static_cast<float>(static_cast<double>(m3) * VOLUME_SCALE);
    if (m4 > VOICE_VOLUME_LIMIT) m4 = VOICE_VOLUME_LIMIT;
    if (m4 < -VOICE_VOLUME_LIMIT) m4 = -VOICE_VOLUME_LIMIT;
    return static_cast<std::int32_t>(std::nearbyint(m4));
}

std::int64_t voice_frequency(std::int64_t period, std::int64_t period_delta, std::uint16_t flags,
                             std::int32_t mix_rate) {
    const std::int64_t HIGHEST_FREQUENCY = highest_frequency(mix_rate);
    if (flags & FLAG_LINEAR) {
        // A positive offset raises the pitch: 64 units a semitone, 768 an octave.
        const std::int64_t steps = (LINEAR_MIDDLE_PERIOD - period) + period_delta;
        // Past these the frequency is at a clamp of set_step whatever the
        // power's last bit; math_pow is only ever asked within them.
        // 2^(8192 / 768) = 2^(32/3) exceeds 1625, as 1625^3 < 2^32.
        static_assert(POWER_STEPS_HIGHEST == 8192 && 1625LL * 1625 * 1625 < (1LL << 32));
        static_assert(LINEAR_MIDDLE_FREQUENCY / 1625 < LOWEST_FREQUENCY);
        static_assert(LINEAR_MIDDLE_FREQUENCY * 1625 > highest_frequency(HIGHEST_MIX_RATE));
        if (steps < -POWER_STEPS_HIGHEST) return LOWEST_FREQUENCY;
        if (steps > POWER_STEPS_HIGHEST) return HIGHEST_FREQUENCY;
        static_assert(LINEAR_PERIODS_PER_OCTAVE == 768.0);
        const double frequency =
            std::nearbyint(LINEAR_MIDDLE_FREQUENCY * power_of_two_steps(static_cast<std::int32_t>(steps)));
        return frequency < static_cast<double>(HIGHEST_FREQUENCY) ? static_cast<std::int64_t>(frequency)
                                                                  : HIGHEST_FREQUENCY;
    }
    // Amiga table; the constant is 14317056, not 8363 * 1712.
    return AMIGA_CLOCK / (period + period_delta);
}

void set_step(Voice* voice, std::int64_t frequency, std::int32_t mix_rate) {
    if (frequency < LOWEST_FREQUENCY) frequency = LOWEST_FREQUENCY;
    if (frequency > highest_frequency(mix_rate)) frequency = highest_frequency(mix_rate);
    voice->step_int = static_cast<std::int32_t>(frequency / mix_rate);
    voice->step_frac = static_cast<std::uint32_t>((static_cast<std::uint64_t>(frequency % mix_rate) << 32) / mix_rate);
}

}  // namespace

void channel_update_voice(const Sequencer* sequencer, Channel* channel, const Sample* sample) {
    const Module* module = sequencer->module;
    Voice* voice = channel->voice;
    const std::int64_t period = channel->period;
    const std::int64_t period_delta = channel->period_delta;

    // A zero period sum has no frequency (and would divide by 0 in the Amiga table).
    if (period + period_delta == 0) channel->update_flags &= static_cast<std::uint8_t>(~UPDATE_FREQUENCY);

    if (channel->update_flags & UPDATE_TRIGGER) {
        if (voice->sample != nullptr) voice = hand_over(channel, voice);
        start_sample(voice, sample);
    }
    if (channel->update_flags & UPDATE_VOLUME) {
        voice->volume = voice_volume(sequencer, channel);
        set_pan_split(voice);
    }
    if (channel->update_flags & UPDATE_PAN) {
        std::int32_t pan = channel->pan;
        if (pan < 0) pan = 0;
        if (pan > 255) pan = 255;
        voice->pan = pan;
        set_pan_split(voice);
    }
    if (channel->update_flags & UPDATE_FREQUENCY)
        set_step(voice, voice_frequency(period, period_delta, module->flags, sequencer->mix_rate), sequencer->mix_rate);
}
