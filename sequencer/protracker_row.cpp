// The `protracker` replay on a row tick that reads the row: the sample
// number, the note and the row part of the effect, in ProTracker's order
// (pt2-clone playVoice, setPeriod, setTonePorta, checkMoreEffects), then the
// volume and loop registers written after every track's row.
#include "module/module.h"
#include "sequencer/commands.h"
#include "sequencer/protracker.h"
#include "sequencer/sequencer.h"

namespace {

constexpr std::uint8_t HIGHEST_SAMPLE_NUMBER = 31;
constexpr std::uint8_t HIGHEST_VOLUME = 64;
constexpr std::uint8_t HIGHEST_BREAK_ROW = 63;
constexpr std::uint8_t LOWEST_TEMPO = 32;  // Fxx from here on sets the CIA tempo
constexpr std::uint8_t EXTENDED_FINETUNE = 0x5;
constexpr std::uint8_t EXTENDED_NOTE_DELAY = 0xD;

// A sample number: the sample's volume and finetune, and the start and
// length a trigger plays from. An empty sample (or one the file lacks) plays
// silence at volume 0 (pt2-clone playVoice).
void take_sample_number(const Module* module, ProtrackerTrack* track, std::uint8_t number) {
    track->has_sample_number = true;
    track->start = 0;
    const Sample* sample = nullptr;
    if (number <= module->instrument_count && module->instruments != nullptr) {
        const Instrument& instrument = module->instruments[number - 1];
        if (instrument.sample_count > 0) sample = instrument.samples[0];
    }
    if (sample == nullptr || sample->data == nullptr || sample->length == 0) {
        track->sample = nullptr;
        track->finetune = 0;
        track->volume = 0;
        track->length_words = 0;
        return;
    }
    track->sample = sample;
    track->finetune = static_cast<std::uint8_t>((sample->finetune >> 4) & 15);
    track->volume = sample->volume > HIGHEST_VOLUME ? HIGHEST_VOLUME : sample->volume;
    // What plays before the loop: up to the loop's end (the loader ends a
    // looping sample there), in words.
    const std::uint32_t words = sample->length / 2;
    track->length_words = static_cast<std::uint16_t>(words > 0xFFFF ? 0xFFFF : words);
}

// 9xx: the offset in 256-value steps, remembered; it moves the trigger's
// start on for good (until the next sample number), so a note with 9xx,
// which runs this before and after its trigger, leaves it twice as far on.
// An offset at or past what is left (compared as signed 16-bit words, so
// past 32767 words every offset is) plays one word, then the loop.
void sample_offset(ProtrackerTrack* track) {
    if (track->param != 0) track->sample_offset = track->param;
    const auto offset_words = static_cast<std::uint16_t>(track->sample_offset << 7);
    if (static_cast<std::int16_t>(offset_words) < static_cast<std::int16_t>(track->length_words)) {
        track->length_words = static_cast<std::uint16_t>(track->length_words - offset_words);
        track->start += offset_words * 2;
    } else {
        track->length_words = 1;
    }
}

// Fxx: from 32 the CIA tempo, which ProTracker's timer takes only on the
// next tick; below, the speed; F00 stops the song (pt2-clone setSpeed).
void set_speed(Sequencer* sequencer, std::uint8_t param) {
    ProtrackerSong& song = sequencer->protracker_song;
    if (param == 0) {
        song.stopped = true;
    } else if (param < LOWEST_TEMPO) {
        sequencer->speed = param;
        song.tick = 0;
    } else {
        song.pending_bpm = param;
    }
}

// The row part of the effect (checkMoreEffects): what is not one of these
// sets the period back to the note's, ending a vibrato's or arpeggio's offset.
void more_effects(Sequencer* sequencer, ProtrackerTrack* track) {
    ProtrackerSong& song = sequencer->protracker_song;
    switch (track->effect) {
    case 0x9:
        sample_offset(track);
        return;
    case 0xB:  // the order position after xx - 1; the row's last Bxx wins
        song.order = track->param - 1;
        song.break_row = 0;
        song.position_jump = true;
        return;
    case 0xD: {  // the digits read as decimal; past 63, row 0
        const std::int32_t row = (track->param >> 4) * 10 + (track->param & 0x0F);
        song.break_row = row > HIGHEST_BREAK_ROW ? 0 : row;
        song.position_jump = true;
        return;
    }
    case 0xE:
        protracker_extended(sequencer, track);
        return;
    case 0xF:
        set_speed(sequencer, track->param);
        return;
    case 0xC:
        track->volume = track->param > HIGHEST_VOLUME ? HIGHEST_VOLUME : track->param;
        return;
    default:
        track->paula_period = static_cast<std::uint16_t>(track->period);
        return;
    }
}

// The note's period at the track's finetune, and the trigger unless the row
// delays it (setPeriod). A note delay changes the period at once all the same.
void set_period(Sequencer* sequencer, ProtrackerTrack* track) {
    track->period = protracker_period(track->finetune, track->note - 1);
    const bool delayed = track->effect == 0xE && (track->param >> 4) == EXTENDED_NOTE_DELAY;
    if (!delayed) {
        if ((track->wave_control & 0x04) == 0) track->vibrato_position = 0;
        if ((track->wave_control & 0x40) == 0) track->tremolo_position = 0;
        protracker_retrigger(track);
    }
    more_effects(sequencer, track);
}

// 3xx and 5xy with a note: the note at the track's finetune becomes the
// destination (setTonePorta). The search runs over the finetune's row with
// the note's finetune-0 period; for a negative finetune it steps back one
// entry, which lands on the note itself.
void set_tone_porta(ProtrackerTrack* track) {
    const std::int16_t note_period = protracker_period(0, track->note - 1);
    std::int32_t i = 0;
    while (note_period < protracker_period(track->finetune, i)) {
        if (++i >= PROTRACKER_ROW_ENTRIES) {
            i = PROTRACKER_NOTES - 1;
            break;
        }
    }
    if ((track->finetune & 8) != 0 && i > 0) --i;
    track->wanted_period = protracker_period(track->finetune, i);
    track->porta_direction = 0;
    if (track->period == track->wanted_period)
        track->wanted_period = 0;
    else if (track->period > track->wanted_period)
        track->porta_direction = 1;
}

}  // namespace

