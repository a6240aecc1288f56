#include "app/command_line.h"

#include <cstring>

std::string command_line_usage() {
    return "usage: quillamoro [SONG.xm]\n"
           "       quillamoro --help | --version\n"
           "\n"
           "Plays SONG.xm, or the song built into the program, until Escape is\n"
           "pressed or four seconds after the song's last order position is heard.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n";
}

Command command_line_parse(int argc, const char* const* argv) {
    Command command;
    bool options_end = false;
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
            command.action = CommandAction::usage_error;
            command.error = std::string("unknown option '") + argument + "'";
            return command;
        }
        if (command.song_path) {
            command.action = CommandAction::usage_error;
            command.error = "more than one song given";
            return command;
        }
        command.song_path = argument;
    }
    return command;
}
