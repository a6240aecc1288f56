// The row tick: every track reads its cell, latches note and instrument,
// applies the volume column and the row part of its effect, and hands the
// result to its voice.
#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/row_context.h"

namespace {

constexpr std::uint8_t EFFECT_TONE_PORTA = 0x3;
constexpr std::uint8_t EFFECT_TONE_PORTA_VOLUME_SLIDE = 0x5;

// Period of a 0-based note (after the sample's relative note) in the linear table.
std::int32_t linear_period(std::uint8_t note, std::int8_t finetune) {
    return 7680 - 64 * note - finetune / 2;
}

// The row part of the extended effects Exy: x picks the command, y is its value.
void row_extended_effect(Module* module, Channel* channel, std::uint8_t command, std::uint8_t value) {
    switch (command) {
    case 0x6:  // E6x: pattern loop
        if (value == 0) {
            channel->loop_row = module->row;
            break;
        }
        if (channel->loop_count == 0)
            channel->loop_count = value;
        else
            channel->loop_count -= 1;
        if (channel->loop_count != 0) module->next_row = channel->loop_row;
        break;
    case 0xC:  // ECx: note cut, on a later tick
        break;
    case 0xE:  // EEx: pattern delay, in rows of the speed in force now
        module->pattern_delay_ticks = value * module->speed;
        break;
    default:  // every other Exy does nothing
        break;
    }
}

void row_effect(Module* module, Channel* channel, const Cell& cell) {
    const std::uint8_t param = cell.param;
    const std::uint8_t x = param >> 4;
    const std::uint8_t y = param & 0x0F;
    switch (cell.effect) {
    case 0x0:  // 0xy: arpeggio, later ticks only
        break;
    case 0x1:  // 1xx: portamento up
        if (param != 0) channel->porta_up_speed = param;
        break;
    case 0x2:  // 2xx: portamento down
        if (param != 0) channel->porta_down_speed = param;
        break;
    case 0x3:  // 3xx: tone portamento; the note only sets the destination
        if (param != 0) channel->porta_speed = param;
        channel->porta_target = channel->target_period;
        channel->update_flags &= static_cast<std::uint8_t>(~(UPDATE_TRIGGER | UPDATE_FREQUENCY));
        break;
    case 0x4:  // 4xy: vibrato; the row uses the phase without advancing it
        if (x != 0) channel->vibrato_speed = x;
        if (y != 0) channel->vibrato_depth = y;
        channel_vibrato(channel);
        break;
    case 0x5:  // 5xy: holds back the latch like 3xx, nothing more
        break;
    case 0x6:  // 6xy: vibrato and volume slide
        if (param != 0) channel->volume_slide = param;
        channel_vibrato(channel);
        break;
    case 0x8:  // 8xx: set panning
        channel->pan = param;
        channel->update_flags |= UPDATE_PAN;
        break;
    case 0xA:  // Axy: volume slide, later ticks
        if (param != 0) channel->volume_slide = param;
        break;
    case 0xC:  // Cxx: set volume, not limited to 64
        channel->volume = param;
        channel->update_flags |= UPDATE_VOLUME;
        break;
    case 0xD: {  // Dxy: pattern break; the digits are taken as they are
        const std::int32_t break_row = 10 * x + y;
        module->next_row = break_row > 63 ? 0 : break_row;
        const std::int32_t following = module->order_position + 1;
        module->next_order = following >= module->song_length ? 0 : following;
        break;
    }
    case 0xE:
        row_extended_effect(module, channel, x, y);
        break;
    case 0xF:  // Fxx: speed below 32, tempo from 32
        if (param < 32)
            module->speed = param;
        else
            sequencer_set_bpm(module, param);
        break;
    case EFFECT_KEY_OFF:  // Kxx: keyed off with the note column, on the row
        break;
    default:  // 7xy, 9xx, Bxx and the rest do nothing
        break;
    }
}

void row_track(Module* module, Channel* channel, const Cell& cell) {
    const bool porta = cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
    const bool has_note = cell_is_note(cell.note);

    // Under a tone portamento the track keeps its instrument and note.
    if (cell.instrument != 0 && !porta) channel->instrument = cell.instrument - 1;
    if (has_note && !porta) channel->note = cell.note - 1;

    const InstrumentInForce in_force = channel_instrument_in_force(channel, module);
    const Instrument* instrument = in_force.instrument;
    const Sample* sample = in_force.sample;

    channel->update_flags = 0;
    if (has_note) {
        const std::uint8_t note = static_cast<std::uint8_t>(cell.note - 1 + sample->relative_note);
        const std::int32_t period = linear_period(note, sample->finetune);
        channel->target_period =
            (module->flags & FLAG_LINEAR) != 0 ? period : amiga_period_from_linear(period);
        if (!porta) channel->period = channel->target_period;
        channel->update_flags = UPDATE_TRIGGER;
    }
    channel->period_delta = 0;
    channel->update_flags |= UPDATE_FREQUENCY | UPDATE_VOLUME;

    if (cell.instrument != 0) channel_start_instrument(channel, sample);
    if (cell.volume != 0) channel_volume_command(channel, cell.volume);
    if (cell.note == NOTE_KEY_OFF || cell.effect == EFFECT_KEY_OFF) channel->key_off = 1;

    if ((instrument->volume_type & ENV_ON) != 0)
        channel_step_volume_envelope(channel, instrument);
    else if (channel->key_off)
        channel->env_volume = 0;  // no envelope to release: a key-off cuts the note
    channel_fade_out(channel, instrument);

    row_effect(module, channel, cell);
    channel_auto_vibrato(channel, instrument);
    channel_update_voice(channel, sample, module);
}

}  // namespace

