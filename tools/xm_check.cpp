#include "tools/xm_check.h"

#include <array>
#include <cstdint>

#include "module/file_cut_text.h"
#include "module/song_file.h"
#include "platform/text_output.h"

namespace {

constexpr int EFFECT_NUMBERS = 256;
constexpr int EXTENDED_EFFECT = 0xE;
constexpr std::uint8_t LAST_NOTE = NOTE_MAP_SIZE;  // cells hold 1..96 for notes, 255 for key-off

struct EffectRule {
    std::uint8_t effect;
    const char* name;  // as a tracker writes it, with what it would do
};

// Effects the player leaves out, or plays only in part.
constexpr EffectRule unplayed_effects[] = {
    {0x5, "5xy (tone portamento + volume slide: only holds the note back)"},
    {0x7, "7xy (tremolo)"},
    {0x9, "9xx (sample offset)"},
    {0xB, "Bxx (position jump)"},
    {0x10, "Gxx (set global volume)"},
    {0x11, "Hxy (global volume slide)"},
    {0x15, "Lxx (set envelope position)"},
    {0x19, "Pxy (panning slide)"},
    {0x1B, "Rxy (multi retrigger)"},
    {0x1D, "Txy (tremor)"},
    {0x21, "Xxy (extra fine portamento)"},
};

// Effects the player acts on fully (0x14 is Kxx, key-off).
constexpr std::uint8_t played_effects[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x6, 0x8, 0xA, 0xC, 0xD, 0xF, 0x14};

// Exy by x: null where the player acts on it (E6x, ECx, EEx) or a tracker
// does nothing either (E0x, the Amiga filter).
constexpr std::array<const char*, 16> extended_names = {
    nullptr,
    "E1x (fine portamento up)",
    "E2x (fine portamento down)",
    "E3x (glissando control)",
    "E4x (vibrato waveform)",
    "E5x (set finetune)",
    nullptr,
    "E7x (tremolo waveform)",
    "E8x (set panning)",
    "E9x (retrigger note)",
    "EAx (fine volume slide up)",
    "EBx (fine volume slide down)",
    nullptr,
    "EDx (note delay)",
    nullptr,
    "EFx (invert loop)",
};

struct Tally {
    std::int64_t count = 0;
    std::int32_t order = 0, row = 0, track = 0;  // where first seen

    void note(std::int32_t at_order, std::int32_t at_row, std::int32_t at_track) {
        if (count++ == 0) {
            order = at_order;
            row = at_row;
            track = at_track;
        }
    }
};

std::string where(const Tally& tally) {
    return std::to_string(tally.count) + (tally.count == 1 ? " cell" : " cells") + ", first at order " +
           std::to_string(tally.order) + ", row " + std::to_string(tally.row) + ", track " +
           std::to_string(tally.track + 1);
}

// The name of an effect the tables above do not know: its letter or number.
std::string unknown_effect_name(std::uint8_t effect) {
    std::string name;
    if (effect < 36)
        name = std::string(1, static_cast<char>(effect < 10 ? '0' + effect : 'A' + effect - 10)) + "xx";
    else
        name = "effect " + std::to_string(effect);
    return name + " (no such effect in a tracker's file)";
}

}  // namespace

std::vector<std::string> xm_check_module(const Module* module) {
    std::array<Tally, EFFECT_NUMBERS> effects{};
    std::array<Tally, 16> extended{};
    Tally unknown_notes;

    for (std::int32_t order = 0; order < module->song_length; ++order) {
        const std::int32_t pattern_number = module->order_table[order];
        if (!module->patterns || pattern_number >= module->pattern_slots) continue;
        const Pattern& pattern = module->patterns[pattern_number];
        if (!pattern.cells) continue;
        for (std::int32_t row = 0; row < pattern.rows; ++row) {
            for (std::int32_t track = 0; track < module->channel_count; ++track) {
                const Cell& cell = pattern.cells[static_cast<std::int64_t>(row) * module->channel_count + track];
                if (cell.note > LAST_NOTE && cell.note != NOTE_KEY_OFF) unknown_notes.note(order, row, track);
                if (cell.effect == EXTENDED_EFFECT)
                    extended[cell.param >> 4].note(order, row, track);
                else if (cell.effect != 0 || cell.param != 0)
                    effects[cell.effect].note(order, row, track);
            }
        }
    }

    std::vector<std::string> lines;
    bool named[EFFECT_NUMBERS] = {};
    for (std::uint8_t effect : played_effects) named[effect] = true;
    for (const EffectRule& rule : unplayed_effects) named[rule.effect] = true;
    for (int effect = 0; effect < EFFECT_NUMBERS; ++effect) {
        if (effect == EXTENDED_EFFECT) {
            for (int command = 0; command < 16; ++command)
                if (extended[command].count > 0 && extended_names[command])
                    lines.push_back(std::string("ignored effect ") + extended_names[command] + ": " +
                                    where(extended[command]));
            continue;
        }
        const Tally& tally = effects[effect];
        if (tally.count == 0) continue;
        for (const EffectRule& rule : unplayed_effects)
            if (rule.effect == effect) lines.push_back(std::string("ignored effect ") + rule.name + ": " + where(tally));
        if (!named[effect])
            lines.push_back("ignored effect " + unknown_effect_name(static_cast<std::uint8_t>(effect)) + ": " +
                            where(tally));
    }

    if (unknown_notes.count > 0)
        lines.push_back("note values 98 to 254, played as no note: " + where(unknown_notes));

    std::string panned;
    int panned_count = 0;
    for (std::int32_t i = 0; i < module->instrument_count; ++i) {
        if (!(module->instruments[i].panning_type & ENV_ON)) continue;
        panned += (panned_count++ == 0 ? "" : ", ") + std::to_string(i + 1);
    }
    if (panned_count > 0)
        lines.push_back(std::string("panning envelope ignored: ") + (panned_count == 1 ? "instrument " : "instruments ") +
                        panned);

    if (module->cut.part != FilePart::none) lines.push_back("file " + file_cut_text(module->cut));
    return lines;
}

int xm_check_command(const char* path, std::FILE* out, std::FILE* err) {
    SongLoad load = song_load_file(path);
    if (!load.module) {
        text_write(err, "xmrender: " + load.message + "\n");
        return 2;
    }
    const std::vector<std::string> lines = xm_check_module(load.module);
    module_free(load.module);
    for (const std::string& line : lines) text_write(out, line + "\n");
    if (std::fflush(out) != 0) {
        std::fprintf(err, "xmrender: cannot write the findings\n");
        return 2;
    }
    return lines.empty() ? 0 : 1;
}
