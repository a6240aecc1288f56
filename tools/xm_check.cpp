/*
 * Reads every cell of a loaded song, without playing it, and tallies how often each command,
 * unknown effect number and unknown note value occurs, keeping where each was first seen. It then
 * turns these tallies into lines, using the command table's standing for the module's replay and
 * the instruments' fields. xm_check_module gives the lines in a fixed order: effect numbers 0 to
 * 255 with unknown numbers in their place, then volume column commands, unknown notes, instrument
 * features and finally the file cut. xm_check_command loads the song, releases it before writing
 * anything, and maps the result to an exit status.
 */
#include "tools/xm_check.h"

#include <array>
#include <cstdint>

#include "module/file_cut_text.h"
#include "module/song_file.h"
#include "platform/text_output.h"
#include "sequencer/channel.h"
#include "sequencer/commands.h"

namespace {

constexpr int EFFECT_NUMBERS = 256;
constexpr std::uint8_t LAST_NOTE = NOTE_MAP_SIZE;  // cells hold 1..96 for notes, 255 for key-off

struct Tally {
    std::int64_t count = 0;
    std::int32_t order = 0, row = 0, track = 0;  // where first seen

    void note(std::int32_t at_order, std::int32_t at_row, std::int32_t at_track) {
        // The post-increment compares the old count, so only the first call records the place;
        // later calls only raise the count.
        if (count++ == 0) {
            order = at_order;
            row = at_row;
            track = at_track;
        }
    }
};

// Tracks are shown from 1. For example, count 1 at order 2, row 5, track 0 gives "1 cell, first at
// order 2, row 5, track 1".
std::string where(const Tally& tally) {
    return std::to_string(tally.count) + (tally.count == 1 ? " cell" : " cells") + ", first at order " +
           std::to_string(tally.order) + ", row " + std::to_string(tally.row) + ", track " +
           std::to_string(tally.track + 1);
}

// The name of an effect number no tracker gives a meaning: its letter or number.
std::string unknown_effect_name(std::uint8_t effect) {
    std::string name;
    // Numbers below 36 take one digit or letter: 7 gives "7xx", 10 gives "Axx" and 35 gives "Zxx".
    // From 36 up the number is written out.
    if (effect < 36)
        name = std::string(1, static_cast<char>(effect < 10 ? '0' + effect : 'A' + effect - 10)) + "xx";
    else
        name = "effect " + std::to_string(effect);
    return name + " (no such effect in a tracker's file)";
}

struct CellTallies {
    std::array<Tally, COMMAND_COUNT> commands{};        // every cell of the command
    std::array<Tally, COMMAND_COUNT> partly_missed{};   // the cells a partly played command misses
    std::array<Tally, EFFECT_NUMBERS> unknown_effects{};
    Tally unknown_notes;
};

// The cell's parameter as the command table's `partly_above` reads it.
void tally_command(CellTallies& tallies, Command command, std::uint8_t param, std::int32_t order, std::int32_t row,
                   std::int32_t track) {
    const int index = static_cast<int>(command);
    tallies.commands[index].note(order, row, track);
    // A cell counts as missed when its parameter exceeds partly_above. A negative partly_above
    // therefore counts every cell of the command as missed.
    if (param > command_info(command).partly_above) tallies.partly_missed[index].note(order, row, track);
}

CellTallies tally_cells(const Module* module) {
    CellTallies tallies;
    // Walking the order list counts a pattern again each time an order names it.
    for (std::int32_t order = 0; order < module->song_length; ++order) {
        const std::int32_t pattern_number = module->order_table[order];
        // Orders naming a pattern beyond the slots, or any order when there is no pattern storage,
        // add nothing.
        if (!module->patterns || pattern_number >= module->pattern_slots) continue;
        const Pattern& pattern = module->patterns[pattern_number];
        if (!pattern.cells) continue;
        for (std::int32_t row = 0; row < pattern.rows; ++row) {
            for (std::int32_t track = 0; track < module->channel_count; ++track) {
                // Cells are stored row by row. The index is widened to 64 bits so that rows times
                // channels cannot overflow.
                const Cell& cell = pattern.cells[static_cast<std::int64_t>(row) * module->channel_count + track];
                if (cell.note > LAST_NOTE && cell.note != NOTE_KEY_OFF) tallies.unknown_notes.note(order, row, track);
                const Command effect = effect_command(cell.effect, cell.param);
                if (effect != Command::none)
                    tally_command(tallies, effect, cell.param, order, row, track);
                else if (cell.effect != 0 || cell.param != 0)
                    tallies.unknown_effects[cell.effect].note(order, row, track);
                const Command volume = volume_command(cell.volume);
                // Only the low nibble of the volume byte is passed as the parameter.
                if (volume != Command::none) tally_command(tallies, volume, cell.volume & 0x0F, order, row, track);
            }
        }
    }
    return tallies;
}

// The line for a command the replay does not play as the tracker would; empty when it does.
std::string command_line(const CommandInfo& info, Replay replay, const CellTallies& tallies) {
    const int index = static_cast<int>(info.command);
    const char* column = info.column == CommandColumn::volume ? "volume column " : "effect ";
    const std::string named = std::string(column) + info.notation + " (" + info.name;
    // A played command gives no line. An ignored one gives a line only when some cell uses it. A
    // partly played one reports only the cells it misses.
    switch (info.standing[static_cast<int>(replay)]) {
    case Standing::played:
        return {};
    case Standing::ignored:
        if (tallies.commands[index].count == 0) return {};
        return "ignored " + named + "): " + where(tallies.commands[index]);
    case Standing::partly:
        if (tallies.partly_missed[index].count == 0) return {};
        // With a negative partly_above every cell is missed, so an effect command is worded as
        // ignored, with the part played after its name.
        if (info.partly_above < 0 && info.column == CommandColumn::effect)
            return "ignored " + named + ": " + info.partly + "): " + where(tallies.partly_missed[index]);
        return named + ") " + info.partly + ": " + where(tallies.partly_missed[index]);
    }
    return {};
}

// Whether an instrument uses a feature of the table.
bool instrument_uses(const Instrument& instrument, Command feature) {
    switch (feature) {
    case Command::ins_volume_envelope: return (instrument.volume_type & ENV_ON) != 0;
    case Command::ins_panning_envelope: return (instrument.panning_type & ENV_ON) != 0;
    case Command::ins_fadeout: return instrument.fadeout != 0;
    case Command::ins_auto_vibrato: return instrument.vibrato_depth != 0;
    default: return false;
    }
}

}  // namespace