void sequencer_row(Module* module) {
    module->next_order = -1;
    module->next_row = -1;
    const Cell* cells = sequencer_current_cells(module);
    if (cells == nullptr) return;
    const std::int32_t track_count = sequencer_track_count(module);
    for (std::int32_t track = 0; track < track_count; ++track) row_track(module, &channels[track], cells[track]);
}

void channel_start_instrument(Channel* channel, const Sample* sample) {
    channel->volume = sample->volume;
    channel->pan = static_cast<std::int32_t>(sample->panning);
    channel->env_volume = 64;
    channel->env_tick = 0;
    channel->env_point = 0;
    channel->env_delta = 0;
    channel->env_done = 0;
    channel->key_off = 0;
    channel->fadeout_volume = 65536;
    channel->autovib_position = 0;
    channel->autovib_sweep = 0;
    channel->vibrato_position = 0;
    channel->update_flags |= UPDATE_VOLUME | UPDATE_PAN;
}

void channel_volume_command(Channel* channel, std::uint8_t volume_byte) {
    const std::uint8_t nibble = volume_byte & 0x0F;
    switch (volume_byte >> 4) {
    case 0x1: case 0x2: case 0x3: case 0x4:  // set volume 0..63
        channel->volume = volume_byte - 0x10;
        channel->update_flags |= UPDATE_VOLUME;
        break;
    case 0x5:  // 0x50 sets 64; 0x51..0x5F do nothing
        if (volume_byte == 0x50) {
            channel->volume = 64;
            channel->update_flags |= UPDATE_VOLUME;
        }
        break;
    case 0x6: case 0x8:  // 6x / 8x: volume down; 6x slides on the later ticks too
        channel_volume_down(channel, nibble);
        break;
    case 0x7: case 0x9:  // 7x / 9x: volume up; 7x slides on the later ticks too
        channel_volume_up(channel, nibble);
        break;
    case 0xA:  // Ax: vibrato speed
        channel->vibrato_speed = nibble;
        break;
    case 0xB:  // Bx: vibrato depth
        channel->vibrato_depth = nibble;
        break;
    case 0xC:  // Cx: set panning
        channel->pan = nibble * 16;
        channel->update_flags |= UPDATE_PAN;
        break;
    case 0xD: case 0xE:  // Dx / Ex: pan slide down / up
        channel_volume_column_pan_slide(channel, volume_byte);
        break;
    case 0xF:  // Fx: tone portamento toward the last note; the note latch still happened
        if (nibble != 0) channel->porta_speed = nibble * 16;
        channel->porta_target = channel->target_period;
        channel->update_flags &= static_cast<std::uint8_t>(~UPDATE_TRIGGER);
        break;
    default:  // 0x01..0x0F do nothing
        break;
    }
}
