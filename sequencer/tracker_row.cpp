// The `tracker` replay on the first tick of a row: the note, the instrument,
// the volume column and the row part of the effect, in the tracker's order
// and with its quirks (ft2-clone's getNewNote, startTone, checkEffects).
#include "module/module.h"
#include "sequencer/commands.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"

namespace {

constexpr std::uint8_t TRACKER_NOTE_KEY_OFF = 97;
constexpr std::uint8_t HIGHEST_INSTRUMENT = 128;

// Effect numbers past F, in the file's numbering (G = 16 ... X = 33).
enum : std::uint8_t {
    EFFECT_GLOBAL_VOLUME = 16,   // Gxx
    EFFECT_GLOBAL_SLIDE = 17,    // Hxy
    EFFECT_KEY_OFF_AT = 20,      // Kxx
    EFFECT_ENVELOPE_AT = 21,     // Lxx
    EFFECT_PAN_SLIDE = 25,       // Pxy
    EFFECT_MULTI_RETRIG = 27,    // Rxy
    EFFECT_TREMOR = 29,          // Txy
    EFFECT_EXTRA_FINE = 33,      // X1x / X2x
};

// The cell's note as the tracker sees it: 1..96 a note, 97 key-off, 0 none.
std::uint8_t tracker_note(std::uint8_t cell_note) {
    if (cell_note == NOTE_KEY_OFF) return TRACKER_NOTE_KEY_OFF;
    return cell_note <= NOTE_MAP_SIZE ? cell_note : 0;
}

const Instrument* instrument_of(const Module* module, std::uint8_t number) {
    if (number == 0 || number > module->instrument_count || module->instruments == nullptr) return nullptr;
    return &module->instruments[number - 1];
}

std::int32_t slide_down(std::int32_t value, std::int32_t amount) { return value >= amount ? value - amount : 0; }
std::int32_t slide_up(std::int32_t value, std::int32_t amount, std::int32_t limit) {
    return value <= limit - amount ? value + amount : limit;
}

// 3xx, 5xy and volume-column Fx: the note only sets the destination.
void porta_note(const Sequencer* sequencer, TrackerTrack* track, std::uint8_t note, std::uint8_t instrument) {
    const Module* module = sequencer->module;
    if (note == TRACKER_NOTE_KEY_OFF) {
        tracker_key_off(sequencer, track);
    } else if (note != 0) {
        const std::int32_t index =
            (((note - 1) + track->relative_note) & 0xFF) * 16 + (((track->finetune >> 3) + 16) & 0xFF);
        if (index < 12 * 10 * 16 + 16) {
            track->want_period = tracker_note_period(module, index);
            if (track->want_period == track->real_period)
                track->porta_direction = 0;
            else if (track->want_period > track->real_period)
                track->porta_direction = 1;
            else
                track->porta_direction = 2;
        }
    }
    if (instrument != 0) {
        tracker_retrigger_volume(track);
        if (note != TRACKER_NOTE_KEY_OFF) tracker_retrigger_envelopes(sequencer, track);
    }
}

void extended_row_effect(Sequencer* sequencer, TrackerTrack* track) {
    TrackerSong& song = sequencer->tracker_song;
    const std::uint8_t command = track->param >> 4;
    std::uint8_t value = track->param & 0x0F;
    switch (command) {
    case 0x1:  // E1x: fine portamento up, once on the row
        if (value == 0) value = track->fine_porta_up_speed;
        track->fine_porta_up_speed = value;
        track->real_period -= value * 4;
        if (track->real_period < 1) track->real_period = 1;
        track->out_period = track->real_period;
        break;
    case 0x2:  // E2x: fine portamento down
        if (value == 0) value = track->fine_porta_down_speed;
        track->fine_porta_down_speed = value;
        track->real_period += value * 4;
        if (track->real_period > 31999) track->real_period = 31999;
        track->out_period = track->real_period;
        break;
    case 0x3:  // E3x: glissando
        track->glissando = value;
        break;
    case 0x4:  // E4x: vibrato waveform
        track->wave_control = static_cast<std::uint8_t>((track->wave_control & 0xF0) | value);
        break;
    case 0x6:  // E6x: pattern loop; the mark is per track, the jump song-wide
        if (value == 0) {
            track->loop_row = static_cast<std::uint8_t>(sequencer->row);
        } else if (track->loop_count == 0) {
            track->loop_count = value;
            song.break_row = track->loop_row;
            song.loop_jump = true;
        } else if (--track->loop_count > 0) {
            song.break_row = track->loop_row;
            song.loop_jump = true;
        }
        break;
    case 0x7:  // E7x: tremolo waveform
        track->wave_control = static_cast<std::uint8_t>((value << 4) | (track->wave_control & 0x0F));
        break;
    case 0xA:  // EAx: fine volume slide up
        if (value == 0) value = track->fine_volume_up_speed;
        track->fine_volume_up_speed = value;
        track->real_volume = slide_up(track->real_volume, value, 64);
        track->out_volume = track->real_volume;
        break;
    case 0xB:  // EBx: fine volume slide down
        if (value == 0) value = track->fine_volume_down_speed;
        track->fine_volume_down_speed = value;
        track->real_volume = slide_down(track->real_volume, value);
        track->out_volume = track->real_volume;
        break;
    case 0xC:  // EC0 cuts on the row; ECx later
        if (value == 0) {
            track->real_volume = track->out_volume = 0;
            track->requests |= TRACKER_QUICK_RAMP;
        }
        break;
    case 0xE:  // EEx: the row plays x + 1 times; the rightmost delay of a row wins, even EE0
        if (song.pattern_delay_left == 0) song.pattern_delay = static_cast<std::uint8_t>(value + 1);
        break;
    default:  // E5x acts with the note; E9x, ECx, EDx on later ticks
        break;
    }
}

void more_row_effects(Sequencer* sequencer, TrackerTrack* track) {
    TrackerSong& song = sequencer->tracker_song;
    const std::uint8_t param = track->param;
    switch (track->effect) {
    case 0xB:  // Bxx: position jump, to the position after xx - 1 (the last Bxx of the row wins)
        song.order_jump = true;
        song.jump_order = param - 1;
        song.break_row = 0;
        song.position_jump = true;
        break;
    case 0xD: {  // Dxy: pattern break, the digits read as decimal
        song.position_jump = true;
        const std::int32_t row = (param >> 4) * 10 + (param & 0x0F);
        song.break_row = row <= 63 ? row : 0;
        break;
    }
    case 0xE:
        extended_row_effect(sequencer, track);
        break;
    case 0xF:  // Fxx: tempo from 32; below, ticks per row, and this row's too
        if (param >= 32) {
            song.bpm = param;
        } else {
            sequencer->speed = param;
            song.timer = param;
        }
        break;
    case EFFECT_GLOBAL_VOLUME:
        song.global_volume = param > 64 ? 64 : param;
        break;
    case EFFECT_ENVELOPE_AT:
        tracker_set_envelope_position(sequencer, track, param);
        break;
    default:
        break;
    }
}

// The volume column and the effect on the row (ft2-clone checkEffects).
void row_effects(Sequencer* sequencer, TrackerTrack* track) {
    const std::uint8_t volume_byte = track->volume_byte;
    // What multi-retrigger looks at: the volume byte, as the volume-column
    // commands leave it (the tracker reuses one variable).
    std::uint8_t column = volume_byte;
    if (volume_byte >= 0x10 && volume_byte <= 0x50) {
        column = static_cast<std::uint8_t>(volume_byte - 0x10);
        track->real_volume = track->out_volume = column;
        track->requests |= TRACKER_QUICK_RAMP;
    } else {
        const std::uint8_t nibble = volume_byte & 0x0F;
        switch (volume_byte >> 4) {
        case 0x8:  // fine volume down
            column = nibble;
            track->real_volume = slide_down(track->real_volume, nibble);
            track->out_volume = track->real_volume;
            break;
        case 0x9:  // fine volume up
            column = nibble;
            track->real_volume = slide_up(track->real_volume, nibble, 64);
            track->out_volume = track->real_volume;
            break;
        case 0xA:  // vibrato speed
            column = static_cast<std::uint8_t>(nibble << 2);
            track->vibrato_speed = column;
            break;
        case 0xC:  // set panning
            column = static_cast<std::uint8_t>(volume_byte << 4);
            track->out_pan = column;
            track->requests |= TRACKER_PAN;
            break;
        default:
            break;
        }
    }

    if (track->effect == 0 && track->param == 0) return;
    const std::uint8_t param = track->param;
    switch (track->effect) {
    case 0xC:  // Cxx: limited to 64
        track->real_volume = track->out_volume = param > 64 ? 64 : param;
        track->requests |= TRACKER_QUICK_RAMP;
        return;
    case 0x8:  // 8xx
        track->out_pan = param;
        track->requests |= TRACKER_PAN;
        return;
    case EFFECT_MULTI_RETRIG: {
        const std::uint8_t speed = param & 0x0F;
        const std::uint8_t volume = param >> 4;
        if (speed != 0) track->retrig_speed = speed;
        if (volume != 0) track->retrig_volume = volume;
        // With an empty volume column the row already counts as a retrigger tick.
        if (column == 0) tracker_multi_retrigger(sequencer, track);
        return;
    }
    case EFFECT_EXTRA_FINE: {
        std::uint8_t value = param & 0x0F;
        if ((param >> 4) == 1) {
            if (value == 0) value = track->extra_fine_up_speed;
            track->extra_fine_up_speed = value;
            track->real_period -= value;
            if (track->real_period < 1) track->real_period = 1;
            track->out_period = track->real_period;
            return;
        }
        if ((param >> 4) == 2) {
            if (value == 0) value = track->extra_fine_down_speed;
            track->extra_fine_down_speed = value;
            track->real_period += value;
            if (track->real_period > 31999) track->real_period = 31999;
            track->out_period = track->real_period;
            return;
        }
        break;
    }
    default:
        break;
    }
    more_row_effects(sequencer, track);
}

}  // namespace

