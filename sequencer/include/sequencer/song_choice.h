// Which replay a song from a file plays by, and loading it for that replay:
// the one way the programs load a song file. Without --replay a song plays
// by its own format (song_default_replay: protracker for a MOD, tracker for
// an XM); --replay forces one, and a song of the other format is then refused
// with the loader's wrong_replay message.
#pragma once

#include <cstdint>
#include <string>

#include "module/replay.h"
#include "module/song_file.h"

struct ReplayChoice {
    bool forced;    // --replay was given
    Replay replay;  // the replay it named; unused when not forced
};

inline constexpr ReplayChoice replay_by_song = {false, Replay::tracker};

// The replay `choice` gives for a song of these bytes.
Replay replay_chosen(ReplayChoice choice, const std::uint8_t* bytes, std::int32_t size);

// Loads bytes already read for `replay`, with that replay's tick handler.
SongLoad song_load_for(const SongFileBytes& file, Replay replay);

// Reads `path` once, picks the replay by `choice` and loads the song for it.
SongLoad song_load_chosen(const char* path, ReplayChoice choice);

// The replays as --replay takes them, for its usage error:
// "compact, tracker or protracker".
std::string replay_names_listed();
