// The tick driver: one call per tick moves the song on by a tick, running the
// row processing on the first tick of a row and the tick effects on the rest.
#include <cmath>

#include "module/module.h"
#include "sequencer/sequencer.h"
#include "sequencer/track_steps.h"

namespace {

// Orders the driver may use: the song's length, cut to the order table.
std::int32_t playable_song_length(const Module* module) {
    std::int32_t length = module->song_length;
    if (length > ORDER_TABLE_SIZE) length = ORDER_TABLE_SIZE;
    return length > 0 ? length : 0;
}

// An order position outside the playable orders goes back to the first one.
std::int32_t playable_order(const Module* module, std::int32_t order) {
    return order < playable_song_length(module) ? order : 0;
}

// Where play goes after the last row of the current pattern.
void advance_past_pattern_end(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    std::int32_t next_order = sequencer->order_position + 1;
    if (next_order >= playable_song_length(module)) {
        next_order = module->restart_position;
        // A restart position outside the order list starts the song over.
        if (next_order < 0) next_order = 0;
    }
    sequencer->next_order = playable_order(module, next_order);
    sequencer->next_row = 0;
}

}  // namespace

std::int32_t sequencer_track_count(const Module* module) {
    // Tracks past the channels array are not played.
    const std::int32_t count = module->channel_count;
    if (count < 0) return 0;
    return count < CHANNEL_COUNT ? count : CHANNEL_COUNT;
}

void sequencer_tick(Sequencer* sequencer) {
    const Module* module = sequencer->module;
    if (sequencer->tick == 0) {
        if (sequencer->next_order >= 0) sequencer->order_position = playable_order(module, sequencer->next_order);
        if (sequencer->next_row >= 0) sequencer->row = sequencer->next_row;
        sequencer_row(sequencer);
        // No break and no loop on this row: the next row, or the next pattern.
        if (sequencer->next_row == -1) {
            sequencer->next_row = sequencer->row + 1;
            if (sequencer->next_row >= order_pattern_rows(sequencer->module, sequencer->order_position))
                advance_past_pattern_end(sequencer);
        }
    } else {
        sequencer_effects(sequencer);
    }
    // Speed and delay are read after the row tick, so Fxx and EEx already set
    // the length of their own row.
    sequencer->tick += 1;
    if (sequencer->tick >= sequencer->speed + sequencer->pattern_delay_ticks) {
        sequencer->pattern_delay_ticks = 0;
        sequencer->tick = 0;
    }
}

ReplayTick replay_tick_handler(Replay replay) {
    if (replay == Replay::tracker) return tracker_tick;
    if (replay == Replay::protracker) return protracker_tick;
    return sequencer_tick;
}

void sequencer_set_bpm(Sequencer* sequencer, std::int32_t bpm) {
    // Only a malformed header holds a tempo below 1; it plays at the slowest one.
    if (bpm < 1) bpm = 1;
    // The tick rate passes through single precision before the division.
    const float ticks_per_second = static_cast<float>(2.0 * bpm / 5.0);
    const double frames = ((1000.0 / ticks_per_second) * sequencer->mix_rate) / 1000.0;
    // nearbyint in the default rounding mode: halves go to the even neighbour.
    const double rounded = std::nearbyint(frames);
    // A tick always has a frame, so the fill loop always moves on.
    sequencer->samples_per_tick = rounded >= 1.0 ? static_cast<std::int32_t>(rounded) : 1;
}
