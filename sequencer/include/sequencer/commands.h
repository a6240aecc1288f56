// Every effect, volume-column command and instrument feature of an XM song,
// named once in a tracker's notation, with what each replay makes of it.
// The row and tick dispatch, xmrender --check, the XM writer's helpers, the
// tests and the table in docs/engine.md all read this one table.
//
// A command can be switched off: the dispatch then treats its cells as if
// the column were empty (an instrument feature as if the instrument lacked
// it). Only the scoring tests do that, to show that each command's fixture
// hears the command; nothing is switched off otherwise.
#pragma once

#include <cstdint>

#include "module/replay.h"

enum class Command : std::uint8_t {
    none,  // an empty column, or a number no tracker gives a meaning
    // Effect column.
    fx_0xy, fx_1xx, fx_2xx, fx_3xx, fx_4xy, fx_5xy, fx_6xy, fx_7xy, fx_8xx, fx_9xx, fx_Axy, fx_Bxx, fx_Cxx, fx_Dxy,
    fx_E0x, fx_E1x, fx_E2x, fx_E3x, fx_E4x, fx_E5x, fx_E6x, fx_E7x, fx_E8x, fx_E9x, fx_EAx, fx_EBx, fx_ECx, fx_EDx,
    fx_EEx, fx_EFx, fx_Fxx, fx_Gxx, fx_Hxy, fx_Kxx, fx_Lxx, fx_Pxy, fx_Rxy, fx_Txy, fx_X1x, fx_X2x,
    // Volume column, by the byte's high digit (1x to 5x: set volume).
    vol_set, vol_6x, vol_7x, vol_8x, vol_9x, vol_Ax, vol_Bx, vol_Cx, vol_Dx, vol_Ex, vol_Fx,
    // Instrument features.
    ins_volume_envelope, ins_panning_envelope, ins_fadeout, ins_auto_vibrato,
    count,
};

inline constexpr int COMMAND_COUNT = static_cast<int>(Command::count);
static_assert(COMMAND_COUNT <= 64, "the switched-off set is one 64-bit word");

enum class Standing : std::uint8_t {
    played,  // as FastTracker 2 plays it
    partly,  // some cells or some of what it does (see `partly`)
    ignored, // its cells do nothing
};

enum class CommandColumn : std::uint8_t { effect, volume, instrument };

// Effect numbers the engine names in code.
inline constexpr std::uint8_t EFFECT_EXTENDED = 0xE;   // Exy: x picks the command
inline constexpr std::uint8_t EFFECT_EXTRA_FINE = 0x21; // Xxy: X1x and X2x

struct CommandInfo {
    Command command;
    CommandColumn column;
    std::uint8_t number;    // effect number; volume column: the byte's high digit; instrument: 0
    std::int8_t sub;        // Exy and Xxy: x; -1 for the rest
    const char* notation;   // "4xy", "E6x", "Kxx"; volume column "6x", set volume "10-50"; instrument: ""
    const char* name;       // what it is: "vibrato"
    Standing standing[REPLAY_COUNT];  // by Replay
    // Under a replay that plays it partly: what is left out, and which cells
    // miss it: those with a parameter above `partly_above` (-1: every cell).
    const char* partly;
    std::int16_t partly_above;
    // More for the docs about how `compact` plays it; may be null.
    const char* compact_note;
    // FastTracker 2 does nothing with it either: no sound can show it.
    bool silent_in_tracker;
};