std::vector<std::string> xm_check_module(const Module* module) {
    const Replay replay = module->replay;
    const CellTallies tallies = tally_cells(module);
    std::vector<std::string> lines;
    // Empty lines are dropped, so played or unused commands leave no trace in the result.
    const auto add = [&](const std::string& line) {
        if (!line.empty()) lines.push_back(line);
    };

    // Effects by number (Exy and Xxy by x), each unknown number in its place.
    for (int effect = 0; effect < EFFECT_NUMBERS; ++effect) {
        // The whole table is scanned for each number. Results come in effect-number order, and
        // commands sharing one number, such as the Exy subcommands, come in table order.
        for (const CommandInfo& info : command_table)
            if (info.column == CommandColumn::effect && info.command != Command::none && info.number == effect)
                add(command_line(info, replay, tallies));
        if (tallies.unknown_effects[effect].count > 0)
            add("ignored effect " + unknown_effect_name(static_cast<std::uint8_t>(effect)) + ": " +
                where(tallies.unknown_effects[effect]));
    }
    for (const CommandInfo& info : command_table)
        if (info.column == CommandColumn::volume) add(command_line(info, replay, tallies));

    if (tallies.unknown_notes.count > 0)
        add("note values 98 to 254, played as no note: " + where(tallies.unknown_notes));

    for (const CommandInfo& info : command_table) {
        // Only instrument-column features that this replay ignores or plays in part are checked.
        if (info.column != CommandColumn::instrument || info.standing[static_cast<int>(replay)] == Standing::played)
            continue;
        std::string users;
        int user_count = 0;
        for (std::int32_t i = 0; i < module->instrument_count; ++i)
            if (instrument_uses(module->instruments[i], info.command))
                users += (user_count++ == 0 ? "" : ", ") + std::to_string(i + 1);
        if (user_count == 0) continue;
        const char* standing =
            info.standing[static_cast<int>(replay)] == Standing::ignored ? " ignored: " : " played in part: ";
        add(std::string(info.name) + standing + (user_count == 1 ? "instrument " : "instruments ") + users);
    }

    if (module->cut.part != FilePart::none) add("file " + file_cut_text(module->cut));
    return lines;
}

int xm_check_command(const char* path, ReplayChoice choice, std::FILE* out, std::FILE* err) {
    SongLoad load = song_load_chosen(path, choice);
    if (!load.module) {
        text_write(err, "xmrender: " + load.message + "\n");
        return 2;
    }
    const std::vector<std::string> lines = xm_check_module(load.module);
    // The lines hold their own strings, so the module can be released before they are written.
    module_release(load.module);
    for (const std::string& line : lines) text_write(out, line + "\n");
    // A failed write to `out` gives status 2 rather than a status that would claim the findings
    // were delivered.
    if (std::fflush(out) != 0) {
        std::fprintf(err, "xmrender: cannot write the findings\n");
        return 2;
    }
    return lines.empty() ? 0 : 1;
}
