#include "sequencer/song_end.h"

#include "module/module.h"
#include "sequencer/sequencer.h"

namespace {

std::uint64_t* row_word(SongEndWatch& watch, std::int32_t order, std::int32_t row, std::uint64_t& bit) {
    const std::int32_t index = order * SONG_END_ROWS + row;
    bit = std::uint64_t{1} << (index % 64);
    return &watch.rows_played[index / 64];
}

bool inside_watch(std::int32_t order, std::int32_t row) {
    return order >= 0 && order < SONG_END_ORDERS && row >= 0 && row < SONG_END_ROWS;
}

// Before a row tick under the tracker rule (tracker and protracker): the end of the order list, or
// a pattern loop going back, whose rows may then play again.
void tracker_before_row(SongEndWatch& watch, const Sequencer* sequencer) {
    const Module* module = sequencer->module;
    const std::int32_t order = sequencer->order_position;
    if (sequencer->next_order >= 0 && order >= module->song_length - 1 && sequencer->next_order <= order) {
        watch.end_frame = watch.frames_before_tick;
        return;
    }
    const bool loops_back = sequencer->next_order < 0 && sequencer->next_row >= 0 && sequencer->next_row <= sequencer->row;
    if (!loops_back) return;
    for (std::int32_t row = sequencer->next_row; row <= sequencer->row; ++row) {
        if (!inside_watch(order, row)) continue;
        std::uint64_t bit = 0;
        *row_word(watch, order, row, bit) &= ~bit;
    }
}

// After a row tick under the tracker rule: a row played before ends the song.
void tracker_after_row(SongEndWatch& watch, const Sequencer* sequencer) {
    if (!inside_watch(sequencer->order_position, sequencer->row)) return;
    std::uint64_t bit = 0;
    std::uint64_t* word = row_word(watch, sequencer->order_position, sequencer->row, bit);
    if (*word & bit)
        watch.end_frame = watch.frames_before_tick;
    else
        *word |= bit;
}

}  // namespace

void song_end_watch_tick(SongEndWatch& watch, Sequencer* sequencer) {
    const Module* module = sequencer->module;
    watch.frames_before_tick += watch.frames_of_last_tick;
    const bool row_tick = sequencer->tick == 0;
    const bool watching = watch.end_frame < 0;
    if (module->replay != Replay::compact) {
        if (row_tick && watching) tracker_before_row(watch, sequencer);
    } else {
        const std::int32_t order_before = sequencer->order_position;
        const bool jumps = row_tick && sequencer->next_order >= 0;
        if (jumps && watch.last_order_played && sequencer->next_order <= order_before && watching)
            watch.end_frame = watch.frames_before_tick;
    }
    if (module->tick_handler) module->tick_handler(sequencer);
    if (module->replay != Replay::compact) {
        if (row_tick && watch.end_frame < 0) tracker_after_row(watch, sequencer);
    } else if (sequencer->order_position >= module->song_length - 1) {
        watch.last_order_played = true;
    }
    watch.frames_of_last_tick = sequencer->samples_per_tick > 0 ? sequencer->samples_per_tick : 0;
}