namespace command_table_detail {
// Short names for the table's columns: played, partly, ignored; effect,
// volume column, instrument.
constexpr Standing P = Standing::played, H = Standing::partly, I = Standing::ignored;
constexpr CommandColumn E = CommandColumn::effect, V = CommandColumn::volume, N = CommandColumn::instrument;

// In the order of the enum. Under tracker a standing says how far the replay
// plays the command as FastTracker 2 does, as the scoring test holds it to;
// it plays every command so (sequencer/tracker_*.cpp), E8x and EFx doing
// nothing there either. Under compact it is compact's own list of what it leaves
// out (xmrender --check --replay compact), which does not change.
inline constexpr CommandInfo table[COMMAND_COUNT] = {
    // clang-format off
    {Command::none, E, 0, -1, "", "nothing", {P, P, P}, nullptr, -1, nullptr, true},
    {Command::fx_0xy, E, 0x0, -1, "0xy", "arpeggio", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_1xx, E, 0x1, -1, "1xx", "portamento up", {P, P, P}, nullptr, -1, "with memory; stops at period 56", false},
    {Command::fx_2xx, E, 0x2, -1, "2xx", "portamento down", {P, P, P}, nullptr, -1, "with memory", false},
    {Command::fx_3xx, E, 0x3, -1, "3xx", "tone portamento", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_4xy, E, 0x4, -1, "4xy", "vibrato", {P, P, P}, nullptr, -1, "sine wave only", false},
    {Command::fx_5xy, E, 0x5, -1, "5xy", "tone portamento + volume slide", {H, P, P}, "only holds the note back", -1, "holds the note back like 3xx; no slide of either kind", false},
    {Command::fx_6xy, E, 0x6, -1, "6xy", "vibrato + volume slide", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_7xy, E, 0x7, -1, "7xy", "tremolo", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_8xx, E, 0x8, -1, "8xx", "set panning", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_9xx, E, 0x9, -1, "9xx", "sample offset", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_Axy, E, 0xA, -1, "Axy", "volume slide", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_Bxx, E, 0xB, -1, "Bxx", "position jump", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_Cxx, E, 0xC, -1, "Cxx", "set volume", {H, P, P}, "above 64, not limited to 64", 64, "values above 64 are not limited", false},
    {Command::fx_Dxy, E, 0xD, -1, "Dxy", "pattern break", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E0x, E, 0xE, 0x0, "E0x", "Amiga filter", {P, P, P}, nullptr, -1, "nothing, as in FastTracker 2", true},
    {Command::fx_E1x, E, 0xE, 0x1, "E1x", "fine portamento up", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E2x, E, 0xE, 0x2, "E2x", "fine portamento down", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E3x, E, 0xE, 0x3, "E3x", "glissando control", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E4x, E, 0xE, 0x4, "E4x", "vibrato waveform", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E5x, E, 0xE, 0x5, "E5x", "set finetune", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E6x, E, 0xE, 0x6, "E6x", "pattern loop", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_E7x, E, 0xE, 0x7, "E7x", "tremolo waveform", {I, P, P}, nullptr, -1, nullptr, false},
    // FastTracker 2 has no E8x (its manual lists none); compact has always listed it as ignored.
    {Command::fx_E8x, E, 0xE, 0x8, "E8x", "set panning", {I, P, P}, nullptr, -1, nullptr, true},
    {Command::fx_E9x, E, 0xE, 0x9, "E9x", "retrigger note", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_EAx, E, 0xE, 0xA, "EAx", "fine volume slide up", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_EBx, E, 0xE, 0xB, "EBx", "fine volume slide down", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_ECx, E, 0xE, 0xC, "ECx", "note cut", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_EDx, E, 0xE, 0xD, "EDx", "note delay", {I, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_EEx, E, 0xE, 0xE, "EEx", "pattern delay", {P, P, P}, nullptr, -1, nullptr, false},
    // FastTracker 2 does nothing with EFx; compact has always listed it as ignored.
    {Command::fx_EFx, E, 0xE, 0xF, "EFx", "invert loop", {I, P, I}, nullptr, -1, nullptr, true},
    {Command::fx_Fxx, E, 0xF, -1, "Fxx", "set speed (below 32) or tempo (32 and up)", {P, P, P}, nullptr, -1, nullptr, false},
    {Command::fx_Gxx, E, 0x10, -1, "Gxx", "set global volume", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_Hxy, E, 0x11, -1, "Hxy", "global volume slide", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_Kxx, E, 0x14, -1, "Kxx", "key off", {H, P, I}, "at a tick above 0, keyed off on the row instead", 0, "on the row itself, not at tick xx", false},
    {Command::fx_Lxx, E, 0x15, -1, "Lxx", "set envelope position", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_Pxy, E, 0x19, -1, "Pxy", "panning slide", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_Rxy, E, 0x1B, -1, "Rxy", "multi retrigger", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_Txy, E, 0x1D, -1, "Txy", "tremor", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_X1x, E, 0x21, 0x1, "X1x", "extra fine portamento up", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::fx_X2x, E, 0x21, 0x2, "X2x", "extra fine portamento down", {I, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_set, V, 0x1, -1, "10-50", "set volume", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_6x, V, 0x6, -1, "6x", "volume slide down", {P, P, I}, nullptr, -1, "on the row and on every later tick", false},
    {Command::vol_7x, V, 0x7, -1, "7x", "volume slide up", {P, P, I}, nullptr, -1, "on the row and on every later tick", false},
    {Command::vol_8x, V, 0x8, -1, "8x", "fine volume slide down", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_9x, V, 0x9, -1, "9x", "fine volume slide up", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_Ax, V, 0xA, -1, "Ax", "vibrato speed", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_Bx, V, 0xB, -1, "Bx", "vibrato depth", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::vol_Cx, V, 0xC, -1, "Cx", "set panning", {P, P, I}, nullptr, -1, "the digit times 16", false},
    {Command::vol_Dx, V, 0xD, -1, "Dx", "panning slide left", {P, P, I}, nullptr, -1, "on the row and on every later tick", false},
    {Command::vol_Ex, V, 0xE, -1, "Ex", "panning slide right", {P, P, I}, nullptr, -1, "on the row and on every later tick", false},
    {Command::vol_Fx, V, 0xF, -1, "Fx", "tone portamento", {P, P, I}, nullptr, -1, "with a note, the pitch jumps to it at once", false},
    {Command::ins_volume_envelope, N, 0, -1, "", "volume envelope", {P, P, I}, nullptr, -1, "with sustain point and loop", false},
    {Command::ins_panning_envelope, N, 0, -1, "", "panning envelope", {I, P, I}, nullptr, -1, "loaded, never applied", false},
    {Command::ins_fadeout, N, 0, -1, "", "fade-out after key-off", {P, P, I}, nullptr, -1, nullptr, false},
    {Command::ins_auto_vibrato, N, 0, -1, "", "auto-vibrato", {P, P, I}, nullptr, -1, "sine, square, ramp down, ramp up; sweep, depth, rate", false},
    // clang-format on
};
}  // namespace command_table_detail

inline constexpr const CommandInfo (&command_table)[COMMAND_COUNT] = command_table_detail::table;

constexpr bool command_table_in_enum_order() {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        if (static_cast<int>(command_table[i].command) != i) return false;
    return true;
}
static_assert(command_table_in_enum_order(), "command_table lists the commands in the order of the enum");

constexpr const CommandInfo& command_info(Command command) { return command_table[static_cast<int>(command)]; }

constexpr Standing command_standing(Command command, Replay replay) {
    return command_info(command).standing[static_cast<int>(replay)];
}

// The command of a cell's effect column.
constexpr Command effect_command(std::uint8_t effect, std::uint8_t param) {
    switch (effect) {
    case 0x0: return param == 0 ? Command::none : Command::fx_0xy;  // 000 is no effect
    case 0x1: return Command::fx_1xx;
    case 0x2: return Command::fx_2xx;
    case 0x3: return Command::fx_3xx;
    case 0x4: return Command::fx_4xy;
    case 0x5: return Command::fx_5xy;
    case 0x6: return Command::fx_6xy;
    case 0x7: return Command::fx_7xy;
    case 0x8: return Command::fx_8xx;
    case 0x9: return Command::fx_9xx;
    case 0xA: return Command::fx_Axy;
    case 0xB: return Command::fx_Bxx;
    case 0xC: return Command::fx_Cxx;
    case 0xD: return Command::fx_Dxy;
    case EFFECT_EXTENDED: return static_cast<Command>(static_cast<int>(Command::fx_E0x) + (param >> 4));
    case 0xF: return Command::fx_Fxx;
    case 0x10: return Command::fx_Gxx;
    case 0x11: return Command::fx_Hxy;
    case 0x14: return Command::fx_Kxx;
    case 0x15: return Command::fx_Lxx;
    case 0x19: return Command::fx_Pxy;
    case 0x1B: return Command::fx_Rxy;
    case 0x1D: return Command::fx_Txy;
    case EFFECT_EXTRA_FINE:
        if ((param >> 4) == 1) return Command::fx_X1x;
        if ((param >> 4) == 2) return Command::fx_X2x;
        return Command::none;
    default: return Command::none;
    }
}

// The command of a cell's volume-column byte: none for 00 to 0F and 51 to 5F.
constexpr Command volume_command(std::uint8_t volume_byte) {
    const int digit = volume_byte >> 4;
    if (digit == 0 || (digit == 5 && volume_byte > 0x50)) return Command::none;
    if (digit <= 5) return Command::vol_set;
    return static_cast<Command>(static_cast<int>(Command::vol_6x) + digit - 6);
}

// --- Switching commands off, for scoring ---------------------------------

constexpr std::uint64_t command_bit(Command command) { return std::uint64_t{1} << static_cast<int>(command); }

// Whether a set of switched-off commands (bit n: Command n) holds `command`.
inline bool command_is_off(std::uint64_t switched_off, Command command) {
    return (switched_off & command_bit(command)) != 0;
}

// The command as the dispatch should act on it: none when switched off.
inline Command command_in_force(std::uint64_t switched_off, Command command) {
    return command_is_off(switched_off, command) ? Command::none : command;
}
