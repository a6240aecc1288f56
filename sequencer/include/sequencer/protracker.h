// The `protracker` replay: ProTracker 2.3's playback of MOD songs, tick by
// tick, quirks included. It shares the song records, the voices and the mixer
// with the other replays and keeps its own per-track record, the state the
// tracker keeps per channel.
#pragma once

#include <cstdint>

struct Sequencer;
struct Sample;
struct Voice;

struct ProtrackerTrack {
    Voice* voice;  // sequencer->voices[i] or sequencer->voices[i + 32], as in the other replays
    const Sample* sample;
    std::int32_t period;
    std::int32_t volume;  // 0..64
};

// The song-wide part of the tracker's state.
struct ProtrackerSong {
    std::int32_t tick;   // tick within the row, 0 = the row is read
    std::int32_t row;
    std::int32_t order;
    std::int32_t bpm;    // the CIA tempo, 32..255
};

// Sets the replay's state for play from the start; the playback reset calls
// it (through sequencer_reset) for a song loaded for the `protracker` replay.
void protracker_prepare(Sequencer* sequencer);
// After protracker_prepare: the first row read is row 0 of order position `order`.
void protracker_seek(Sequencer* sequencer, std::int32_t order);
// The replay's tick handler.
void protracker_tick(Sequencer* sequencer);