void tracker_row_track(Sequencer* sequencer, TrackerTrack* track, std::uint8_t cell_note, std::uint8_t instrument,
                       std::uint8_t volume_byte, std::uint8_t effect, std::uint8_t param) {
    const std::uint8_t note = tracker_note(cell_note);
    // A command switched off for scoring is an empty column.
    if (command_is_off(sequencer->commands_switched_off, effect_command(effect, param))) effect = param = 0;
    if (command_is_off(sequencer->commands_switched_off, volume_command(volume_byte))) volume_byte = 0;
    track->volume_byte = volume_byte;

    // An arpeggio or vibrato that ends with the row before gives the pitch back.
    if (track->effect == 0) {
        if (track->param > 0) track->out_period = track->real_period;
    } else if ((track->effect == 4 || track->effect == 6) && effect != 4 && effect != 6) {
        track->out_period = track->real_period;
    }
    track->effect = effect;
    track->param = param;
    track->cell_note = note;
    track->cell_instrument = instrument;

    std::uint8_t given_instrument = instrument;
    if (given_instrument != 0) {
        if (given_instrument <= HIGHEST_INSTRUMENT)
            track->instrument_number = given_instrument;
        else
            given_instrument = 0;
    }

    bool effects_decide = true;
    if (effect == 0xE) {
        if (param >= 0xD1 && param <= 0xDF) return;  // EDx: everything waits for tick x
        if (param == 0x90) effects_decide = false;     // E90: the note restarts, whatever else
    }
    if (effects_decide) {
        if ((volume_byte & 0xF0) == 0xF0) {  // volume-column tone portamento
            if ((volume_byte & 0x0F) != 0) track->porta_speed = (volume_byte & 0x0F) << 6;
            porta_note(sequencer, track, note, given_instrument);
            row_effects(sequencer, track);
            return;
        }
        if (effect == 3 || effect == 5) {
            if (effect != 5 && param != 0) track->porta_speed = param << 2;
            porta_note(sequencer, track, note, given_instrument);
            row_effects(sequencer, track);
            return;
        }
        if (effect == EFFECT_KEY_OFF_AT && param == 0) {  // K00: key-off on the row
            tracker_key_off(sequencer, track);
            if (given_instrument != 0) tracker_retrigger_volume(track);
            row_effects(sequencer, track);
            return;
        }
        if (note == 0) {
            if (given_instrument != 0) {
                tracker_retrigger_volume(track);
                tracker_retrigger_envelopes(sequencer, track);
            }
            row_effects(sequencer, track);
            return;
        }
    }

    if (note == TRACKER_NOTE_KEY_OFF)
        tracker_key_off(sequencer, track);
    else
        tracker_start_note(sequencer, track, note, effect, param);
    if (given_instrument != 0) {
        tracker_retrigger_volume(track);
        if (note != TRACKER_NOTE_KEY_OFF) tracker_retrigger_envelopes(sequencer, track);
    }
    row_effects(sequencer, track);
}

