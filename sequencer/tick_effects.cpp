// sequencer_effects: the ticks of a row after the first. Envelopes and
// fade-out go on, and the volume column and the effects continue what the row
// started, from the memories the row set.
#include <cmath>

#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/commands.h"
#include "sequencer/track_steps.h"

namespace {

constexpr std::int32_t PORTA_UP_FLOOR = 56;  // 1xx never takes the period below this

// The phase moves after the vibrato has used it, wrapping within -32..31.
void advance_vibrato_phase(Channel* channel) {
    std::int8_t position = static_cast<std::int8_t>(channel->vibrato_position + channel->vibrato_speed);
    if (position > 31) position = static_cast<std::int8_t>(position - 64);
    channel->vibrato_position = position;
}

// Axy / 6xy from the shared memory: an upward slide wins over a downward one.
void volume_slide(Channel* channel) {
    const std::uint8_t up = channel->volume_slide >> 4;
    const std::uint8_t down = channel->volume_slide & 0x0F;
    if (up != 0)
        channel_volume_up(channel, up);
    else if (down != 0)
        channel_volume_down(channel, down);
    channel->update_flags |= UPDATE_VOLUME;
}

// Pitch offset of an arpeggio step of some semitones. Amiga periods shrink
// as the pitch rises, so there the offset is the (negative) change of period.
std::int32_t arpeggio_delta(const Module* module, const Channel* channel, std::uint8_t semitones) {
    if ((module->flags & FLAG_LINEAR) != 0) return 64 * semitones;
    const double raised = channel->period * power_of_two_semitones_down(semitones);
    return static_cast<std::int32_t>(std::nearbyint(raised)) - channel->period;
}

void tick_volume_column(const Sequencer* sequencer, Channel* channel, std::uint8_t volume_byte) {
    const std::uint8_t nibble = volume_byte & 0x0F;
    switch (command_in_force(sequencer->commands_switched_off, volume_command(volume_byte))) {
    case Command::vol_6x:  // 6x: volume slide down
        channel_volume_down(channel, nibble);
        break;
    case Command::vol_7x:  // 7x: volume slide up
        channel_volume_up(channel, nibble);
        break;
    case Command::vol_Bx:  // Bx: vibrato at depth x
        channel->vibrato_depth = nibble;
        channel_vibrato(channel);
        advance_vibrato_phase(channel);
        break;
    case Command::vol_Dx: case Command::vol_Ex:  // Dx / Ex: pan slide down / up
        channel_volume_column_pan_slide(channel, volume_byte);
        break;
    case Command::vol_Fx:  // Fx: tone portamento
        channel_tone_porta(channel);
        break;
    default:  // set volume, 8x, 9x, Ax and Cx act on the row only
        break;
    }
}

void tick_effect(const Sequencer* sequencer, Channel* channel, const Cell& cell) {
    const Module* module = sequencer->module;
    const std::uint8_t x = cell.param >> 4;
    const std::uint8_t y = cell.param & 0x0F;
    switch (command_in_force(sequencer->commands_switched_off, effect_command(cell.effect, cell.param))) {
    case Command::fx_0xy:  // 0xy: arpeggio, note / +x / +y semitones in turn (000 is no command)
        switch (sequencer->tick % 3) {
        case 1: channel->period_delta = arpeggio_delta(module, channel, x); break;
        case 2: channel->period_delta = arpeggio_delta(module, channel, y); break;
        default: break;
        }
        channel->update_flags |= UPDATE_FREQUENCY;
        break;
    case Command::fx_1xx:  // 1xx: portamento up, floor 56
        channel->period = period_add(channel->period, -4 * channel->porta_up_speed);
        channel->period_delta = 0;
        if (channel->period < PORTA_UP_FLOOR) channel->period = PORTA_UP_FLOOR;
        channel->update_flags |= UPDATE_FREQUENCY;
        break;
    case Command::fx_2xx:  // 2xx: portamento down, no floor of its own
        channel->period = period_add(channel->period, 4 * channel->porta_down_speed);
        channel->period_delta = 0;
        channel->update_flags |= UPDATE_FREQUENCY;
        break;
    case Command::fx_3xx:  // 3xx: tone portamento
        channel->period_delta = 0;
        channel_tone_porta(channel);
        break;
    case Command::fx_4xy:  // 4xy: vibrato
        channel_vibrato(channel);
        advance_vibrato_phase(channel);
        break;
    case Command::fx_6xy:  // 6xy: vibrato and volume slide
        channel_vibrato(channel);
        advance_vibrato_phase(channel);
        volume_slide(channel);
        break;
    case Command::fx_Axy:  // Axy: volume slide
        volume_slide(channel);
        break;
    case Command::fx_ECx:  // ECx: note cut at tick x
        if (sequencer->tick == y) {
            channel->volume = 0;
            channel->update_flags |= UPDATE_VOLUME;
        }
        break;
    default:  // 5xy and everything else: no tick action
        break;
    }
}

void tick_track(const Sequencer* sequencer, Channel* channel, const Cell& cell) {
    const Module* module = sequencer->module;
    const InstrumentInForce in_force = channel_instrument_in_force(channel, module);
    const Instrument* instrument = in_force.instrument;

    channel->period_delta = 0;
    channel->update_flags = 0;

    channel_step_volume_envelope(sequencer, channel, instrument);
    channel_fade_out(sequencer, channel, instrument);

    tick_volume_column(sequencer, channel, cell.volume);
    tick_effect(sequencer, channel, cell);

    channel_auto_vibrato(sequencer, channel, instrument);
    channel_update_voice(sequencer, channel, in_force.sample);
}

}  // namespace

void sequencer_effects(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    const Cell* cells = sequencer_current_cells(sequencer);
    if (cells == nullptr) return;
    const std::int32_t track_count = sequencer_track_count(module);
    for (std::int32_t track = 0; track < track_count; ++track) tick_track(sequencer, &sequencer->channels[track], cells[track]);
}

void channel_tone_porta(Channel* channel) {
    const std::int32_t step = 4 * channel->porta_speed;
    if (channel->period < channel->porta_target) {
        channel->period = period_add(channel->period, step);
        if (channel->period > channel->porta_target) channel->period = channel->porta_target;
    } else if (channel->period > channel->porta_target) {
        channel->period = period_add(channel->period, -step);
        if (channel->period < channel->porta_target) channel->period = channel->porta_target;
    }
    channel->update_flags |= UPDATE_FREQUENCY;
}
