// The vibrato effect and the instrument's automatic vibrato: pitch offsets in
// period units for the current tick.
#include <cmath>

#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/commands.h"

namespace {

// An instrument's auto-vibrato waveforms.
constexpr std::uint8_t AUTO_VIBRATO_SINE = 0, AUTO_VIBRATO_SQUARE = 1, AUTO_VIBRATO_RAMP_DOWN = 2,
                       AUTO_VIBRATO_RAMP_UP = 3;

// 3.141592 as a double, not pi.
constexpr double VIBRATO_PI = 3.141592;
// 3.141592 rounded to single precision, used as a double.
constexpr double AUTO_VIBRATO_PI = 3.1415920257568359375;

// Wave value -64..64 at phase 0..255. A wave number without a shape gives a
// flat line: no auto-vibrato.
std::int32_t auto_vibrato_wave(std::uint8_t type, std::int32_t phase) {
    switch (type) {
    case AUTO_VIBRATO_SINE:
        return static_cast<std::int32_t>(std::nearbyint(auto_vibrato_sine(phase) * 64));
    case AUTO_VIBRATO_SQUARE:
        return phase < 128 ? 64 : -64;
    case AUTO_VIBRATO_RAMP_DOWN:
        return (128 - ((phase + 128) & 255)) >> 1;
    case AUTO_VIBRATO_RAMP_UP:
        return (128 - ((384 - phase) & 255)) >> 1;
    default:
        return 0;
    }
}

}  // namespace

double vibrato_sine_argument(std::int32_t position) { return ((2 * position) * VIBRATO_PI) * 0.015625; }

double auto_vibrato_sine_argument(std::int32_t phase) { return ((2.0 * phase) * AUTO_VIBRATO_PI) * 0.00390625; }

void channel_vibrato(Channel* channel) {
    const std::int32_t position = channel->vibrato_position;
    const double wave = std::fabs(vibrato_sine(channel->vibrato_position)) * 256;
    const std::int32_t magnitude = static_cast<std::int32_t>(std::nearbyint(wave));
    // A multiple of 4 period units.
    const std::int32_t depth = ((magnitude * channel->vibrato_depth) >> 5) & ~3;
    channel->period_delta = position >= 0 ? -depth : depth;
    channel->update_flags |= UPDATE_FREQUENCY;
}

void channel_auto_vibrato(const Sequencer* sequencer, Channel* channel, const Instrument* instrument) {
    const std::uint8_t depth = command_is_off(sequencer->commands_switched_off, Command::ins_auto_vibrato) ? 0 : instrument->vibrato_depth;
    std::int64_t amount =
        static_cast<std::int64_t>(auto_vibrato_wave(instrument->vibrato_type, channel->autovib_position)) * depth;
    // Ramp-in: 0 on the first tick after the instrument start, full after the sweep.
    if (instrument->vibrato_sweep != 0) amount = amount * channel->autovib_sweep / instrument->vibrato_sweep;
    // Shifting a negative amount rounds toward minus infinity: -1 stays -1.
    channel->period_delta += static_cast<std::int32_t>(amount >> 6);

    channel->autovib_sweep += 1;
    if (channel->autovib_sweep > instrument->vibrato_sweep) channel->autovib_sweep = instrument->vibrato_sweep;
    channel->autovib_position += instrument->vibrato_rate;
    if (channel->autovib_position > 255) channel->autovib_position -= 256;
    // Every track's frequency is recomputed on every tick.
    channel->update_flags |= UPDATE_FREQUENCY;
}
