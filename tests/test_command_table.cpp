// The command table (sequencer/commands.h): every byte of a cell maps to the
// command whose numbers it carries, the writer's helpers map back, a command
// switched off plays as if its column were empty, and docs/engine.md holds
// the table as the table says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "sequencer/commands.h"
#include "tests/support/command_table_text.h"
#include "tests/support/files.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

namespace {

bool names_an_effect(int effect) {
    for (const CommandInfo& info : command_table)
        if (info.column == CommandColumn::effect && info.command != Command::none && info.number == effect) return true;
    return false;
}

constexpr int TWO_SECONDS_BLOCKS = 100;  // of the player's blocks, 884 frames at 44,100 Hz

// FNV-1a over the PCM of the song's first two seconds, played by `replay`
// with the commands of `switched_off` (a set of command_bit) switched off on
// the player's sequencer.
std::uint64_t render_hash(const XmSong& song, Replay replay, std::uint64_t switched_off = 0) {
    std::uint64_t hash = 14695981039346656037ull;
    Module* module = memory_stream_load(xm_write(song), nullptr, replay);
    EXPECT_NE(module, nullptr);
    if (!module) return hash;
    TestPlayer player = test_player(module);
    EXPECT_NE(player, nullptr);
    if (player) {
        player->sequencer.commands_switched_off = switched_off;
        for (std::int16_t value : test_render(player.get(), TWO_SECONDS_BLOCKS * player->block_frames))
            hash = (hash ^ static_cast<std::uint16_t>(value)) * 1099511628211ull;
    }
    module_free(player.get(), module);
    return hash;
}

// Notes on track 1 (a key-off on row 8, a new note on row 10) and, when
// `with_command`, the command on its first 16 rows (value 0x23, or digit 3 in
// the volume column) or in its instrument. A command that only sets what
// another one uses comes with that one in both songs.
XmSong song_for(Command command, bool with_command) {
    XmSong song = xm_song_basic(2);
    song.orders = {0, 0};
    std::vector<std::int16_t> wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::int16_t>(i < 32 ? 100 : -100);
    song.instruments[0].samples[0] = xm_sample_8bit(wave, XM_LOOP_FORWARD, 0, 64);
    song.instruments[0].samples[0].volume = 32;
    xm_cell(song, 0, 0, 0) = xm_note_cell(61, 1);
    xm_cell(song, 0, 8, 0) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};
    xm_cell(song, 0, 10, 0) = xm_note_cell(49, 1);
    XmInstrument& instrument = song.instruments[0];
    const auto on_first_rows = [&](XmEffect effect) {
        for (std::size_t row = 0; row < 16; ++row) {
            xm_cell(song, 0, row, 0).effect = effect.effect;
            xm_cell(song, 0, row, 0).param = effect.param;
        }
    };
    const auto add_envelope = [&](XmEnvelope& envelope) {
        envelope.point_count = 3;
        envelope.points[0] = {0, 64};
        envelope.points[1] = {20, 10};
        envelope.points[2] = {40, 50};
        envelope.sustain = 1;
        envelope.type = 1 | 2;
    };
    // What the vibrato-speed and -depth digits need: a vibrato of depth 0 or speed 0.
    if (command == Command::vol_Ax) on_first_rows(vibrato(0, 8));
    if (command == Command::vol_Bx) on_first_rows(vibrato(3, 0));
    // A fade-out is heard only where a key-off releases an envelope, and an
    // envelope position only where there is an envelope.
    if (command == Command::ins_fadeout || command == Command::fx_Lxx) add_envelope(instrument.volume_envelope);
    // A global volume slide up is heard below full global volume (set on track 2).
    if (command == Command::fx_Hxy) xm_cell(song, 0, 0, 1) = xm_effect_cell(command_effect(Command::fx_Gxx, 0x20));
    // The glissando and waveform switches sit on row 0; what they shape follows
    // on rows 1 to 15 (the glissando's portamento to the note on row 10).
    const bool sets_a_switch =
        command == Command::fx_E3x || command == Command::fx_E4x || command == Command::fx_E7x;
    if (sets_a_switch) {
        const XmEffect shaped = command == Command::fx_E3x   ? tone_porta(8)
                                : command == Command::fx_E4x ? vibrato(4, 15)
                                                             : command_effect(Command::fx_7xy, 0x4F);
        on_first_rows(shaped);
        xm_cell(song, 0, 0, 0).effect = 0;
        xm_cell(song, 0, 0, 0).param = 0;
    }
    if (!with_command) return song;