void tracker_start_note(Sequencer* sequencer, TrackerTrack* track, std::uint8_t note, std::uint8_t effect,
                        std::uint8_t param) {
    const Module* module = sequencer->module;
    if (note == TRACKER_NOTE_KEY_OFF) {
        tracker_key_off(sequencer, track);
        return;
    }
    // Retriggers come without a note: the track's last one.
    if (note == 0) {
        note = track->note;
        if (note == 0) return;
    }
    track->note = note;

    const Instrument* instrument = instrument_of(module, track->instrument_number);
    track->instrument = instrument;
    const Sample* sample = nullptr;
    if (instrument != nullptr) sample = instrument->samples[instrument->note_sample_map[note - 1] & 0x0F];
    track->sample = sample;
    track->relative_note = sample != nullptr ? sample->relative_note : 0;

    const std::uint8_t played = static_cast<std::uint8_t>(note + track->relative_note);
    if (played >= 12 * 10) return;  // past B-9: the tracker plays nothing new

    track->old_volume = sample != nullptr ? sample->volume : 0;
    track->old_pan = sample != nullptr ? static_cast<std::int32_t>(sample->panning & 0xFF) : 128;
    if (effect == 0xE && (param & 0xF0) == 0x50)
        track->finetune = ((param & 0x0F) << 4) - 128;  // E5x: for this note
    else
        track->finetune = sample != nullptr ? sample->finetune : 0;

    if (played != 0) {
        const std::int32_t index = ((played - 1) << 4) + (((track->finetune >> 3) + 16) & 0xFF);
        if (index < 12 * 10 * 16 + 16) track->real_period = track->out_period = tracker_note_period(module, index);
    }
    track->requests |= TRACKER_TRIGGER | TRACKER_PAN | TRACKER_QUICK_RAMP;

    // 9xx: the offset is remembered; a note without it starts at 0.
    if (effect == 9) {
        if (param != 0) track->sample_offset = param;
        track->start_position = track->sample_offset * 256;
    } else {
        track->start_position = 0;
    }
}

