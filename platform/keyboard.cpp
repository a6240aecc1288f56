// The console window and the Escape key over a terminal. The console window
// exists when standard input is a terminal, and is "in front" while our
// process group owns that terminal. Escape is a lone ESC byte; the ESC that
// starts another key's sequence (arrows ESC [ A, F1 ESC O P, F5 ESC [ 1 5 ~)
// is not Escape.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace {
constexpr unsigned char escape_byte = 0x1B;
// How long an ESC waits for the rest of a sequence before it counts as the
// Escape key. Terminals send a key's sequence in one write, so its bytes
// arrive together; the wait only covers slow links.
constexpr int sequence_wait_ms = 50;
// Bytes read per query at most, so a flood of input cannot hold up a pass.
constexpr int reads_per_query = 16;
// GetAsyncKeyState's "pressed since the last query" bit. Whether the key is
// still down is not something a terminal tells.
constexpr SHORT pressed_since_last_query = 0x0001;

// Where the bytes read so far leave us.
enum class KeyInput {
    plain,       // between keys
    escape,      // an ESC, not yet known to stand alone
    csi,         // inside ESC [ ... up to its final byte
    ss3,         // after ESC O, one byte to go
};
KeyInput key_input = KeyInput::plain;

int console_window_mark;
int other_window_mark;

// Takes one byte; true when it shows that the ESC before it stood alone.
bool key_input_take(unsigned char byte) {
    switch (key_input) {
    case KeyInput::plain:
        if (byte == escape_byte) key_input = KeyInput::escape;
        return false;
    case KeyInput::escape:
        if (byte == '[') {
            key_input = KeyInput::csi;
        } else if (byte == 'O') {
            key_input = KeyInput::ss3;
        } else if (byte == escape_byte) {
            return true;  // Escape, and another ESC after it
        } else {
            key_input = KeyInput::plain;  // ESC + key: Alt with that key
        }
        return false;
    case KeyInput::csi:
        // Parameters and intermediates run up to a final byte 0x40..0x7E;
        // a control byte cuts the sequence short.
        if (byte == escape_byte) {
            key_input = KeyInput::escape;
        } else if (byte < 0x20 || (byte >= 0x40 && byte <= 0x7E)) {
            key_input = KeyInput::plain;
        }
        return false;
    case KeyInput::ss3:
        key_input = byte == escape_byte ? KeyInput::escape : KeyInput::plain;
        return false;
    }
    return false;
}

bool input_waiting(int timeout_ms) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = poll(&input, 1, timeout_ms);
    } while (ready == -1 && errno == EINTR);
    return ready == 1 && (input.revents & POLLIN);
}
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

SHORT GetAsyncKeyState(int virtual_key) {
    if (virtual_key != VK_ESCAPE || !terminal_take_keyboard()) return 0;
    bool pressed = false;
    for (int reads = 0; reads < reads_per_query; ++reads) {
        const bool escape_open = key_input == KeyInput::escape;
        if (!input_waiting(escape_open ? sequence_wait_ms : 0)) {
            if (escape_open) {
                pressed = true;
                key_input = KeyInput::plain;
            }
            break;
        }
        unsigned char bytes[64];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (key_input_take(bytes[i])) pressed = true;
        }
    }
    return pressed ? pressed_since_last_query : 0;
}
