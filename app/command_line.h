// What the command line asks for: play (the embedded song, or a list of
// songs from files, folders and playlists), show what songs are (--info),
// show the usage or the version, or a usage error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/replay.h"
#include "sequencer/song_choice.h"

enum class CommandAction {
    play,
    info,         // one block of fields per song on standard output, nothing played
    help,         // usage on standard output, exit 0
    version,      // "quillamoro 1.3.0" on standard output, exit 0
    usage_error,  // the reason and a pointer to --help on standard error, exit 2
};

inline constexpr std::int32_t buffer_default_ms = 80;
inline constexpr std::int32_t buffer_shortest_ms = 40;
inline constexpr std::int32_t buffer_longest_ms = 2000;

struct Command {
    CommandAction action = CommandAction::play;
    std::vector<std::string> songs;      // SONG|FOLDER arguments as given
    std::vector<std::string> playlists;  // --playlist files, in the order given
    bool shuffle = false;
    bool seed_given = false;
    std::uint64_t seed = 0;
    std::int64_t repeats = 0;            // --repeat N: the list N more times; -1: forever
    bool loop = false;
    // --mute, --solo: bit t silences track t + 1 from the start (--solo: every
    // track it does not list). soloed_tracks: what --solo listed.
    std::uint32_t muted_tracks = 0;
    // --buffer: how far the ring is mixed ahead of what is heard, for songs
    // from files; a key is heard about this much later.
    std::int32_t buffer_ms = buffer_default_ms;
    std::uint32_t soloed_tracks = 0;
    // --stereo: 0 (mono) to 100 (as the replay pans, STEREO_FULL_PERCENT).
    std::int32_t stereo_percent = 100;
    // The replay --replay names, else compact, the embedded song's. Songs
    // from files play by their own format unless it is given (song_replay).
    Replay replay = Replay::compact;
    bool replay_given = false;
    std::string error;                   // usage_error: what was wrong
    bool plays_embedded_song() const { return songs.empty() && playlists.empty(); }
    ReplayChoice song_replay() const { return {replay_given, replay}; }
};

inline constexpr int exit_usage_error = 2;
inline constexpr int exit_bad_song = 2;

Command command_line_parse(int argc, const char* const* argv);
// --stereo's value, for xmrender too: a plain whole number from 0 to 100.
// Empty when taken; else the usage error's reason.
std::string stereo_percent_parse(const char* text, std::int32_t& percent);
// --replay's, the same way.
std::string replay_parse(const char* text, Replay& replay);
// The usage text, several lines, each ending in a line feed.
std::string command_line_usage();