void tracker_key_off(const Sequencer* sequencer, TrackerTrack* track) {
    track->sustain_active = false;
    static const Instrument empty{};
    const Instrument* instrument = track->instrument != nullptr ? track->instrument : &empty;
    // The tracker moves the panning envelope's counter when that envelope is
    // off, not when it is on (ft2-clone keeps this, "yes, FT2 does this").
    if (!tracker_panning_envelope_on(sequencer, instrument)) {
        const std::uint16_t x = instrument->panning_envelope[track->pan_env_point % ENVELOPE_POINTS].x;
        if (track->pan_env_tick >= x) track->pan_env_tick = static_cast<std::uint16_t>(x - 1);
    }
    if (tracker_volume_envelope_on(sequencer, instrument)) {
        const std::uint16_t x = instrument->volume_envelope[track->volume_env_point % ENVELOPE_POINTS].x;
        if (track->volume_env_tick >= x) track->volume_env_tick = static_cast<std::uint16_t>(x - 1);
    } else {
        track->real_volume = track->out_volume = 0;
        track->requests |= TRACKER_QUICK_RAMP;
    }
}

void tracker_retrigger_volume(TrackerTrack* track) {
    track->real_volume = track->out_volume = track->old_volume;
    track->out_pan = track->old_pan;
    track->requests |= TRACKER_PAN | TRACKER_QUICK_RAMP;
}

