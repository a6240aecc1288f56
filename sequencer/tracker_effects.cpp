// The `tracker` replay on the ticks of a row after the first: the volume
// column's slides and the effects that go on (ft2-clone doEffects).
#include "module/module.h"
#include "sequencer/tracker.h"
#include "sequencer/sequencer.h"

namespace {

// Clamps at 0 instead of going negative: a value of 3 slid down by 5 gives 0.
std::int32_t slide_down(std::int32_t value, std::int32_t amount) { return value >= amount ? value - amount : 0; }
// The test is written as value <= limit - amount so the sum is never formed past the limit: 62
// slid up by 4 with limit 64 fails 62 <= 60 and returns 64.
std::int32_t slide_up(std::int32_t value, std::int32_t amount, std::int32_t limit) {
    return value <= limit - amount ? value + amount : limit;
}

// Ticks since the row tick, as the tracker counts them: from its timer.
std::int32_t tick_in_row(const Sequencer* sequencer) {
    // With speed 6 and a timer of 4 this gives 2; the uint16_t cast makes a timer above the speed
    // wrap to a large positive count, never a negative one.
    return static_cast<std::uint16_t>(sequencer->speed - sequencer->tracker_song.timer);
}

void tone_porta(const Module* module, TrackerTrack* track) {
    // Direction 0 means no slide. Above 1 the period falls toward want_period; 1 takes the rising
    // branch, so once the target is reached each call adds the speed and clamps straight back,
    // holding the period there.
    if (track->porta_direction == 0) return;
    if (track->porta_direction > 1) {
        track->real_period -= track->porta_speed;
        if (track->real_period <= track->want_period) {
            track->porta_direction = 1;
            track->real_period = track->want_period;
        }
    } else {
        track->real_period += track->porta_speed;
        if (track->real_period >= track->want_period) {
            track->porta_direction = 1;
            track->real_period = track->want_period;
        }
    }
    // E31: the heard pitch moves in semitones.
    track->out_period =
        track->glissando ? tracker_relocate_period(module, track, track->real_period, 0) : track->real_period;
}

// Axy, and the slide of 5xy and 6xy: one memory; up wins when both are given.
void volume_slide(TrackerTrack* track) {
    // A zero parameter reuses the stored speed, and whichever speed is used is written back as the
    // new memory.
    std::uint8_t speed = track->param;
    if (speed == 0) speed = track->volume_slide_speed;
    track->volume_slide_speed = speed;
    // A zero high nibble slides down by the whole byte, which is then just its low nibble.
    // Otherwise it slides up by the high nibble and the low nibble is ignored: 0x32 slides up by
    // 3.
    if ((speed & 0xF0) == 0)
        track->real_volume = slide_down(track->real_volume, speed);
    else
        track->real_volume = slide_up(track->real_volume, speed >> 4, 64);
    track->out_volume = track->real_volume;
}

// The waveform's value 0..255 at a phase: sine, ramp, or square (2 and 3).
std::uint32_t wave_value(std::uint8_t shape, std::uint8_t position, std::uint8_t ramp_position) {
    // A 256-step phase gives 32 table steps per half cycle, and both halves map to the same steps:
    // position 132 gives step 1, as 4 does. The caller picks the sign from the half.
    const std::uint8_t step = (position >> 2) & 0x1F;
    switch (shape & 3) {
    case 0: return tracker_vibrato_table[step];
    case 1: {
        // The ramp runs 0..248 in steps of 8 and is inverted once ramp_position reaches the second
        // half.
        std::uint8_t value = static_cast<std::uint8_t>(step * 8);
        if (ramp_position >= 128) value ^= 0xFF;
        return value;
    }
    default: return 255;
    }
}

void vibrato_step(TrackerTrack* track) {
    const std::uint32_t value = wave_value(track->wave_control, track->vibrato_position, track->vibrato_position);
    // With the square's 255 and depth 15 the offset is 3825 >> 5 = 119.
    const std::int32_t amount = static_cast<std::int32_t>((value * track->vibrato_depth) >> 5) & 0xFF;
    // The phase advances only after it has been used, wrapping at 256 through the uint8_t cast.
    track->out_period = track->vibrato_position >= 128 ? track->real_period - amount : track->real_period + amount;
    track->vibrato_position = static_cast<std::uint8_t>(track->vibrato_position + track->vibrato_speed);
}

void tremolo(TrackerTrack* track) {
    const std::uint8_t param = track->param;
    // Each nibble updates its memory only when non-zero, so 7x0 keeps the old depth; the speed is
    // stored times 4.
    if (param != 0) {
        if (param & 0x0F) track->tremolo_depth = param & 0x0F;
        if (param & 0xF0) track->tremolo_speed = static_cast<std::uint8_t>((param >> 4) * 4);
    }
    // The ramp's direction follows the vibrato's phase, not the tremolo's: the
    // tracker's own slip, kept by ft2-clone.
    const std::uint32_t value =
        wave_value(static_cast<std::uint8_t>(track->wave_control >> 4), track->tremolo_position, track->vibrato_position);
    // The shift is one more than the vibrato's, so the same 255 at depth 15 gives 59.
    const std::int32_t amount = static_cast<std::int32_t>((value * track->tremolo_depth) >> 6) & 0xFF;
    std::int32_t volume;
    if (track->tremolo_position >= 128) {
        volume = track->real_volume - amount;
        if (volume < 0) volume = 0;
    } else {
        volume = track->real_volume + amount;
        if (volume > 64) volume = 64;
    }
    // Only out_volume changes, so the swing never builds up in real_volume.
    track->out_volume = volume;
    track->tremolo_position = static_cast<std::uint8_t>(track->tremolo_position + track->tremolo_speed);
}

void tremor(TrackerTrack* track) {
    std::uint8_t param = track->param;
    if (param == 0) param = track->tremor_param;
    track->tremor_param = param;
    // Bit 7 of tremor_position flags the sounding phase, and the low 7 bits count down the ticks
    // left in it.
    std::uint8_t sounding = track->tremor_position & 0x80;
    std::uint8_t left = static_cast<std::uint8_t>((track->tremor_position & 0x7F) - 1);
    // Once the count is 0, subtracting 1 yields 0xFF, whose bit 7 toggles the phase. With x = 2
    // the on phase starts at 2 and sounds on the toggle tick and at counts 1 and 0, which is three
    // ticks.
    if (left & 0x80) {
        if (sounding) {
            sounding = 0;
            left = param & 0x0F;  // off for y + 1 ticks
        } else {
            sounding = 0x80;
            left = param >> 4;  // on for x + 1 ticks
        }
    }
    track->tremor_position = static_cast<std::uint8_t>(left | sounding);
    track->out_volume = sounding ? track->real_volume : 0;
    // A quick ramp is requested on every tremor tick, in either phase.
    track->requests |= TRACKER_QUICK_RAMP;
}

void extended_tick_effect(Sequencer* sequencer, TrackerTrack* track) {
    const std::uint8_t value = track->param & 0x0F;
    const std::int32_t tick = tick_in_row(sequencer);
    switch (track->param >> 4) {
    case 0x9:  // E9x: retrigger every x ticks; E90 restarted on the row only
        // E93 retriggers on ticks 3, 6 and so on; the value != 0 test also keeps the modulo from
        // dividing by zero.
        if (value != 0 && tick % value == 0) {
            tracker_start_note(sequencer, track, 0, 0, 0);
            tracker_retrigger_envelopes(sequencer, track);
        }
        break;
    case 0xC:  // ECx: note cut
        if ((tick & 0xFF) == value) {
            track->real_volume = track->out_volume = 0;
            track->requests |= TRACKER_QUICK_RAMP;
        }
        break;
    case 0xD:  // EDx: the row's note, instrument and volume column, at tick x
        if ((tick & 0xFF) == value) {
            // An instrument alone replays the track's last note.
            tracker_start_note(sequencer, track, track->cell_note, 0, 0);
            if (track->cell_instrument != 0) tracker_retrigger_volume(track);
            tracker_retrigger_envelopes(sequencer, track);
            // Only the volume column's set-volume range (0x10..0x50, volume 0..64) and set-pan
            // range (0xC0..0xCF, pan 0..240) are replayed here.
            if (track->volume_byte >= 0x10 && track->volume_byte <= 0x50)
                track->real_volume = track->out_volume = track->volume_byte - 0x10;
            else if (track->volume_byte >= 0xC0 && track->volume_byte <= 0xCF)
                track->out_pan = (track->volume_byte & 0x0F) << 4;
        }
        break;
    default:
        break;
    }
}

void volume_column_tick(const Module* module, TrackerTrack* track) {
    const std::uint8_t volume_byte = track->volume_byte;
    const std::uint8_t nibble = volume_byte & 0x0F;
    // Any other high nibble has no action on these ticks.
    switch (volume_byte >> 4) {
    case 0x6:
        track->real_volume = slide_down(track->real_volume, nibble);
        track->out_volume = track->real_volume;
        break;
    case 0x7:
        track->real_volume = slide_up(track->real_volume, nibble, 64);
        track->out_volume = track->real_volume;
        break;
    case 0xB:  // vibrato, with a new depth unless 0
        if (nibble != 0) track->vibrato_depth = nibble;
        vibrato_step(track);
        break;
    case 0xD:  // pan slide left; D0 goes hard left (the tracker's slip)
        track->out_pan = (nibble == 0 || track->out_pan < nibble) ? 0 : track->out_pan - nibble;
        track->requests |= TRACKER_PAN;
        break;
    case 0xE:
        // Pan slides right saturate at 255.
        track->out_pan = slide_up(track->out_pan, nibble, 255);
        track->requests |= TRACKER_PAN;
        break;
    case 0xF:
        tone_porta(module, track);
        break;
    default:
        break;
    }
}

}  // namespace

