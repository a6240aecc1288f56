// The keys typed into the console: characters, Escape and the arrows. On
// Windows they are the console input's key events; elsewhere the terminal's
// bytes, decoded (platform/key_decoder.h).
//
// There is one queue of typed keys: a program reads it either here or with
// console_escape_typed (Windows) and GetAsyncKeyState(VK_ESCAPE) (over a
// terminal), not both, or each takes keys the other never sees.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ConsoleKeyName : std::uint8_t { character, escape, left, right, up, down };

struct ConsoleKey {
    ConsoleKeyName name;
    char32_t character;  // for ConsoleKeyName::character, else 0
};

inline bool operator==(const ConsoleKey& a, const ConsoleKey& b) {
    return a.name == b.name && a.character == b.character;
}

// Whether a typed character is a key of its own: control characters (Enter,
// Tab, Backspace, Ctrl with a letter, C1 controls) are not.
inline bool console_character_shown(char32_t character) {
    return character >= 0x20 && !(character >= 0x7F && character <= 0x9F);
}

// The keys typed since the last call, oldest first, at most `capacity` (the
// rest wait for the next call); returns how many. None when standard input
// is not a console or terminal, or not ours (a background process group).
// Waits at most for the rest of an Escape key's bytes over a terminal (a
// lone ESC is the Escape key once nothing follows it for 50 ms).
std::size_t console_keys_read(ConsoleKey* keys, std::size_t capacity);
