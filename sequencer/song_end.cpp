#include "sequencer/song_end.h"

#include "module/module.h"
#include "sequencer/channel.h"

namespace {

std::uint64_t* row_word(SongEndWatch& watch, std::int32_t order, std::int32_t row, std::uint64_t& bit) {
    const std::int32_t index = order * SONG_END_ROWS + row;
    bit = std::uint64_t{1} << (index % 64);
    return &watch.rows_played[index / 64];
}

bool inside_watch(std::int32_t order, std::int32_t row) {
    return order >= 0 && order < SONG_END_ORDERS && row >= 0 && row < SONG_END_ROWS;
}

// Before a row tick under the tracker rule: the end of the order list, or
// a pattern loop going back, whose rows may then play again.
void tracker_before_row(SongEndWatch& watch, const Module* module) {
    const std::int32_t order = module->order_position;
    if (module->next_order >= 0 && order >= module->song_length - 1 && module->next_order <= order) {
        watch.end_frame = watch.frames_before_tick;
        return;
    }
    const bool loops_back = module->next_order < 0 && module->next_row >= 0 && module->next_row <= module->row;
    if (!loops_back) return;
    for (std::int32_t row = module->next_row; row <= module->row; ++row) {
        if (!inside_watch(order, row)) continue;
        std::uint64_t bit = 0;
        *row_word(watch, order, row, bit) &= ~bit;
    }
}

// After a row tick under the tracker rule: a row played before ends the song.
void tracker_after_row(SongEndWatch& watch, const Module* module) {
    if (!inside_watch(module->order_position, module->row)) return;
    std::uint64_t bit = 0;
    std::uint64_t* word = row_word(watch, module->order_position, module->row, bit);
    if (*word & bit)
        watch.end_frame = watch.frames_before_tick;
    else
        *word |= bit;
}

}  // namespace

void song_end_watch_tick(SongEndWatch& watch, Module* module) {
    watch.frames_before_tick += watch.frames_of_last_tick;
    const bool row_tick = module->tick == 0;
    const bool watching = watch.end_frame < 0;
    if (module->replay == Replay::tracker) {
        if (row_tick && watching) tracker_before_row(watch, module);
    } else {
        const std::int32_t order_before = module->order_position;
        const bool jumps = row_tick && module->next_order >= 0;
        if (jumps && watch.last_order_played && module->next_order <= order_before && watching)
            watch.end_frame = watch.frames_before_tick;
    }
    if (module->tick_handler) module->tick_handler(module);
    if (module->replay == Replay::tracker) {
        if (row_tick && watch.end_frame < 0) tracker_after_row(watch, module);
    } else if (module->order_position >= module->song_length - 1) {
        watch.last_order_played = true;
    }
    watch.frames_of_last_tick = module->samples_per_tick > 0 ? module->samples_per_tick : 0;
}
