// The player's key table: which key does what.
#include <gtest/gtest.h>

#include "app/player_keys.h"

#include <string>

namespace {

// A typed character key; named() below gives every other key a character of 0, so each case sets
// only one of the two fields.
ConsoleKey character(char32_t c) { return {ConsoleKeyName::character, c}; }
ConsoleKey named(ConsoleKeyName name) { return {name, 0}; }

TEST(PlayerKeys, EachKeyHasItsAction) {
    struct Case {
        ConsoleKey key;
        KeyAction action;
        std::int32_t track;
    };
    // The digits map to tracks counted from zero, with 0 as the tenth: '1' toggles track 0, '9'
    // track 8 and '0' track 9.
    const Case cases[] = {
        {named(ConsoleKeyName::escape), KeyAction::quit, 0},
        {character(U'q'), KeyAction::quit, 0},
        {character(U' '), KeyAction::pause, 0},
        {named(ConsoleKeyName::left), KeyAction::seek_back, 0},
        {named(ConsoleKeyName::right), KeyAction::seek_forward, 0},
        {named(ConsoleKeyName::up), KeyAction::previous_order, 0},
        {named(ConsoleKeyName::down), KeyAction::next_order, 0},
        {character(U'n'), KeyAction::next_song, 0},
        {character(U'>'), KeyAction::next_song, 0},
        {character(U'p'), KeyAction::previous_song, 0},
        {character(U'<'), KeyAction::previous_song, 0},
        {character(U'1'), KeyAction::toggle_track, 0},
        {character(U'9'), KeyAction::toggle_track, 8},
        {character(U'0'), KeyAction::toggle_track, 9},
        {character(U'!'), KeyAction::unmute_all, 0},
        {character(U'?'), KeyAction::show_keys, 0},
        // Keys of no meaning do nothing.
        {character(U'x'), KeyAction::none, 0},
        {character(U'\u00e9'), KeyAction::none, 0},
    };
    for (const Case& c : cases) {
        const KeyCommand command = key_command(c.key);
        EXPECT_EQ(command.action, c.action) << "key " << static_cast<int>(c.key.name) << " '"
                                            << static_cast<std::uint32_t>(c.key.character) << "'";
        // The track is compared only for toggle_track cases, since the other cases give 0 as a
        // placeholder.
        if (c.action == KeyAction::toggle_track) EXPECT_EQ(command.track, c.track);
    }
}

}  // namespace

namespace {
// The ? line is printed above the status line: on an 80-column terminal it
// must not wrap.
TEST(PlayerKeys, TheKeysLineFitsEightyColumns) {
    const std::string line = player_keys_help();
    // The line ends in a newline, which the width check below leaves out of the count.
    ASSERT_EQ(line.back(), '\n');
    // size() counts bytes, so at most 79 bytes may come before the newline, and any multibyte
    // character counts as more than one.
    EXPECT_LT(line.size() - 1, 80u);
}
}  // namespace