void tracker_tick_track(Sequencer* sequencer, TrackerTrack* track) {
    const Module* module = sequencer->module;
    TrackerSong& song = sequencer->tracker_song;
    volume_column_tick(module, track);

    const std::uint8_t param = track->param;
    // Effect 0 with parameter 0 is no command, so the volume column still runs but no effect does;
    // effect numbers of 36 and up are ignored.
    if ((track->effect == 0 && param == 0) || track->effect >= 36) return;
    switch (track->effect) {
    case 0x0: {  // arpeggio: by the timer, with the tracker's reading past its table
        // Timers below 16 cycle through 0, 1 and 2. A timer of 16 gives step 0 and anything higher
        // gives step 2: a timer of 5 gives 2, raising by the low nibble.
        std::uint16_t step = song.timer;
        if (step < 16)
            step %= 3;
        else
            step = step == 16 ? 0 : 2;
        if (step == 0)
            track->out_period = track->real_period;
        else
            track->out_period =
                tracker_relocate_period(module, track, track->real_period, step == 1 ? param >> 4 : param & 0x0F);
        break;
    }
    case 0x1: {
        std::uint8_t speed = param != 0 ? param : track->porta_up_speed;
        track->porta_up_speed = speed;
        track->real_period -= speed * 4;
        // Porta up stops at period 1 and porta down at 31999; both write the clamped value to
        // out_period as well.
        if (track->real_period < 1) track->real_period = 1;
        track->out_period = track->real_period;
        break;
    }
    case 0x2: {
        std::uint8_t speed = param != 0 ? param : track->porta_down_speed;
        track->porta_down_speed = speed;
        track->real_period += speed * 4;
        if (track->real_period > 31999) track->real_period = 31999;
        track->out_period = track->real_period;
        break;
    }
    case 0x3:
        tone_porta(module, track);
        break;
    case 0x4:
        // The vibrato memories follow the same nibble rule as tremolo's; 6xy only steps with them.
        if (param != 0) {
            if (param & 0x0F) track->vibrato_depth = param & 0x0F;
            if (param & 0xF0) track->vibrato_speed = static_cast<std::uint8_t>((param >> 4) * 4);
        }
        vibrato_step(track);
        break;
    case 0x5:
        tone_porta(module, track);
        volume_slide(track);
        break;
    case 0x6:
        vibrato_step(track);
        volume_slide(track);
        break;
    case 0x7:
        tremolo(track);
        break;
    case 0xA:
        volume_slide(track);
        break;
    case 0xE:
        extended_tick_effect(sequencer, track);
        break;
    case 17: {  // Hxy: global volume slide
        // Uses volume_slide's nibble rule, but on the song's global volume, with a separate memory
        // kept per track.
        std::uint8_t speed = param != 0 ? param : track->global_slide_speed;
        track->global_slide_speed = speed;
        if ((speed & 0xF0) == 0)
            song.global_volume = slide_down(song.global_volume, speed);
        else
            song.global_volume = slide_up(song.global_volume, speed >> 4, 64);
        break;
    }
    case 20:  // Kxx: key-off at tick xx (K00 on the row)
        // Only the low nibble of the parameter is compared with the tick count masked to 0..31.
        if ((tick_in_row(sequencer) & 31) == (param & 0x0F)) tracker_key_off(sequencer, track);
        break;
    case 25: {  // Pxy: panning slide
        std::uint8_t speed = param != 0 ? param : track->pan_slide_speed;
        track->pan_slide_speed = speed;
        // Pan slides follow the same up-wins nibble rule, within 0..255, and always request a pan
        // update.
        if ((speed & 0xF0) == 0)
            track->out_pan = slide_down(track->out_pan, speed);
        else
            track->out_pan = slide_up(track->out_pan, speed >> 4, 255);
        track->requests |= TRACKER_PAN;
        break;
    }
    case 27:  // Rxy
        tracker_multi_retrigger(sequencer, track);
        break;
    case 29:  // Txy
        tremor(track);
        break;
    default:
        break;
    }
}
