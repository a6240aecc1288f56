// Where a song ends: at the first tick that goes back to an earlier order
// position (or the same one) after the last order position has played. The
// offline render stops there, and the program shows it as the song's length.
#pragma once

#include <cstdint>

struct Module;

struct SongEndWatch {
    std::int64_t frames_before_tick;   // output frames of all ticks before the current one
    std::int32_t frames_of_last_tick;
    bool last_order_played;
    std::int64_t end_frame;            // first frame of the tick that went back; -1 until then
};

constexpr SongEndWatch song_end_watch_start() { return SongEndWatch{0, 0, false, -1}; }

// Runs one tick of the song (sequencer_tick) and notes where the song stands.
void song_end_watch_tick(SongEndWatch& watch, Module* module);
