// Tracker commands by name, for the cells of an XmSong: the effect column as
// an XmEffect (effect number and parameter), the volume column as its byte,
// both from the engine's command table (sequencer/commands.h).
//
//     xm_cell(song, 0, 0, 0) = xm_note_cell(49, 1, vol_set_volume(40), vibrato(5, 2));
//     xm_cell(song, 0, 4, 0) = xm_effect_cell(note_cut(3));
//
// The values are the file's: pans 0 (left) .. 255 (right), volumes 0..64,
// ticks and rows as counts. A "_continue" command is the parameter 00, which
// carries on with the value the track last had.
#pragma once

#include <cstdint>

#include "sequencer/commands.h"
#include "xm_writer/xm_writer.h"

struct XmEffect {
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

// Any effect-column command of the command table with its parameter: the
// whole byte, or for Exy and Xxy the value y.
constexpr XmEffect command_effect(Command command, int param) {
    const CommandInfo& info = command_info(command);
    const int byte = info.sub >= 0 ? info.sub << 4 | (param & 0x0F) : param;
    return {info.number, static_cast<std::uint8_t>(byte)};
}
// Any volume-column command of the table with its digit (set volume: 0..64).
constexpr std::uint8_t command_volume(Command command, int value) {
    if (command == Command::vol_set) return static_cast<std::uint8_t>(0x10 + value);
    return static_cast<std::uint8_t>(command_info(command).number << 4 | (value & 0x0F));
}

constexpr std::uint8_t XM_EFFECT_KEY_OFF = command_info(Command::fx_Kxx).number;

// ---------------------------------------------------------------- effect column

// 0xy: the note, then x and y semitones above it, in turn on the later ticks.
constexpr XmEffect arpeggio(int x, int y) { return command_effect(Command::fx_0xy, x << 4 | y); }
// 1xx / 2xx: pitch up or down by `speed` on every later tick.
constexpr XmEffect porta_up(int speed) { return command_effect(Command::fx_1xx, speed); }
constexpr XmEffect porta_up_continue() { return porta_up(0); }
constexpr XmEffect porta_down(int speed) { return command_effect(Command::fx_2xx, speed); }
constexpr XmEffect porta_down_continue() { return porta_down(0); }
// 3xx: slides toward the row's note instead of playing it.
constexpr XmEffect tone_porta(int speed) { return command_effect(Command::fx_3xx, speed); }
// 4xy: vibrato of speed x and depth y.
constexpr XmEffect vibrato(int speed, int depth) { return command_effect(Command::fx_4xy, speed << 4 | depth); }
constexpr XmEffect vibrato_continue() { return vibrato(0, 0); }
// 6xy: the vibrato goes on while the volume slides down by y (or up by x).
constexpr XmEffect vibrato_volume_slide_down(int amount) { return command_effect(Command::fx_6xy, amount); }
constexpr XmEffect vibrato_volume_slide_continue() { return command_effect(Command::fx_6xy, 0); }
// 8xx: pan, 0 full left .. 255 full right.
constexpr XmEffect set_panning(int pan) { return command_effect(Command::fx_8xx, pan); }
// Axy: volume slide up by x or down by y on every later tick.
constexpr XmEffect volume_slide_up(int amount) { return command_effect(Command::fx_Axy, amount << 4); }
constexpr XmEffect volume_slide_down(int amount) { return command_effect(Command::fx_Axy, amount); }
constexpr XmEffect volume_slide_continue() { return command_effect(Command::fx_Axy, 0); }
// Cxx: volume 0..64.
constexpr XmEffect set_volume(int volume) { return command_effect(Command::fx_Cxx, volume); }
// Dxy: on to the next order position, at row 10x + y of its pattern.
constexpr XmEffect pattern_break(int row) { return command_effect(Command::fx_Dxy, (row / 10) << 4 | row % 10); }
// E6x: E60 marks the loop start; E6x plays from it x more times.
constexpr XmEffect pattern_loop_start() { return command_effect(Command::fx_E6x, 0); }
constexpr XmEffect pattern_loop(int times) { return command_effect(Command::fx_E6x, times); }
// ECx: silences the note on tick x.
constexpr XmEffect note_cut(int tick) { return command_effect(Command::fx_ECx, tick); }
// EEx: holds the row for x more rows' worth of ticks.
constexpr XmEffect pattern_delay(int rows) { return command_effect(Command::fx_EEx, rows); }
// Fxx: below 32 the ticks per row, from 32 the beats per minute.
constexpr XmEffect speed(int ticks) { return command_effect(Command::fx_Fxx, ticks); }
constexpr XmEffect tempo(int bpm) { return command_effect(Command::fx_Fxx, bpm); }
// Kxx: a key-off from the effect column.
constexpr XmEffect key_off_effect(int tick) { return command_effect(Command::fx_Kxx, tick); }

// ---------------------------------------------------------------- volume column

// 0x10..0x50: volume 0..64.
constexpr std::uint8_t vol_set_volume(int volume) { return command_volume(Command::vol_set, volume); }
// 6x / 7x: volume slide down / up by x on the row and every later tick.
constexpr std::uint8_t vol_slide_down(int amount) { return command_volume(Command::vol_6x, amount); }
constexpr std::uint8_t vol_slide_up(int amount) { return command_volume(Command::vol_7x, amount); }
// 8x / 9x: volume down / up by x once, on the row.
constexpr std::uint8_t vol_fine_down(int amount) { return command_volume(Command::vol_8x, amount); }
constexpr std::uint8_t vol_fine_up(int amount) { return command_volume(Command::vol_9x, amount); }
// Ax: vibrato speed; Bx: vibrato at depth x.
constexpr std::uint8_t vol_vibrato_speed(int speed) { return command_volume(Command::vol_Ax, speed); }
constexpr std::uint8_t vol_vibrato(int depth) { return command_volume(Command::vol_Bx, depth); }
// Cx: pan 16x.
constexpr std::uint8_t vol_pan(int nibble) { return command_volume(Command::vol_Cx, nibble); }
// Dx / Ex: pan slide left / right by x on the row and every later tick.
constexpr std::uint8_t vol_pan_slide_left(int amount) { return command_volume(Command::vol_Dx, amount); }
constexpr std::uint8_t vol_pan_slide_right(int amount) { return command_volume(Command::vol_Ex, amount); }
// Fx: tone portamento at speed 16x; F0 keeps the speed the track has.
constexpr std::uint8_t vol_tone_porta(int speed) { return command_volume(Command::vol_Fx, speed); }
constexpr std::uint8_t vol_tone_porta_continue() { return vol_tone_porta(0); }

// ---------------------------------------------------------------- cells

constexpr XmCell xm_note_cell(std::uint8_t note, std::uint8_t instrument, std::uint8_t volume = 0,
                              XmEffect effect = {}) {
    return {note, instrument, volume, effect.effect, effect.param};
}
constexpr XmCell xm_effect_cell(XmEffect effect, std::uint8_t volume = 0) {
    return {0, 0, volume, effect.effect, effect.param};
}
