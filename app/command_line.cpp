#include "app/command_line.h"

#include <cstring>

std::string command_line_usage() {
    return "usage: quillamoro [--replay compact|tracker] [SONG.xm]\n"
           "       quillamoro --help | --version\n"
           "\n"
           "Plays SONG.xm to its natural end, or the song built into the program\n"
           "until four seconds after its last order position is heard; Escape\n"
           "ends either.\n"
           "\n"
           "  --replay R     the replay that plays the song: compact (the default for\n"
           "                 the built-in song) or tracker (the default for a file)\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n";
}

Command command_line_parse(int argc, const char* const* argv) {
    Command command;
    bool options_end = false;
    const char* replay_name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_end && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                options_end = true;
                continue;
            }
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
                command.action = CommandAction::help;
                return command;
            }
            if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
                command.action = CommandAction::version;
                return command;
            }
            std::string error;
            if (std::strcmp(argument, "--replay") != 0)
                error = std::string("unknown option '") + argument + "'";
            else if (replay_name)
                error = "--replay given more than once";
            else if (i + 1 >= argc)
                error = "--replay needs a value";
            else if (replay_name = argv[++i]; !replay_from_name(replay_name, command.replay))
                error = std::string("--replay wants compact or tracker, not '") + replay_name + "'";
            if (error.empty()) continue;
            command.action = CommandAction::usage_error;
            command.error = error;
            return command;
        }
        if (command.song_path) {
            command.action = CommandAction::usage_error;
            command.error = "more than one song given";
            return command;
        }
        command.song_path = argument;
    }
    if (!replay_name) command.replay = command.song_path ? Replay::tracker : Replay::compact;
    return command;
}
