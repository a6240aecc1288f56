// The `tracker` replay's tick driver: the row timer that counts down, the
// pattern delay, breaks, jumps and loops, and the tracker's tick lengths.
// Its row and tick rules (tracker_row.cpp, tracker_effects.cpp,
// tracker_instrument.cpp, tracker_voice.cpp) read the same command table as
// the compact replay's; a command switched off there is an empty column here.

#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/track_steps.h"
#include "sequencer/tracker.h"


namespace {

std::int32_t song_length(const Module* module) {
    std::int32_t length = module->song_length;
    if (length > ORDER_TABLE_SIZE) length = ORDER_TABLE_SIZE;
    return length > 0 ? length : 1;
}

// After the last tick of a row: where the next row is (ft2-clone getNextPos).
// A pattern delay holds the row; a loop jumps inside the pattern; a break or
// jump, or the pattern's end, goes on to the next order position.
// Returns whether play leaves the pattern.
bool next_position(Sequencer* sequencer, TrackerSong& song) {
    const Module* module = sequencer->module;
    song.row += 1;
    if (song.pattern_delay > 0) {
        song.pattern_delay_left = song.pattern_delay;
        song.pattern_delay = 0;
    }
    if (song.pattern_delay_left > 0) {
        song.pattern_delay_left -= 1;
        if (song.pattern_delay_left > 0) song.row -= 1;
    }
    if (song.loop_jump) {
        song.loop_jump = false;
        song.row = song.break_row;
    }
    if (song.row >= song.pattern_rows || song.position_jump) {
        song.row = song.break_row;
        song.break_row = 0;
        song.position_jump = false;
        // A Bxx past the list counts on past its end like the last pattern,
        // to the restart position (FastTracker 2's songPos = xx - 1, then the
        // increment; OpenMPT plays it so. ft2-clone sends it to 0 instead, a
        // guard it marks as its own).
        if (song.order_jump) {
            song.order = song.jump_order;
            song.order_jump = false;
        }
        song.order += 1;
        if (song.order >= song_length(module)) song.order = module->restart_position;
        if (song.order < 0 || song.order >= song_length(module)) song.order = 0;
        song.pattern_rows = order_pattern_rows(module, song.order);
        return true;
    }
    return false;
}

void read_row(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    const Cell* cells = sequencer_current_cells(sequencer);
    const std::int32_t tracks = sequencer_track_count(module);
    for (std::int32_t t = 0; t < tracks; ++t) {
        TrackerTrack* track = &sequencer->tracker_tracks[t];
        const Cell cell = cells != nullptr ? cells[t] : Cell{};
        tracker_row_track(sequencer, track, cell.note, cell.instrument, cell.volume, cell.effect, cell.param);
        tracker_instrument_tick(sequencer, track);
        tracker_update_voice(sequencer, track);
    }
}

void continue_row(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    const std::int32_t tracks = sequencer_track_count(module);
    for (std::int32_t t = 0; t < tracks; ++t) {
        TrackerTrack* track = &sequencer->tracker_tracks[t];
        tracker_tick_track(sequencer, track);
        tracker_instrument_tick(sequencer, track);
        tracker_update_voice(sequencer, track);
    }
}

}  // namespace

void tracker_prepare(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    sequencer->tracker_song = TrackerSong{};
    TrackerSong& song = sequencer->tracker_song;
    song.timer = 1;  // the first tick reads row 0
    song.global_volume = 64;
    song.bpm = module->default_bpm > 0 ? module->default_bpm : 125;
    song.pattern_rows = order_pattern_rows(module, 0);
    for (std::int32_t t = 0; t < 32; ++t) {
        TrackerTrack& track = sequencer->tracker_tracks[t];
        track = TrackerTrack{};
        track.voice = &sequencer->voices[t];
        track.old_pan = track.out_pan = track.final_pan = track.heard_pan = 128;
    }
    sequencer->current_global_volume = 64;
    sequencer->samples_per_tick = tracker_tick_frames(song.bpm, sequencer->mix_rate);
    sequencer->tick_samples_left = 0;
}

