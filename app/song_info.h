// --info, for quillamoro and xmrender alike: what each song is, without
// playing it. One block of "field: value" lines per song, blocks apart by a
// blank line, the fields always these, in this order:
//
//     file: tests/corpus/vor--mph.xm      the path, control characters as '?'
//     format: XM                          or "MOD (M.K.)", "MOD (8CHN)", "MOD (15 samples)"
//     name: VoR Theme                     from the header: printable ASCII, trimmed
//     tracker: MilkyTracker               (an empty one: the name and colon alone)
//     channels: 8
//     orders: 42                          the song length
//     restart: 0                          the restart position
//     patterns: 30                        stored, and named by the orders beyond them
//     instruments: 12
//     samples: 20                         of all instruments
//     replay: tracker                     the one it plays by: --replay, else its format's
//     length: 3:15.240                    to its natural end, or "none within 30 minutes"
//     frames: 8606340                     the same at 44,100 Hz, or "none"
//     cut short: no                       or where the file ends and what it lacks
//     compact findings: 2                 or "cannot load: REASON"; a MOD: "protracker findings"
//     finding: ignored effect EDx ...     one for each, as xmrender --check --replay compact lists them
//
// An XM's findings are compact's whatever it plays by (what stands in the
// way of the program's own song's replay); a MOD's are protracker's, the one
// replay that plays it. A song that cannot be loaded (a replay forced on a
// song of the other format among them) gets no block, and one line on
// standard error: "PROGRAM: skipping: REASON".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "module/replay.h"
#include "sequencer/song_choice.h"
#include "player/config.h"

// How far the length is looked for, as the player's status line and
// xmrender's render do.
inline constexpr std::int64_t song_info_length_limit_frames = std::int64_t{30} * 60 * mix_rate;

struct SongInfoCounts {
    std::size_t shown = 0;    // songs with a block
    std::size_t skipped = 0;  // songs, folders or playlists that could not be read
    bool written = true;      // every block got out
};

// The block of one song loaded for the replay `choice` gives it, each line
// ending in a line feed; empty, with the reason in `failure`, when it cannot
// be loaded.
std::string song_info_block(const std::string& path, ReplayChoice choice, std::string& failure);

// The blocks of all songs on `out`; a line on `err` for each song skipped.
SongInfoCounts song_info_write(const std::vector<std::string>& paths, ReplayChoice choice, const char* program,
                               std::FILE* out, std::FILE* err);

// The exit status: 0 when nothing was skipped, 1 when something was, 2 when
// no song was shown or the blocks could not be written.
int song_info_status(const SongInfoCounts& counts);
