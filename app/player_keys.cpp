/*
 * Turns one console key into a KeyCommand. A named key is looked up in named_keys; a character is
 * first tested as a digit, which toggles a track, then looked up in character_keys. Anything
 * unmatched gives KeyAction::none with track 0.
 */
#include "app/player_keys.h"

namespace {

struct CharacterKey {
    char32_t character;
    KeyAction action;
};

// The lookup compares characters exactly, so each letter that acts is listed in both its cases.
constexpr CharacterKey character_keys[] = {
    {U'q', KeyAction::quit},      {U'Q', KeyAction::quit},          {U' ', KeyAction::pause},
    {U'n', KeyAction::next_song}, {U'N', KeyAction::next_song},     {U'>', KeyAction::next_song},
    {U'p', KeyAction::previous_song}, {U'P', KeyAction::previous_song}, {U'<', KeyAction::previous_song},
    {U'!', KeyAction::unmute_all}, {U'?', KeyAction::show_keys},
};

struct NamedKey {
    ConsoleKeyName name;
    KeyAction action;
};

constexpr NamedKey named_keys[] = {
    {ConsoleKeyName::escape, KeyAction::quit},
    {ConsoleKeyName::left, KeyAction::seek_back},
    {ConsoleKeyName::right, KeyAction::seek_forward},
    {ConsoleKeyName::up, KeyAction::previous_order},
    {ConsoleKeyName::down, KeyAction::next_order},
};

}  // namespace

KeyCommand key_command(const ConsoleKey& key) {
    if (key.name != ConsoleKeyName::character) {
        for (const NamedKey& named : named_keys)
            if (named.name == key.name) return {named.action, 0};
        return {KeyAction::none, 0};
    }
    // The digits as on the keyboard: 1 to 9, then 0 for the tenth track.
    if (key.character >= U'1' && key.character <= U'9')
        return {KeyAction::toggle_track, static_cast<std::int32_t>(key.character - U'1')};
    // Tracks count from 0, so '0' gives 9, the tenth track, just as '5' above gives 5 - 1 = 4.
    if (key.character == U'0') return {KeyAction::toggle_track, 9};
    for (const CharacterKey& character : character_keys)
        if (character.character == key.character) return {character.action, 0};
    return {KeyAction::none, 0};
}

// A string literal, so the caller frees nothing and may keep the pointer.
const char* player_keys_help() {
    // Short enough for an 80-column terminal.
    return "Keys: q quit  space pause  <-/-> 5 s  up/down order  n/p song  0-9 mute  ! all\n";
}
