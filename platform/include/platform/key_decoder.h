// A terminal's bytes to keys, one byte at a time:
//   - a lone ESC (nothing after it before the wait runs out) is Escape;
//   - ESC [ ... and ESC O ... are one key's sequence: the arrows (final byte
//     A, B, C or D, with or without parameters such as 1;5 for Ctrl) and
//     others (F1, F5, Home, ...), which are dropped whole;
//   - ESC and any other key is that key with Alt, dropped;
//   - UTF-8 text gives its characters; bytes that are no valid UTF-8 and
//     control characters (Enter, Tab, Ctrl+letters) are dropped.
// Pure: the reader of the terminal feeds it and runs the wait.
#pragma once

#include <cstdint>

#include "platform/console_keys.h"

enum class KeySequence : std::uint8_t {
    none,         // between keys
    escape,       // after an ESC, not yet known to stand alone
    alt,          // after ESC + the first byte of a multibyte character
    csi,          // inside ESC [ ..., up to its final byte
    csi_bracket,  // after ESC [ [ (the Linux console's F1..F5), one byte to go
    ss3,          // inside ESC O ..., up to its final byte
};

struct KeyDecoder {
    KeySequence sequence = KeySequence::none;
    char32_t code_point = 0;              // of the multibyte character so far
    std::uint8_t continuations_left = 0;  // its bytes still to come
    char32_t smallest = 0;                // below this, its bytes were an overlong form
};

// Takes the next byte; true when it completes a key, written to `key`.
bool key_decoder_take(KeyDecoder& decoder, unsigned char byte, ConsoleKey& key);
// Whether an ESC waits to be told apart from the start of a sequence: the
// reader waits for more bytes, then calls key_decoder_wait_over.
bool key_decoder_escape_open(const KeyDecoder& decoder);
// No byte came within the wait: an open ESC is the Escape key (true, written
// to `key`).
bool key_decoder_wait_over(KeyDecoder& decoder, ConsoleKey& key);
