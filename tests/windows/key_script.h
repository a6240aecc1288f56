// The keys type_keys types, read from its script: words parted by spaces,
// each a wait or a key.
//   - a number of two digits or more: milliseconds to wait before the next
//     key ("05" for 5 ms);
//   - escape, space, left, right, up, down: that key;
//   - any other single character (a digit too): that character's key.
// "3000 right 500 space 500 n 1000 escape" waits 3 s, types the right arrow,
// and so on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console_keys.h"

struct ScriptedKey {
    std::uint32_t wait_ms;  // before the key
    ConsoleKey key;
};

// False when a word is neither a wait nor a key, a wait has no key after it,
// or there is no key at all; `mistake` then tells which.
bool key_script_read(const std::wstring& script, std::vector<ScriptedKey>& keys, std::wstring& mistake);
