// The row tick: every track reads its cell, latches note and instrument,
// applies the volume column and the row part of its effect, and hands the
// result to its voice.
#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/commands.h"
#include "sequencer/track_steps.h"

namespace {

// Period of a 0-based note (after the sample's relative note) in the linear table.
std::int32_t linear_period(std::uint8_t note, std::int8_t finetune) {
    return 7680 - 64 * note - finetune / 2;
}

// The row part of the effect column, by the command table; x and y are the
// parameter's digits (y alone is an Exy command's value).
void row_effect(Sequencer* sequencer, Channel* channel, const Cell& cell, Command command) {
    const Module* module = sequencer->module;
    const std::uint8_t param = cell.param;
    const std::uint8_t x = param >> 4;
    const std::uint8_t y = param & 0x0F;
    switch (command) {
    case Command::fx_0xy:  // 0xy: arpeggio, later ticks only
        break;
    case Command::fx_1xx:  // 1xx: portamento up
        if (param != 0) channel->porta_up_speed = param;
        break;
    case Command::fx_2xx:  // 2xx: portamento down
        if (param != 0) channel->porta_down_speed = param;
        break;
    case Command::fx_3xx:  // 3xx: tone portamento; the note only sets the destination
        if (param != 0) channel->porta_speed = param;
        channel->porta_target = channel->target_period;
        channel->update_flags &= static_cast<std::uint8_t>(~(UPDATE_TRIGGER | UPDATE_FREQUENCY));
        break;
    case Command::fx_4xy:  // 4xy: vibrato; the row uses the phase without advancing it
        if (x != 0) channel->vibrato_speed = x;
        if (y != 0) channel->vibrato_depth = y;
        channel_vibrato(channel);
        break;
    case Command::fx_5xy:  // 5xy: holds back the latch like 3xx, nothing more
        break;
    case Command::fx_6xy:  // 6xy: vibrato and volume slide
        if (param != 0) channel->volume_slide = param;
        channel_vibrato(channel);
        break;
    case Command::fx_8xx:  // 8xx: set panning
        channel->pan = param;
        channel->update_flags |= UPDATE_PAN;
        break;
    case Command::fx_Axy:  // Axy: volume slide, later ticks
        if (param != 0) channel->volume_slide = param;
        break;
    case Command::fx_Cxx:  // Cxx: set volume, not limited to 64
        channel->volume = param;
        channel->update_flags |= UPDATE_VOLUME;
        break;
    case Command::fx_Dxy: {  // Dxy: pattern break; the digits are taken as they are
        const std::int32_t break_row = 10 * x + y;
        sequencer->next_row = break_row > 63 ? 0 : break_row;
        const std::int32_t following = sequencer->order_position + 1;
        sequencer->next_order = following >= module->song_length ? 0 : following;
        break;
    }
    case Command::fx_E6x:  // E6x: pattern loop
        if (y == 0) {
            channel->loop_row = sequencer->row;
            break;
        }
        if (channel->loop_count == 0)
            channel->loop_count = y;
        else
            channel->loop_count -= 1;
        if (channel->loop_count != 0) sequencer->next_row = channel->loop_row;
        break;
    case Command::fx_ECx:  // ECx: note cut, on a later tick
        break;
    case Command::fx_EEx:  // EEx: pattern delay, in rows of the speed in force now
        sequencer->pattern_delay_ticks = y * sequencer->speed;
        break;
    case Command::fx_Fxx:  // Fxx: speed below 32, tempo from 32
        if (param < 32)
            sequencer->speed = param;
        else
            sequencer_set_bpm(sequencer, param);
        break;
    case Command::fx_Kxx:  // Kxx: keyed off with the note column, on the row
        break;
    default:  // 7xy, 9xx, Bxx, the other Exy and the rest do nothing
        break;
    }
}

void row_track(Sequencer* sequencer, Channel* channel, const Cell& cell) {
    const Module* module = sequencer->module;
    const Command command = command_in_force(sequencer->commands_switched_off, effect_command(cell.effect, cell.param));
    const bool porta = command == Command::fx_3xx || command == Command::fx_5xy;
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
    if (cell.volume != 0) channel_volume_command(sequencer, channel, cell.volume);
    if (cell.note == NOTE_KEY_OFF || command == Command::fx_Kxx) channel->key_off = 1;

    if ((instrument_volume_type(sequencer, instrument) & ENV_ON) != 0)
        channel_step_volume_envelope(sequencer, channel, instrument);
    else if (channel->key_off)
        channel->env_volume = 0;  // no envelope to release: a key-off cuts the note
    channel_fade_out(sequencer, channel, instrument);

    row_effect(sequencer, channel, cell, command);
    channel_auto_vibrato(sequencer, channel, instrument);
    channel_update_voice(sequencer, channel, sample);
}

}  // namespace

void sequencer_row(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    sequencer->next_order = -1;
    sequencer->next_row = -1;
    const Cell* cells = sequencer_current_cells(sequencer);
    if (cells == nullptr) return;
    const std::int32_t track_count = sequencer_track_count(module);
    for (std::int32_t track = 0; track < track_count; ++track) row_track(sequencer, &sequencer->channels[track], cells[track]);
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

void channel_volume_command(const Sequencer* sequencer, Channel* channel, std::uint8_t volume_byte) {
    const std::uint8_t nibble = volume_byte & 0x0F;
    switch (command_in_force(sequencer->commands_switched_off, volume_command(volume_byte))) {
    case Command::vol_set:  // 10-50: set volume 0..64
        channel->volume = volume_byte - 0x10;
        channel->update_flags |= UPDATE_VOLUME;
        break;
    case Command::vol_6x: case Command::vol_8x:  // 6x / 8x: volume down; 6x slides on the later ticks too
        channel_volume_down(channel, nibble);
        break;
    case Command::vol_7x: case Command::vol_9x:  // 7x / 9x: volume up; 7x slides on the later ticks too
        channel_volume_up(channel, nibble);
        break;
    case Command::vol_Ax:  // Ax: vibrato speed
        channel->vibrato_speed = nibble;
        break;
    case Command::vol_Bx:  // Bx: vibrato depth
        channel->vibrato_depth = nibble;
        break;
    case Command::vol_Cx:  // Cx: set panning
        channel->pan = nibble * 16;
        channel->update_flags |= UPDATE_PAN;
        break;
    case Command::vol_Dx: case Command::vol_Ex:  // Dx / Ex: pan slide down / up
        channel_volume_column_pan_slide(channel, volume_byte);
        break;
    case Command::vol_Fx:  // Fx: tone portamento toward the last note; the note latch still happened
        if (nibble != 0) channel->porta_speed = nibble * 16;
        channel->porta_target = channel->target_period;
        channel->update_flags &= static_cast<std::uint8_t>(~UPDATE_TRIGGER);
        break;
    default:  // 01-0F and 51-5F do nothing
        break;
    }
}
