// The console window and the Escape key over a terminal. The console window
// exists when standard input is a terminal, and is "in front" while our
// process group owns that terminal. Escape is the terminal's keys' Escape
// (platform/console_keys.h): a lone ESC byte, not the ESC that starts another
// key's sequence (arrows ESC [ A, F1 ESC O P, F5 ESC [ 1 5 ~).
#include <iterator>

#include "platform/console_keys.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace {
// GetAsyncKeyState's "pressed since the last query" bit. Whether the key is
// still down is not something a terminal tells.
constexpr SHORT pressed_since_last_query = 0x0001;
// Batches of keys read per query at most, so a flood of input cannot hold
// up a pass.
constexpr int batches_per_query = 16;

int console_window_mark;
int other_window_mark;
}  // namespace

// The program asks for its window once, at start, before the audio library
// starts: that is where the ways out are watched and the keys taken (read,
// not echoed).
HWND GetConsoleWindow() {
    terminal_watch_ways_out();
    if (!terminal_present()) return nullptr;
    terminal_take_keyboard();
    return &console_window_mark;
}

HWND GetForegroundWindow() {
    if (terminal_present() && terminal_in_foreground()) return &console_window_mark;
    // Some other window: with no terminal of ours, never the console window.
    return &other_window_mark;
}

// The other keys are dropped: a program that wants them reads them all with
// console_keys_read instead.
SHORT GetAsyncKeyState(int virtual_key) {
    if (virtual_key != VK_ESCAPE) return 0;
    bool pressed = false;
    for (int batch = 0; batch < batches_per_query; ++batch) {
        ConsoleKey keys[64];
        const std::size_t count = console_keys_read(keys, std::size(keys));
        for (std::size_t i = 0; i < count; ++i) {
            if (keys[i].name == ConsoleKeyName::escape) pressed = true;
        }
        if (count < std::size(keys)) break;
    }
    return pressed ? pressed_since_last_query : 0;
}
