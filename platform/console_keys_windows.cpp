// The keys typed into the console: the key-down events of its input, read
// with the console input functions. They reach the program only while its
// console has the focus, in a classic console window and in Windows Terminal
// alike.
#include "platform/console_keys.h"

#include "platform/platform.h"

namespace {
struct NamedKey {
    WORD virtual_key;
    ConsoleKeyName name;
};
constexpr NamedKey named_keys[] = {
    {VK_ESCAPE, ConsoleKeyName::escape}, {VK_LEFT, ConsoleKeyName::left}, {VK_RIGHT, ConsoleKeyName::right},
    {VK_UP, ConsoleKeyName::up},         {VK_DOWN, ConsoleKeyName::down},
};
constexpr DWORD alt_pressed = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_pressed = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// A character beyond the first 64K comes as two events, one per UTF-16
// half: the first waits here for the second.
wchar_t high_surrogate = 0;

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool character_key(wchar_t unit, ConsoleKey& key) {
    const wchar_t high = high_surrogate;
    high_surrogate = 0;
    if (is_high_surrogate(unit)) {
        high_surrogate = unit;
        return false;
    }
    char32_t character = unit;
    if (is_low_surrogate(unit)) {
        if (!high) return false;  // half a character
        character = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
    }
    if (!console_character_shown(character)) return false;
    key = {ConsoleKeyName::character, character};
    return true;
}

bool key_of(const KEY_EVENT_RECORD& event, ConsoleKey& key) {
    const wchar_t unit = event.uChar.UnicodeChar;
    // A character typed as Alt and its code on the number pad comes with
    // Alt's release.
    if (!event.bKeyDown) return event.wVirtualKeyCode == VK_MENU && unit && character_key(unit, key);
    for (const NamedKey& named : named_keys) {
        if (named.virtual_key == event.wVirtualKeyCode) {
            key = {named.name, 0};
            return true;
        }
    }
    // Alt with a key is not that key's character; AltGr (Ctrl+Alt) gives
    // characters of its own.
    const DWORD modifiers = event.dwControlKeyState;
    if ((modifiers & alt_pressed) && !(modifiers & ctrl_pressed)) return false;
    return unit && character_key(unit, key);
}
}  // namespace

std::size_t console_keys_read(ConsoleKey* keys, std::size_t capacity) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (capacity == 0 || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return 0;
    // Events are taken only while there is room for their keys (one each);
    // the rest wait for the next call. Other events (mouse, focus, window
    // size) are taken and dropped.
    std::size_t count = 0;
    DWORD waiting = 0;
    while (count < capacity && GetNumberOfConsoleInputEvents(input, &waiting) && waiting > 0) {
        INPUT_RECORD records[16];
        DWORD wanted = waiting < 16 ? waiting : 16;
        if (wanted > capacity - count) wanted = static_cast<DWORD>(capacity - count);
        DWORD taken = 0;
        if (!ReadConsoleInputW(input, records, wanted, &taken) || taken == 0) break;
        for (DWORD i = 0; i < taken; ++i) {
            if (records[i].EventType == KEY_EVENT && key_of(records[i].Event.KeyEvent, keys[count])) ++count;
        }
    }
    return count;
}
