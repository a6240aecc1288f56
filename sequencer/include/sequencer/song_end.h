// Where a song ends naturally, the point where the offline render stops, the
// program shows the song's total and a song from a file stops playing. Each
// replay has its own rule:
//   - compact: the first tick that goes back to an earlier order position (or
//     the same one) after the last order position has played;
//   - tracker and protracker: as players detect a song's end, the first row tick that comes
//     back to an order position and row already played (the repeats of a
//     pattern loop aside), or that goes on past the end of the order list.
// A backward jump from the last order position counts as the end of the
// list. The watch reads the driver's next_order / next_row before each row
// tick, so a replay's driver keeps their meaning: -1 undecided, a pattern
// loop sets next_row alone.
#pragma once

#include <cstdint>

struct Sequencer;

inline constexpr int SONG_END_ROWS = 256;  // rows of a pattern at most
inline constexpr int SONG_END_ORDERS = 256;

struct SongEndWatch {
    std::int64_t frames_before_tick;   // output frames of all ticks before the current one
    std::int32_t frames_of_last_tick;
    bool last_order_played;
    std::int64_t end_frame;            // first frame of the tick where the song ended; -1 until then
    // tracker: the rows played, a bit per order position and row
    std::uint64_t rows_played[SONG_END_ORDERS * SONG_END_ROWS / 64];
};

inline SongEndWatch song_end_watch_start() { return SongEndWatch{0, 0, false, -1, {}}; }

// Runs one tick of the song (its tick_handler, its replay's tick once loaded)
// and notes where the song stands.
void song_end_watch_tick(SongEndWatch& watch, Sequencer* sequencer);
