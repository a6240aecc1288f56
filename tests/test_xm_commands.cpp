// The named tracker commands give the bytes a tracker writes for them.
#include <gtest/gtest.h>

#include <cstdint>

#include "xm_writer/xm_commands.h"

namespace {

// One effect row: the helper's result beside the effect number and parameter byte it must hold.
struct EffectCase {
    const char* written_as;  // as a tracker shows it
    XmEffect effect;
    std::uint8_t number;
    std::uint8_t param;
};

// Two nibble values share the parameter byte, high then low, so arpeggio(3, 7) gives 0x37. A
// single value fills the byte, so tempo(125) gives 0x7D (7 × 16 + 13). E commands keep their
// sub-command in the high nibble, so note_cut(4) gives 0xC4.
const EffectCase effect_cases[] = {
    {"037", arpeggio(3, 7), 0x0, 0x37},
    {"102", porta_up(2), 0x1, 0x02},
    {"100", porta_up_continue(), 0x1, 0x00},
    {"210", porta_down(16), 0x2, 0x10},
    {"30C", tone_porta(12), 0x3, 0x0C},
    {"452", vibrato(5, 2), 0x4, 0x52},
    {"602", vibrato_volume_slide_down(2), 0x6, 0x02},
    {"8CF", set_panning(0xCF), 0x8, 0xCF},
    {"A10", volume_slide_up(1), 0xA, 0x10},
    {"A03", volume_slide_down(3), 0xA, 0x03},
    {"C40", set_volume(64), 0xC, 0x40},
    {"D00", pattern_break(0), 0xD, 0x00},
    {"D23", pattern_break(23), 0xD, 0x23},  // the row in decimal digits
    {"E60", pattern_loop_start(), 0xE, 0x60},
    {"E63", pattern_loop(3), 0xE, 0x63},
    {"EC4", note_cut(4), 0xE, 0xC4},
    {"EE3", pattern_delay(3), 0xE, 0xE3},
    {"F06", speed(6), 0xF, 0x06},
    {"F7D", tempo(125), 0xF, 0x7D},
    {"K00", key_off_effect(0), 0x14, 0x00},
};

// The number and parameter are checked one by one, and written_as names the case in any failure.
TEST(XmCommands, EffectsAreTheTrackersBytes) {
    for (const EffectCase& c : effect_cases) {
        EXPECT_EQ(c.effect.effect, c.number) << c.written_as;
        EXPECT_EQ(c.effect.param, c.param) << c.written_as;
    }
}

struct VolumeCase {
    const char* written_as;
    std::uint8_t byte;
    std::uint8_t expected;
};

// The high nibble picks the volume-column command and the low nibble holds its value. Set volume
// starts at 0x10, so 0 to 64 maps to 0x10 to 0x50. Tone portamento with 0 continues the last
// slide.
const VolumeCase volume_cases[] = {
    {"volume 00", vol_set_volume(0), 0x10},
    {"volume 40", vol_set_volume(64), 0x50},
    {"slide -1", vol_slide_down(1), 0x61},
    {"slide +1", vol_slide_up(1), 0x71},
    {"fine -6", vol_fine_down(6), 0x86},
    {"fine +4", vol_fine_up(4), 0x94},
    {"vibrato speed 5", vol_vibrato_speed(5), 0xA5},
    {"vibrato depth 3", vol_vibrato(3), 0xB3},
    {"pan 6", vol_pan(6), 0xC6},
    {"pan slide left 2", vol_pan_slide_left(2), 0xD2},
    {"pan slide right 3", vol_pan_slide_right(3), 0xE3},
    {"porta 2", vol_tone_porta(2), 0xF2},
    {"porta 0", vol_tone_porta_continue(), 0xF0},
};

TEST(XmCommands, VolumeColumnCommandsAreTheTrackersBytes) {
    for (const VolumeCase& c : volume_cases) EXPECT_EQ(c.byte, c.expected) << c.written_as;
}

// xm_effect_cell takes the effect before the volume byte, the reverse of xm_note_cell. Its note
// and instrument are left at 0. vol_set_volume(32) gives 0x10 + 0x20 = 0x30.
TEST(XmCommands, CellsCarryNoteInstrumentVolumeAndEffect) {
    const XmCell cell = xm_note_cell(49, 3, vol_set_volume(32), vibrato(4, 1));
    EXPECT_EQ(cell.note, 49);
    EXPECT_EQ(cell.instrument, 3);
    EXPECT_EQ(cell.volume, 0x30);
    EXPECT_EQ(cell.effect, 0x4);
    EXPECT_EQ(cell.param, 0x41);
    const XmCell effect_only = xm_effect_cell(note_cut(2), vol_pan(8));
    EXPECT_EQ(effect_only.note, 0);
    EXPECT_EQ(effect_only.instrument, 0);
    EXPECT_EQ(effect_only.volume, 0xC8);
    EXPECT_EQ(effect_only.effect, 0xE);
    EXPECT_EQ(effect_only.param, 0xC2);
}

}  // namespace
