#include "platform/key_decoder.h"

namespace {
constexpr unsigned char escape_byte = 0x1B;

// The first byte of a multibyte UTF-8 character. Leads C0, C1 and F5..FF
// start only overlong or out-of-range forms, and are dropped.
struct Utf8Lead {
    unsigned char first, last;
    unsigned char value_bits;  // mask of the lead's own bits
    std::uint8_t continuations;
    char32_t smallest;  // the least code point that needs this many bytes
};
constexpr Utf8Lead utf8_leads[] = {
    {0xC2, 0xDF, 0x1F, 1, 0x80},
    {0xE0, 0xEF, 0x0F, 2, 0x800},
    {0xF0, 0xF4, 0x07, 3, 0x10000},
};

// The final byte of an arrow's sequence, ESC [ or ESC O alike.
struct ArrowFinal {
    unsigned char final_byte;
    ConsoleKeyName name;
};
constexpr ArrowFinal arrow_finals[] = {
    {'A', ConsoleKeyName::up},
    {'B', ConsoleKeyName::down},
    {'C', ConsoleKeyName::right},
    {'D', ConsoleKeyName::left},
};

bool is_parameter_or_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool character_key(char32_t code_point, ConsoleKey& key) {
    if (!console_character_shown(code_point)) return false;
    key = {ConsoleKeyName::character, code_point};
    return true;
}

// Inside ESC [ or ESC O: parameters (1;5 of Ctrl+right) up to the final
// byte. Anything else cuts the sequence short and is dropped with it.
bool take_sequence_byte(KeyDecoder& decoder, unsigned char byte, ConsoleKey& key) {
    if (is_parameter_or_intermediate(byte)) return false;
    decoder.sequence = KeySequence::none;
    if (!is_final(byte)) return false;
    for (const ArrowFinal& arrow : arrow_finals) {
        if (arrow.final_byte == byte) {
            key = {arrow.name, 0};
            return true;
        }
    }
    return false;
}

bool start_character(KeyDecoder& decoder, unsigned char byte, ConsoleKey& key) {
    if (byte < 0x80) return character_key(byte, key);
    for (const Utf8Lead& lead : utf8_leads) {
        if (byte >= lead.first && byte <= lead.last) {
            decoder.code_point = byte & lead.value_bits;
            decoder.continuations_left = lead.continuations;
            decoder.smallest = lead.smallest;
            return false;
        }
    }
    return false;  // a stray continuation or a lead no valid character has
}

bool continue_character(KeyDecoder& decoder, unsigned char byte, ConsoleKey& key) {
    decoder.code_point = (decoder.code_point << 6) | (byte & 0x3F);
    if (--decoder.continuations_left > 0) return false;
    // Alt with a character: not the character.
    const bool with_alt = decoder.sequence == KeySequence::alt;
    decoder.sequence = KeySequence::none;
    const char32_t code_point = decoder.code_point;
    const bool valid = code_point >= decoder.smallest && code_point <= 0x10FFFF &&
                       !(code_point >= 0xD800 && code_point <= 0xDFFF);
    return valid && !with_alt && character_key(code_point, key);
}
}  // namespace

bool key_decoder_take(KeyDecoder& decoder, unsigned char byte, ConsoleKey& key) {
    if (byte == escape_byte) {
        // Whatever was under way is cut short; an ESC right after an ESC
        // shows that the first one stood alone.
        const bool escape_before = decoder.sequence == KeySequence::escape;
        decoder.sequence = KeySequence::escape;
        decoder.continuations_left = 0;
        if (escape_before) key = {ConsoleKeyName::escape, 0};
        return escape_before;
    }
    switch (decoder.sequence) {
    case KeySequence::escape:
        if (byte == '[') {
            decoder.sequence = KeySequence::csi;
            return false;
        }
        if (byte == 'O') {
            decoder.sequence = KeySequence::ss3;
            return false;
        }
        // Alt with a key: dropped. A multibyte character is read to its end.
        decoder.sequence = KeySequence::none;
        if (byte >= 0x80) {
            start_character(decoder, byte, key);
            if (decoder.continuations_left > 0) decoder.sequence = KeySequence::alt;
        }
        return false;
    case KeySequence::csi:
        if (byte == '[') {
            decoder.sequence = KeySequence::csi_bracket;
            return false;
        }
        return take_sequence_byte(decoder, byte, key);
    case KeySequence::ss3:
        return take_sequence_byte(decoder, byte, key);
    case KeySequence::csi_bracket:
        decoder.sequence = KeySequence::none;
        return false;
    case KeySequence::none:
    case KeySequence::alt:
        break;
    }
    if (decoder.continuations_left > 0) {
        if (is_continuation(byte)) return continue_character(decoder, byte, key);
        // A character cut short is dropped; this byte starts afresh.
        decoder.continuations_left = 0;
        decoder.sequence = KeySequence::none;
    }
    return start_character(decoder, byte, key);
}

bool key_decoder_escape_open(const KeyDecoder& decoder) { return decoder.sequence == KeySequence::escape; }

bool key_decoder_wait_over(KeyDecoder& decoder, ConsoleKey& key) {
    if (decoder.sequence != KeySequence::escape) return false;
    decoder.sequence = KeySequence::none;
    key = {ConsoleKeyName::escape, 0};
    return true;
}
