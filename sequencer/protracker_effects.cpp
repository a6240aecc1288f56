// The `protracker` replay's effects on the ticks after the row tick, and on
// the row ticks of a pattern delay's repeats (pt2-clone checkEffects,
// chkefx2), and the extended commands on any tick (E_Commands).
#include "module/module.h"
#include "sequencer/protracker.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"

namespace {

constexpr std::int32_t HIGHEST_VOLUME = 64;
constexpr std::int32_t LOWEST_SLIDE_PERIOD = 113;
constexpr std::int32_t HIGHEST_SLIDE_PERIOD = 856;
constexpr std::uint8_t WHOLE_PARAM = 0xFF;
constexpr std::uint8_t FINE_PARAM = 0x0F;

std::int16_t as_period(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// 1xx and E1x: the clamp at 113 looks at the low 12 bits alone, so a slide
// that takes the period below 0 is not caught: its sign bits stay and the
// pitch falls from far below (pt2-clone portaUp: "PT BUG").
void porta_up(ProtrackerTrack* track, std::uint8_t mask) {
    track->period = as_period(track->period - (track->param & mask));
    if ((track->period & 0xFFF) < LOWEST_SLIDE_PERIOD)
        track->period = as_period((track->period & 0xF000) | LOWEST_SLIDE_PERIOD);
    track->paula_period = static_cast<std::uint16_t>(track->period & 0xFFF);
}

void porta_down(ProtrackerTrack* track, std::uint8_t mask) {
    track->period = as_period(track->period + (track->param & mask));
    if ((track->period & 0xFFF) > HIGHEST_SLIDE_PERIOD)
        track->period = as_period((track->period & 0xF000) | HIGHEST_SLIDE_PERIOD);
    track->paula_period = static_cast<std::uint16_t>(track->period & 0xFFF);
}

// The first entry of the finetune's row at or below a period (the 0 that
// ends the row catches any period), or -1 for a period below 0.
std::int32_t table_note_at_or_below(const ProtrackerTrack* track, std::int16_t period) {
    for (std::int32_t i = 0; i < PROTRACKER_ROW_ENTRIES; ++i)
        if (period >= protracker_period(track->finetune, i)) return i;
    return -1;
}

// Arpeggio by ProTracker's tick counter: the note, x, y semitones up. The
// offset is added to the entry found and read on, past the row's end into
// the next finetune's row (pt2-clone arpeggio).
void arpeggio(const ProtrackerSong& song, ProtrackerTrack* track) {
    const std::int32_t step = song.tick % 3;
    if (step == 0) {
        track->paula_period = static_cast<std::uint16_t>(track->period);
        return;
    }
    const std::int32_t semitones = step == 1 ? track->param >> 4 : track->param & 0x0F;
    const std::int32_t base = table_note_at_or_below(track, track->period);
    if (base >= 0)
        track->paula_period = static_cast<std::uint16_t>(protracker_period(track->finetune, base + semitones));
}

// 3xx without a new speed, and 5xy: towards the destination; once there it
// is cleared and nothing more is written. E31 sounds the table note at or
// above the pitch (tonePortNoChange).
void tone_porta(ProtrackerTrack* track) {
    if (track->wanted_period <= 0) return;
    if (track->porta_direction != 0) {
        track->period = as_period(track->period - track->porta_speed);
        if (track->period <= track->wanted_period) {
            track->period = track->wanted_period;
            track->wanted_period = 0;
        }
    } else {
        track->period = as_period(track->period + track->porta_speed);
        if (track->period >= track->wanted_period) {
            track->period = track->wanted_period;
            track->wanted_period = 0;
        }
    }
    if ((track->glissando & 0x0F) == 0) {
        track->paula_period = static_cast<std::uint16_t>(track->period);
        return;
    }
    std::int32_t i = table_note_at_or_below(track, track->period);
    if (i < 0) i = PROTRACKER_NOTES - 1;
    track->paula_period = static_cast<std::uint16_t>(protracker_period(track->finetune, i));
}

// The waveforms (E4x, E7x): ProTracker's sine (the same half sine as
// FastTracker 2's, pt2-clone vibratoTable), a ramp, or a square (2 and 3).
// The ramp's direction follows the vibrato's phase, for the tremolo too:
// ProTracker's slip (pt2-clone tremolo: "PT bug, should've been n_tremolopos").
std::int32_t wave_value(std::uint8_t shape, std::uint8_t position, std::uint8_t vibrato_position) {
    const std::uint8_t step = (position >> 2) & 0x1F;
    switch (shape & 3) {
    case 0: return tracker_vibrato_table[step];
    case 1: return vibrato_position < 128 ? step << 3 : 255 - (step << 3);
    default: return 255;
    }
}

void vibrato_step(ProtrackerTrack* track) {
    const std::int32_t value = wave_value(track->wave_control, track->vibrato_position, track->vibrato_position);
    const std::int32_t amount = (value * (track->vibrato_command & 0x0F)) >> 7;
    const std::int32_t period = track->vibrato_position < 128 ? track->period + amount : track->period - amount;
    track->paula_period = static_cast<std::uint16_t>(period);
    const std::int32_t speed = (track->vibrato_command >> 2) & 0x3C;
    track->vibrato_position = static_cast<std::uint8_t>(track->vibrato_position + speed);
}

// A nibble of a 4xy or 7xy parameter replaces the one in memory unless 0.
std::uint8_t take_nibbles(std::uint8_t memory, std::uint8_t param) {
    if (param & 0x0F) memory = static_cast<std::uint8_t>((memory & 0xF0) | (param & 0x0F));
    if (param & 0xF0) memory = static_cast<std::uint8_t>((param & 0xF0) | (memory & 0x0F));
    return memory;
}

// The tremolo writes Paula's volume itself; the track's volume stays, and
// the next row starts from it.
void tremolo(ProtrackerTrack* track) {
    track->tremolo_command = take_nibbles(track->tremolo_command, track->param);
    const auto shape = static_cast<std::uint8_t>(track->wave_control >> 4);
    const std::int32_t value = wave_value(shape, track->tremolo_position, track->vibrato_position);
    const std::int32_t amount = (value * (track->tremolo_command & 0x0F)) >> 6;
    std::int32_t volume;
    if (track->tremolo_position < 128) {
        volume = track->volume + amount;
        if (volume > HIGHEST_VOLUME) volume = HIGHEST_VOLUME;
    } else {
        volume = track->volume - amount;
        if (volume < 0) volume = 0;
    }
    track->paula_volume = volume;
    const std::int32_t speed = (track->tremolo_command >> 2) & 0x3C;
    track->tremolo_position = static_cast<std::uint8_t>(track->tremolo_position + speed);
}

// Axy, and the slide of 5xy and 6xy: no memory; up wins when both are given.
void volume_slide(ProtrackerTrack* track) {
    if ((track->param & 0xF0) == 0) {
        track->volume -= track->param & 0x0F;
        if (track->volume < 0) track->volume = 0;
    } else {
        track->volume += track->param >> 4;
        if (track->volume > HIGHEST_VOLUME) track->volume = HIGHEST_VOLUME;
    }
}

// E6x on the row tick (jumpLoop): E60 marks the row, per track; E6x goes
// back x times. The count is per track too, so loops on two tracks, or an
// E6x without its own E60 (which goes back to the last mark, maybe from an
// earlier pattern), run as their counts fall.
void pattern_loop(Sequencer* sequencer, ProtrackerTrack* track) {
    ProtrackerSong& song = sequencer->protracker_song;
    const std::uint8_t count = track->param & 0x0F;
    if (count == 0) {
        track->loop_row = static_cast<std::uint8_t>(song.row);
        return;
    }
    if (track->loop_count == 0)
        track->loop_count = count;
    else if (--track->loop_count == 0)
        return;
    song.break_row = track->loop_row;
    song.loop_jump = true;
}

}  // namespace

void protracker_retrigger(ProtrackerTrack* track) {
    track->paula_period = static_cast<std::uint16_t>(track->period);
    track->trigger = true;
    track->trigger_start = track->start;
    track->trigger_length_words = track->length_words;
    track->paula_loop = track->sample;
}

void protracker_extended(Sequencer* sequencer, ProtrackerTrack* track) {
    ProtrackerSong& song = sequencer->protracker_song;
    const std::int32_t tick = song.tick;
    const std::uint8_t value = track->param & 0x0F;
    switch (track->param >> 4) {
    case 0x1:  // E1x: fine portamento up, on the row tick
        if (tick == 0) porta_up(track, FINE_PARAM);
        return;
    case 0x2:
        if (tick == 0) porta_down(track, FINE_PARAM);
        return;
    case 0x3:
        track->glissando = value;
        return;
    case 0x4:
        track->wave_control = static_cast<std::uint8_t>((track->wave_control & 0xF0) | value);
        return;
    case 0x5:
        track->finetune = value;
        return;
    case 0x6:
        if (tick == 0) pattern_loop(sequencer, track);
        return;
    case 0x7:
        track->wave_control = static_cast<std::uint8_t>((value << 4) | (track->wave_control & 0x0F));
        return;
    case 0x9:  // E9x: every x ticks, tick 0 too unless the row's note started there
        if (value != 0 && !(tick == 0 && track->note != 0) && tick % value == 0) protracker_retrigger(track);
        return;
    case 0xA:
        if (tick == 0) {
            track->volume += value;
            if (track->volume > HIGHEST_VOLUME) track->volume = HIGHEST_VOLUME;
        }
        return;
    case 0xB:
        if (tick == 0) {
            track->volume -= value;
            if (track->volume < 0) track->volume = 0;
        }
        return;
    case 0xC:  // ECx: on tick x (never, when x is past the row's ticks)
        if (tick == value) track->volume = 0;
        return;
    case 0xD:  // EDx: the note on tick x (never, when x is past the row's ticks)
        if (tick == value && track->note != 0) protracker_retrigger(track);
        return;
    case 0xE:  // EEx: the row plays x + 1 times; set only outside a delay
        if (tick == 0 && song.pattern_delay_left == 0) song.pattern_delay = static_cast<std::uint8_t>(value + 1);
        return;
    default:
        // E0x (the Amiga's filter) has nothing to act on here; E8x and EFx
        // write into the sample in ProTracker, and songs are read-only here.
        return;
    }
}

void protracker_tick_track(Sequencer* sequencer, ProtrackerTrack* track) {
    const ProtrackerSong& song = sequencer->protracker_song;
    if (track->effect != 0 || track->param != 0) {
        switch (track->effect) {
        case 0x0:
            arpeggio(song, track);
            break;
        case 0x1:
            porta_up(track, WHOLE_PARAM);
            break;
        case 0x2:
            porta_down(track, WHOLE_PARAM);
            break;
        case 0x3:
            if (track->param != 0) {
                track->porta_speed = track->param;
                track->param = 0;
            }
            tone_porta(track);
            break;
        case 0x4:
            track->vibrato_command = take_nibbles(track->vibrato_command, track->param);
            vibrato_step(track);
            break;
        case 0x5:
            tone_porta(track);
            volume_slide(track);
            break;
        case 0x6:
            vibrato_step(track);
            volume_slide(track);
            break;
        case 0xE:
            protracker_extended(sequencer, track);
            break;
        default:
            track->paula_period = static_cast<std::uint16_t>(track->period);
            if (track->effect == 0x7)
                tremolo(track);
            else if (track->effect == 0xA)
                volume_slide(track);
            break;
        }
    }
    if (track->effect != 0x7) track->paula_volume = track->volume;
}
