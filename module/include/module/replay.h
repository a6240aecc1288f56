// The two replays the engine has. A song is loaded for one of them and plays
// by its rules; the loader, the mixer, the ring and the output are shared.
#pragma once

#include <cstdint>

enum class Replay : std::uint8_t {
    compact,  // the compact effect set the program's own song was written for, exact to every rounding rule
    tracker,  // FastTracker 2's playback of every XM feature: songs from files play this
};

inline constexpr int REPLAY_COUNT = 2;
inline constexpr Replay all_replays[REPLAY_COUNT] = {Replay::compact, Replay::tracker};

// "compact" or "tracker", as the command lines spell them.
inline constexpr const char* replay_name(Replay replay) { return replay == Replay::compact ? "compact" : "tracker"; }

// The replay a command line names; false when it names none.
bool replay_from_name(const char* name, Replay& replay);
