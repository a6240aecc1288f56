/*
 * Renders the command table from sequencer/commands.h as Markdown. There is one row per entry
 * except Command::none, with the entry's standing under the compact and tracker replays in the
 * last two cells. cell_text adds at most one note per cell: the compact note under compact, and
 * under tracker a fixed note for commands that are silent there, or else the partly text when the
 * standing is partly.
 */
#include "tests/support/command_table_text.h"

#include "sequencer/commands.h"

namespace {

// A value outside the three listed cases gives an empty word.
const char* standing_word(Standing standing) {
    switch (standing) {
    case Standing::played: return "played";
    case Standing::partly: return "partly";
    case Standing::ignored: return "ignored";
    }
    return "";
}

// The note says how compact plays a command. The tracker plays each command as
// FastTracker 2 does, so its column needs a note only where that is nothing.
std::string cell_text(const CommandInfo& info, Replay replay) {
    const Standing standing = info.standing[static_cast<int>(replay)];
    std::string text = standing_word(standing);
    const char* note = nullptr;
    // A null compact_note leaves the bare word, such as played. A tracker standing of partly with
    // partly text x reads partly: x.
    if (replay == Replay::compact)
        note = info.compact_note;
    else if (info.silent_in_tracker)
        note = "nothing, as in FastTracker 2";
    else if (standing == Standing::partly)
        note = info.partly;
    if (note) text += std::string(": ") + note;
    return text;
}

std::string command_text(const CommandInfo& info) {
    switch (info.column) {
    case CommandColumn::effect: return std::string("`") + info.notation + "` " + info.name;
    case CommandColumn::volume: return std::string("volume `") + info.notation + "` " + info.name;
    case CommandColumn::instrument: return std::string("instrument: ") + info.name;
    }
    return {};
}

}  // namespace

std::string command_table_markdown() {
    std::string text = "| Command | `compact` | `tracker` |\n|---|---|---|\n";
    for (const CommandInfo& info : command_table) {
        if (info.command == Command::none) continue;
        text += "| " + command_text(info) + " | " + cell_text(info, Replay::compact) + " | " +
                cell_text(info, Replay::tracker) + " |\n";
    }
    return text;
}
