// The main thread's loop while the song plays: it ends on Escape with the
// console in front, or 4000 ms of polling passes after the song's last order
// position was first heard, or, for a song given its own end, on the pass
// that finds it over.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Player;

inline constexpr DWORD poll_interval_ms = 10;
inline constexpr std::int32_t countdown_ms = 4000;  // counted in passes, not measured
inline constexpr std::int32_t no_end_order = -1;    // no heard position (0..255) is this

// The calls the loop makes: the program passes the real ones, tests fakes.
struct MainLoopCalls {
    SHORT(WINAPI* key_state)(int virtual_key);
    HWND(WINAPI* foreground_window)();
    std::int32_t (*get_order)(const Player* player);
    void(WINAPI* sleep)(DWORD milliseconds);
    // Runs once a pass, before the sleep (the status line); may be null.
    void (*each_pass)(Player* player) = nullptr;
    // Escape typed into the console's own input, which reaches the program
    // only while its terminal has the focus: no foreground check; may be null.
    bool (*escape_typed)() = nullptr;
    // Asked to end now (the console's Ctrl+C, Ctrl+Break or close); may be null.
    bool (*end_requested)() = nullptr;
    // Whether the song has played to its end; may be null (then only the
    // end order ends it).
    bool (*song_over)(Player* player) = nullptr;
};

// The song's last order position, or no_end_order without a song.
inline std::int32_t main_loop_end_order(std::int32_t song_length, bool loaded) {
    return loaded && song_length > 0 ? song_length - 1 : no_end_order;
}

inline void main_loop(Player* player, HWND console_window, std::int32_t end_order, const MainLoopCalls& calls) {
    bool song_ended = false;
    std::int32_t countdown = 0;
    for (;;) {
        // Either bit counts: down now, or pressed since the last query.
        if (calls.key_state(VK_ESCAPE) != 0 && calls.foreground_window() == console_window) return;
        if (calls.escape_typed && calls.escape_typed()) return;
        if (calls.end_requested && calls.end_requested()) return;
        if (calls.song_over && calls.song_over(player)) return;
        // Once seen, the end stays seen even if the heard position moves on.
        if (!song_ended && calls.get_order(player) == end_order) song_ended = true;
        if (calls.each_pass) calls.each_pass(player);
        calls.sleep(poll_interval_ms);
        if (song_ended) {
            countdown += static_cast<std::int32_t>(poll_interval_ms);
            if (countdown >= countdown_ms) return;
        }
    }
}
