/*
 * Turns argv into a Command. A table gives each option its name, whether it takes the next
 * argument as its value, whether it may repeat, and whether it means anything only when playing or
 * only for songs from files. Arguments are read left to right, and the first bad one ends the
 * parse as a usage error; help and version end it at once. Only after the last argument are the
 * options checked against each other and --solo turned into a mute mask.
 */
#include "app/command_line.h"

#include <cstring>
#include <limits>

#include "app/track_list.h"
#include "player/player.h"

namespace {

enum class Option { replay, playlist, shuffle, seed, repeat, loop, mute, solo, buffer, stereo, info };

struct OptionInfo {
    const char* name;
    Option option;
    bool takes_value;
    bool repeatable;    // each one adds (--playlist); the others would silently win over the first
    bool for_playing;   // asks something of the play: no meaning for --info
    bool for_files;     // no meaning for the built-in song, which plays alone as it always has
};

// given[] in command_line_parse is indexed by a row's place in this table, not by Option, and
// was_given finds a row by its Option, so each Option has exactly one row.
constexpr OptionInfo option_table[] = {
    {"--replay", Option::replay, true, false, false, false},
    {"--playlist", Option::playlist, true, true, false, false},
    {"--shuffle", Option::shuffle, false, false, true, true},
    {"--seed", Option::seed, true, false, true, true},
    {"--repeat", Option::repeat, true, false, true, true},
    {"--loop", Option::loop, false, false, true, true},
    // Their lists add up: --mute 1 --mute 4 is --mute 1,4.
    {"--mute", Option::mute, true, true, true, true},
    {"--solo", Option::solo, true, true, true, true},
    {"--buffer", Option::buffer, true, false, true, true},
    // How it is heard: the built-in song too.
    {"--stereo", Option::stereo, true, false, true, false},
    {"--info", Option::info, false, false, false, false},
};
constexpr std::size_t option_count = sizeof option_table / sizeof option_table[0];

// Matches the whole argument exactly: no abbreviations and no --name=value form. Anything else
// gives null.
const OptionInfo* option_named(const char* name) {
    for (const OptionInfo& info : option_table)
        if (std::strcmp(info.name, name) == 0) return &info;
    return nullptr;
}

// Plain decimal digits up to `largest`: no sign, spaces or other base.
bool parse_whole(const char* text, std::uint64_t largest, std::uint64_t& value) {
    // An empty string is refused, but leading zeros are not, so "007" reads as 7.
    if (*text == '\0') return false;
    value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        const auto digit = static_cast<std::uint64_t>(*text - '0');
        // Checks value * 10 + digit <= largest without overflowing. With largest 100: value 10 and
        // digit 0 give (100 - 0) / 10 = 10, so 100 is taken; value 10 and digit 1 give 99 / 10 =
        // 9, so 101 is refused.
        if (value > (largest - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// What is wrong with the option's value; empty when it is taken.
std::string take_value(Command& command, Option option, const char* value) {
    const std::string quoted = std::string("'") + value + "'";
    switch (option) {
    case Option::replay: {
        const std::string error = replay_parse(value, command.replay);
        // replay_given is set only when the name was taken.
        command.replay_given = error.empty();
        return error;
    }
    case Option::playlist:
        // Playlists are kept in the order given; only an empty name is refused here.
        if (*value == '\0') return "the playlist name is empty";
        command.playlists.push_back(value);
        return {};
    case Option::seed:
        // The seed may take the whole uint64 range, as the usage text says.
        if (!parse_whole(value, std::numeric_limits<std::uint64_t>::max(), command.seed))
            return "--seed wants a whole number from 0 to " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " + quoted;
        command.seed_given = true;
        return {};
    case Option::repeat: {
        // "forever" is stored as -1. Numbers are capped at the int64 maximum, so the cast below
        // keeps their value.
        if (std::strcmp(value, "forever") == 0) {
            command.repeats = -1;
            return {};
        }
        std::uint64_t repeats = 0;
        if (!parse_whole(value, std::numeric_limits<std::int64_t>::max(), repeats))
            return "--repeat wants a whole number or forever, not " + quoted;
        command.repeats = static_cast<std::int64_t>(repeats);
        return {};
    }
    case Option::mute:
    case Option::solo: {
        // Both options share one parser and one message, and each ORs its list into its own mask.
        const bool mute = option == Option::mute;
        std::uint32_t tracks = 0;
        if (!track_list_parse(value, tracks))
            return std::string(mute ? "--mute" : "--solo") + " wants track numbers 1 to " +
                   std::to_string(track_list_highest) + " like 3,5-8, not " + quoted;
        (mute ? command.muted_tracks : command.soloed_tracks) |= tracks;
        return {};
    }
    case Option::buffer: {
        std::uint64_t milliseconds = 0;
        // parse_whole enforces the upper bound, and the lower bound is checked after it, so "30"
        // parses but is refused.
        if (!parse_whole(value, buffer_longest_ms, milliseconds) || milliseconds < buffer_shortest_ms)
            return "--buffer wants milliseconds from " + std::to_string(buffer_shortest_ms) + " to " +
                   std::to_string(buffer_longest_ms) + ", not " + quoted;
        command.buffer_ms = static_cast<std::int32_t>(milliseconds);
        return {};
    }
    case Option::stereo:
        return stereo_percent_parse(value, command.stereo_percent);
    // Flags never reach here, because command_line_parse sends them to take_flag.
    case Option::shuffle:
    case Option::loop:
    case Option::info:
        break;
    }
    return {};
}

void take_flag(Command& command, Option option) {
    if (option == Option::shuffle) command.shuffle = true;
    if (option == Option::loop) command.loop = true;
    if (option == Option::info) command.action = CommandAction::info;
}

// What is wrong with the options together; empty when nothing is.
std::string combination_error(const Command& command, const bool (&given)[option_count]) {
    // Looks a row up by its Option; false when no row has it.
    const auto was_given = [&](Option option) {
        for (std::size_t i = 0; i < option_count; ++i)
            if (option_table[i].option == option) return given[i];
        return false;
    };
    const OptionInfo* first_for_playing = nullptr;
    const OptionInfo* first_for_files = nullptr;
    // The first given option of each kind, in table order, is the one the messages below name.
    for (std::size_t i = 0; i < option_count; ++i) {
        if (given[i] && option_table[i].for_playing && !first_for_playing) first_for_playing = &option_table[i];
        if (given[i] && option_table[i].for_files && !first_for_files) first_for_files = &option_table[i];
    }
    // --info needs files and refuses every option marked for_playing; --replay and --playlist are
    // still allowed with it.
    if (command.action == CommandAction::info) {
        if (command.plays_embedded_song()) return "--info needs a song, folder or playlist";
        if (first_for_playing)
            return std::string("--info plays nothing: ") + first_for_playing->name + " cannot go with it";
        return {};
    }
    // Without songs or playlists, an option for files is refused: --loop alone gives "--loop needs
    // a song, folder or playlist". --stereo and --replay still apply to the built-in song.
    if (first_for_files && command.plays_embedded_song())
        return std::string(first_for_files->name) + " needs a song, folder or playlist";
    // The pair checks run after the single-option ones, and only the first broken rule is
    // reported.
    if (was_given(Option::seed) && !was_given(Option::shuffle)) return "--seed needs --shuffle";
    if (was_given(Option::loop) && was_given(Option::repeat))
        return "--repeat cannot go with --loop, which plays until Escape";
    if (was_given(Option::mute) && was_given(Option::solo))
        return "--mute cannot go with --solo, which silences every other track";
    return {};
}

}  // namespace

// percent is written only when the value is taken.
std::string stereo_percent_parse(const char* text, std::int32_t& percent) {
    std::uint64_t value = 0;
    if (!parse_whole(text, STEREO_FULL_PERCENT, value))
        return "--stereo wants a percentage from 0 to " + std::to_string(STEREO_FULL_PERCENT) + ", not '" + text +
               "'";
    percent = static_cast<std::int32_t>(value);
    return {};
}

std::string replay_parse(const char* text, Replay& replay) {
    if (replay_from_name(text, replay)) return {};
    return "--replay wants " + replay_names_listed() + ", not '" + text + "'";
}

std::string command_line_usage() {
    return "usage: quillamoro [--replay compact|tracker|protracker] [--stereo PERCENT]\n"
           "           [--shuffle [--seed N]] [--repeat N|forever | --loop]\n"
           "           [--mute LIST | --solo LIST] [--buffer MS]\n"
           "           [--playlist FILE]... [SONG|FOLDER]...\n"
           "       quillamoro --info [--replay compact|tracker|protracker]\n"
           "           [--playlist FILE]... [SONG|FOLDER]...\n"
           "       quillamoro --help | --version\n"
           "\n"
           "Plays the songs, XM and MOD files, one after another, each to its natural\n"
           "end (a folder: its .xm and .mod files, folders within it too, in name\n"
           "order); without a song, the song built into the program, until four\n"
           "seconds after its last order position is heard. Escape ends the program.\n"
           "\n"
           "Keys while songs from files play: Esc or q quit, space pause, left and\n"
           "right 5 s back and on, up and down the order position, n and p the next\n"
           "and previous song, 1-9 and 0 mute tracks 1-10, ! unmute all, ? the keys.\n"
           "\n"
           "  --replay R        the replay that plays the songs: compact (the default\n"
           "                    for the built-in song), tracker (for XM files) or\n"
           "                    protracker (for MOD files); without it each file\n"
           "                    plays by its format, and a replay given that does\n"
           "                    not fit a song's format skips the song\n"
           "  --stereo PERCENT  how wide the stereo is heard, 0 (mono) to 100 (as the\n"
           "                    replay pans, the default): less for headphones\n"
           "  --playlist FILE   the songs an M3U playlist names, one path a line,\n"
           "                    after the songs and folders given; may be repeated\n"
           "  --shuffle         play the songs in a random order\n"
           "  --seed N          the shuffle's seed, 0 to 18446744073709551615: the\n"
           "                    same seed gives the same order\n"
           "  --repeat N        play the list N more times (shuffled afresh each time);\n"
           "                    --repeat forever: until Escape\n"
           "  --loop            play the song on through its own loop until Escape\n"
           "  --mute LIST       silence the tracks listed, 1 to 32 and ranges: 3,5-8\n"
           "  --solo LIST       silence every track but those listed\n"
           "  --buffer MS       sound mixed ahead of what is heard, 40 to 2000 ms\n"
           "                    (default 80): more for a slow machine or device,\n"
           "                    and keys are heard that much later\n"
           "  --info            print what each song is (format, name, sizes, length,\n"
           "                    what compact or protracker leaves out) instead of\n"
           "                    playing it\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n";
}

Command command_line_parse(int argc, const char* const* argv) {
    Command command;
    // given[i] records whether table row i has been seen.
    bool given[option_count] = {};
    bool options_end = false;
    const auto usage_error = [&](const std::string& error) {
        command.action = CommandAction::usage_error;
        command.error = error;
        return command;
    };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // An argument is a song when it does not start with '-', when it is "-" alone, or when it
        // comes after "--".
        if (options_end || argument[0] != '-' || argument[1] == '\0') {
            command.songs.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            options_end = true;
            continue;
        }
        // Help and version return at once, so arguments after them are never checked; an error
        // before them has already ended the parse.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            command.action = CommandAction::help;
            return command;
        }
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
            command.action = CommandAction::version;
            return command;
        }
        const OptionInfo* option = option_named(argument);
        if (!option) return usage_error(std::string("unknown option '") + argument + "'");
        // The row's place is found by pointer difference from the table's start.
        bool& seen = given[option - option_table];
        if (seen && !option->repeatable) return usage_error(std::string(argument) + " given more than once");
        seen = true;
        if (!option->takes_value) {
            take_flag(command, option->option);
            continue;
        }
        // The next argument is always taken as the value, even one starting with '-': --playlist
        // --loop names a playlist called --loop.
        if (i + 1 >= argc) return usage_error(std::string(argument) + " needs a value");
        const std::string error = take_value(command, option->option, argv[++i]);
        if (!error.empty()) return usage_error(error);
    }
    const std::string error = combination_error(command, given);
    if (!error.empty()) return usage_error(error);
    // --solo wins by complement: --solo 1,3 sets bits 0 and 2, so muted_tracks becomes 0xFFFFFFFA
    // and every other track is silenced.
    if (command.soloed_tracks != 0) command.muted_tracks = ~command.soloed_tracks;
    return command;
}
