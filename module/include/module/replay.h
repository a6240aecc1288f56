// The replays the engine has. A song is loaded for one of them and plays by
// its rules; the song records, the mixer, the ring and the output are shared.
// compact and tracker play XM songs, protracker plays MOD songs.
#pragma once

#include <cstdint>

enum class Replay : std::uint8_t {
    compact,  // the compact effect set the program's own song was written for, exact to every rounding rule
    tracker,  // FastTracker 2's playback of every XM feature: XM songs from files play this
    protracker,  // ProTracker 2.3's playback of MOD songs
};

inline constexpr int REPLAY_COUNT = 3;
inline constexpr Replay all_replays[REPLAY_COUNT] = {Replay::compact, Replay::tracker, Replay::protracker};
// The replays that play XM songs.
inline constexpr Replay xm_replays[2] = {Replay::compact, Replay::tracker};

// "compact", "tracker" or "protracker", as the command lines spell them.
inline constexpr const char* replay_name(Replay replay) {
    return replay == Replay::compact ? "compact" : replay == Replay::tracker ? "tracker" : "protracker";
}

// The replay a command line names; false when it names none.
bool replay_from_name(const char* name, Replay& replay);