void tracker_seek(Sequencer* sequencer, std::int32_t order) {
    TrackerSong& song = sequencer->tracker_song;
    song.order = order;
    song.row = 0;
    song.pattern_rows = order_pattern_rows(sequencer->module, order);
    sequencer->order_position = order;
}

std::int32_t tracker_tick_frames(std::int32_t bpm, std::int32_t mix_rate) {
    // 2.5 / bpm seconds a tick, truncated to whole frames and nothing carried:
    // FastTracker 2 mixes a whole number of frames a tick, so a tempo that does
    // not divide the rate runs slightly fast (182 BPM: 605 frames, not 605.77).
    // ft2-clone's "legacy BPM" renderer takes the integer part alone, and
    // openmpt123 (OpenMPT GetTickDuration, classic tempo) truncates the same
    // way; carrying the remainder put a song at 182 BPM 76 ms behind it after
    // a minute.
    const std::int64_t frames = static_cast<std::int64_t>(mix_rate) * 5 / (2LL * (bpm > 0 ? bpm : 1));
    return static_cast<std::int32_t>(frames > 0 ? frames : 1);
}

void tracker_tick(Sequencer* sequencer) {
    TrackerSong& song = sequencer->tracker_song;
    // The position decided after the last tick of the row before.
    sequencer->order_position = song.order;
    sequencer->row = song.row;

    // 16-bit as in the tracker: F00 sets the timer to 0, which then wraps, so
    // the row holds for 65536 ticks (ft2-clone: song.timer is 16-bit).
    song.timer = static_cast<std::uint16_t>(song.timer - 1);
    bool row_tick = false;
    if (song.timer == 0) {
        song.timer = static_cast<std::uint16_t>(sequencer->speed);
        row_tick = true;
    }
    if (row_tick && song.pattern_delay_left == 0)
        read_row(sequencer);
    else
        continue_row(sequencer);

    tracker_set_ramp_lengths(sequencer);
    sequencer->current_global_volume = song.global_volume;
    sequencer->samples_per_tick = tracker_tick_frames(song.bpm, sequencer->mix_rate);

    sequencer->next_order = -1;
    sequencer->next_row = -1;
    if (song.timer == 1) {
        const bool leaves_pattern = next_position(sequencer, song);
        sequencer->tick = 0;
        sequencer->next_row = song.row;
        if (leaves_pattern) sequencer->next_order = song.order;
    } else {
        sequencer->tick += 1;
    }
}

std::int32_t tracker_note_period(const Module* module, std::int32_t table_index) {
    if (table_index < 0) table_index = 0;
    if (table_index >= TRACKER_PERIOD_TABLE_SIZE) table_index = TRACKER_PERIOD_TABLE_SIZE - 1;
    if ((module->flags & FLAG_LINEAR) != 0) return 7744 - 4 * table_index;
    return tracker_amiga_period(table_index);
}

std::int32_t tracker_relocate_period(const Module* module, const TrackerTrack* track, std::int32_t period,
                                     std::uint8_t semitones) {
    // Eight halvings of the 96 notes find the note whose window holds the
    // period, in steps of half a table entry (ft2-clone relocateTon); the
    // result is that note, `semitones` higher, at the track's finetune column.
    const std::int32_t column2 = ((track->finetune >> 3) + 16) * 2;
    std::int32_t low = 0;
    std::int32_t high = 8 * 12 * 16 * 2;
    for (int i = 0; i < 8; ++i) {
        const std::int32_t middle = (((low + high) >> 1) & ~31) + column2;
        std::int32_t index = (middle - 16) >> 1;
        if (index < 0) index = 0;
        if (index > 1935) index = 1935;
        if (period >= tracker_note_period(module, index))
            high = (middle - column2) & ~31;
        else
            low = (middle - column2) & ~31;
    }
    std::int32_t result = low + column2 + (semitones << 5);
    if (result < 0) result = 0;
    // The tracker's own edge: past the table's last note it reads one entry on.
    if (result >= (8 * 12 * 16 + 15) * 2 - 1) result = (8 * 12 * 16 + 15) * 2;
    return tracker_note_period(module, result >> 1);
}