void tracker_retrigger_envelopes(const Sequencer* sequencer, TrackerTrack* track) {
    if ((track->wave_control & 0x04) == 0) track->vibrato_position = 0;
    if ((track->wave_control & 0x40) == 0) track->tremolo_position = 0;
    track->retrig_count = 0;
    track->tremor_position = 0;
    track->sustain_active = true;

    const Instrument* instrument = track->instrument;
    if (instrument == nullptr) {
        track->fadeout_speed = 0;
        track->fadeout_amplitude = 32768;
        return;
    }
    if (tracker_volume_envelope_on(sequencer, instrument)) {
        track->volume_env_tick = 65535;  // the first step brings it to 0
        track->volume_env_point = 0;
    }
    if (tracker_panning_envelope_on(sequencer, instrument)) {
        track->pan_env_tick = 65535;
        track->pan_env_point = 0;
    }
    // The file's fade-out, unchecked: from 32768 up it silences in one tick
    // (ft2-clone: "FT2 doesn't check if fadeout is more than 4095").
    track->fadeout_speed = command_is_off(sequencer->commands_switched_off, Command::ins_fadeout) ? 0 : instrument->file_fadeout;
    track->fadeout_amplitude = 32768;
    if (instrument->vibrato_depth > 0) {
        track->autovib_position = 0;
        if (instrument->vibrato_sweep > 0) {
            track->autovib_amplitude = 0;
            track->autovib_sweep =
                static_cast<std::uint16_t>((instrument->vibrato_depth << 8) / instrument->vibrato_sweep);
        } else {
            track->autovib_amplitude = static_cast<std::uint16_t>(instrument->vibrato_depth << 8);
            track->autovib_sweep = 0;
        }
    }
}

void tracker_multi_retrigger(Sequencer* sequencer, TrackerTrack* track) {
    const std::uint8_t count = static_cast<std::uint8_t>(track->retrig_count + 1);
    if (count < track->retrig_speed) {
        track->retrig_count = count;
        return;
    }
    track->retrig_count = 0;

    std::int32_t volume = track->real_volume;
    switch (track->retrig_volume) {
    case 0x1: volume -= 1; break;
    case 0x2: volume -= 2; break;
    case 0x3: volume -= 4; break;
    case 0x4: volume -= 8; break;
    case 0x5: volume -= 16; break;
    case 0x6: volume = (volume >> 1) + (volume >> 3) + (volume >> 4); break;
    case 0x7: volume >>= 1; break;
    case 0x9: volume += 1; break;
    case 0xA: volume += 2; break;
    case 0xB: volume += 4; break;
    case 0xC: volume += 8; break;
    case 0xD: volume += 16; break;
    case 0xE: volume = (volume >> 1) + volume; break;
    case 0xF: volume += volume; break;
    default: break;  // 0 and 8 leave it
    }
    if (volume < 0) volume = 0;
    if (volume > 64) volume = 64;
    track->real_volume = track->out_volume = volume;

    // A set volume or pan in the volume column wins on every retrigger.
    const std::uint8_t volume_byte = track->volume_byte;
    if (volume_byte >= 0x10 && volume_byte <= 0x50)
        track->real_volume = track->out_volume = volume_byte - 0x10;
    else if (volume_byte >= 0xC0 && volume_byte <= 0xCF)
        track->out_pan = (volume_byte & 0x0F) << 4;

    tracker_start_note(sequencer, track, 0, 0, 0);
}
