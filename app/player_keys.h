// What the player's keys do while songs from files play: one table from the
// console's keys to actions, and the line that lists them (the ? key).
#pragma once

#include <cstdint>

#include "platform/console_keys.h"

enum class KeyAction : std::uint8_t {
    none,
    quit,            // Escape, q
    pause,           // space: pause and resume
    seek_back,       // left: 5 s back
    seek_forward,    // right: 5 s on
    previous_order,  // up
    next_order,      // down
    next_song,       // n, >
    previous_song,   // p, <
    toggle_track,    // 1..9, 0: tracks 1 to 10
    unmute_all,      // !
    show_keys,       // ?
};

inline constexpr std::int32_t seek_step_seconds = 5;

struct KeyCommand {
    KeyAction action;
    std::int32_t track;  // toggle_track: the track, from 0
};

KeyCommand key_command(const ConsoleKey& key);

// The ? key's line, ending in a line feed.
const char* player_keys_help();