void protracker_row_track(Sequencer* sequencer, ProtrackerTrack* track, const Cell& cell) {
    const Module* module = sequencer->module;
    // A row after one with neither note nor effect starts from the note's period.
    if (track->note == 0 && track->effect == 0 && track->param == 0)
        track->paula_period = static_cast<std::uint16_t>(track->period);

    track->note = cell.note <= PROTRACKER_NOTES ? cell.note : 0;
    track->effect = cell.effect & 0x0F;
    track->param = cell.param;
    // A command switched off for scoring is an empty effect column.
    if (command_in_force(sequencer->commands_switched_off, effect_command(track->effect, track->param)) ==
        Command::none)
        track->effect = track->param = 0;

    if (cell.instrument >= 1 && cell.instrument <= HIGHEST_SAMPLE_NUMBER)
        take_sample_number(module, track, cell.instrument);

    if (track->note == 0) {
        more_effects(sequencer, track);
    } else if (track->effect == 0xE && (track->param >> 4) == EXTENDED_FINETUNE) {
        track->finetune = track->param & 0x0F;
        set_period(sequencer, track);
    } else if (track->effect == 0x3 || track->effect == 0x5) {
        set_tone_porta(track);
        more_effects(sequencer, track);
    } else if (track->effect == 0x9) {
        more_effects(sequencer, track);
        set_period(sequencer, track);
    } else {
        set_period(sequencer, track);
    }

    // After every track's row: the volume, and the sample Paula loops when
    // the running pass ends (the sample number's, even without a note).
    track->paula_volume = track->volume;
    track->paula_loop = track->sample;
    track->new_loop = true;
}