    const CommandInfo& info = command_info(command);
    switch (info.column) {
    case CommandColumn::effect:
        if (sets_a_switch) {
            const XmEffect effect = command_effect(command, 0x23);
            xm_cell(song, 0, 0, 0).effect = effect.effect;
            xm_cell(song, 0, 0, 0).param = effect.param;
        } else {
            on_first_rows(command_effect(command, 0x23));
        }
        break;
    case CommandColumn::volume:
        for (std::size_t row = 0; row < 16; ++row) xm_cell(song, 0, row, 0).volume = command_volume(command, 3);
        break;
    case CommandColumn::instrument:
        if (command == Command::ins_volume_envelope) add_envelope(instrument.volume_envelope);
        if (command == Command::ins_panning_envelope) add_envelope(instrument.panning_envelope);
        if (command == Command::ins_fadeout) instrument.fadeout = 2000;
        if (command == Command::ins_auto_vibrato) {
            instrument.vibrato_depth = 12;
            instrument.vibrato_rate = 40;
        }
        break;
    }
    return song;
}

}  // namespace

TEST(CommandTable, EveryCellByteMapsToTheCommandWhoseNumbersItCarries) {
    for (int effect = 0; effect < 256; ++effect) {
        for (int param = 0; param < 256; ++param) {
            const Command command = effect_command(static_cast<std::uint8_t>(effect), static_cast<std::uint8_t>(param));
            const CommandInfo& info = command_info(command);
            if (command == Command::none) {
                const bool extra_fine_without_meaning = effect == EFFECT_EXTRA_FINE && (param >> 4) != 1 && (param >> 4) != 2;
                EXPECT_TRUE((effect == 0 && param == 0) || !names_an_effect(effect) || extra_fine_without_meaning)
                    << effect << " " << param;
                continue;
            }
            ASSERT_EQ(info.column, CommandColumn::effect);
            EXPECT_EQ(info.number, effect) << info.notation;
            if (info.sub >= 0) {
                EXPECT_EQ(info.sub, param >> 4) << info.notation;
            }
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        const Command command = volume_command(static_cast<std::uint8_t>(byte));
        if (byte < 0x10 || (byte > 0x50 && byte < 0x60)) {
            EXPECT_EQ(command, Command::none) << byte;
            continue;
        }
        const CommandInfo& info = command_info(command);
        ASSERT_EQ(info.column, CommandColumn::volume) << byte;
        EXPECT_EQ(info.number, byte <= 0x50 ? 1 : byte >> 4) << info.notation;
    }
}

TEST(CommandTable, TheWritersHelpersWriteEachCommand) {
    for (const CommandInfo& info : command_table) {
        if (info.command == Command::none) continue;
        if (info.column == CommandColumn::effect) {
            const XmEffect effect = command_effect(info.command, 1);
            EXPECT_EQ(effect_command(effect.effect, effect.param), info.command) << info.notation;
        } else if (info.column == CommandColumn::volume) {
            EXPECT_EQ(volume_command(command_volume(info.command, 1)), info.command) << info.notation;
        }
    }
    EXPECT_EQ(vibrato(5, 2).effect, 4);
    EXPECT_EQ(note_cut(3).param, 0xC3);
    EXPECT_EQ(vol_pan(8), 0xC8);
    EXPECT_EQ(vol_set_volume(64), 0x50);
}

// Under both replays: a command switched off sounds as the song without it,
// and (but for the one FastTracker 2 ignores too) otherwise than the song
// with it. The fixtures of the scoring test rest on this.
TEST(CommandTable, ACommandSwitchedOffPlaysAsIfItsColumnWereEmpty) {
    for (Replay replay : xm_replays) {
        for (const CommandInfo& info : command_table) {
            if (info.command == Command::none) continue;
            SCOPED_TRACE(std::string(replay_name(replay)) + " " + info.notation + " " + info.name);
            const std::uint64_t without = render_hash(song_for(info.command, false), replay);
            const XmSong song = song_for(info.command, true);
            const std::uint64_t with = render_hash(song, replay);
            const std::uint64_t off = render_hash(song, replay, command_bit(info.command));
            EXPECT_EQ(off, without);
            if (info.standing[static_cast<int>(replay)] != Standing::ignored && !info.silent_in_tracker) {
                EXPECT_NE(with, without) << "the command was not heard";
            }
        }
    }
}

TEST(CommandTable, TheEngineDocsHoldTheTable) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(QUILL_SOURCE_DIR "/docs/engine.md");
    const std::string page(bytes.begin(), bytes.end());
    const std::size_t begin = page.find(command_table_begin_marker);
    const std::size_t end = page.find(command_table_end_marker);
    ASSERT_NE(begin, std::string::npos) << "docs/engine.md lacks the line " << command_table_begin_marker;
    ASSERT_NE(end, std::string::npos) << "docs/engine.md lacks the line " << command_table_end_marker;
    const std::size_t table_start = page.find('\n', begin) + 1;
    EXPECT_EQ(page.substr(table_start, end - table_start), command_table_markdown())
        << "paste the table above between the markers in docs/engine.md";
}
