// xmrender --check: what the player leaves out of a song, read from small
// songs that use and avoid it, and the command's lines and exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/song_file.h"
#include "sequencer/channel.h"
#include "tests/support/memory_stream.h"
#include "tests/support/run_process.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"
#include "tools/xm_check.h"

namespace {

namespace fs = std::filesystem;

const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";

std::vector<std::string> check(const std::vector<std::uint8_t>& bytes, Replay replay = Replay::compact) {
    Module* module = memory_stream_load(bytes, nullptr, replay);
    EXPECT_NE(module, nullptr);
    if (!module) return {"not loaded"};
    std::vector<std::string> lines = xm_check_module(module);
    module_release(module);
    return lines;
}

// A song that uses only what the player plays: notes, key-off, the volume
// column, and every effect it acts on.
XmSong clean_song() {
    XmSong song = xm_song_basic(4);
    song.orders = {0, 0};
    const std::vector<XmCell> cells = {
        {49, 1, 0x40, 0x0, 0x37},  // arpeggio
        {50, 1, 0x00, 0x1, 0x10},  {51, 1, 0x65, 0x2, 0x10}, {52, 0, 0x00, 0x3, 0x08},
        {0, 0, 0xC8, 0x4, 0x44},   {0, 0, 0xB4, 0x6, 0x01},  {0, 0, 0x00, 0x8, 0x80},
        {0, 0, 0xF2, 0xA, 0x0F},   {0, 0, 0x00, 0xC, 0x30},  {0, 0, 0x00, 0xE, 0x60},
        {0, 0, 0x00, 0xE, 0xC3},   {0, 0, 0x00, 0xE, 0xE1},  {0, 0, 0x00, 0xE, 0x00},  // E0x: no tracker acts on it
        {0, 0, 0x00, 0xF, 0x06},   {XM_NOTE_KEY_OFF, 0, 0, 0x14, 0x00}, {0, 0, 0x00, 0xD, 0x00},
    };
    for (std::size_t i = 0; i < cells.size(); ++i) xm_cell(song, 0, i, i % 4) = cells[i];
    return song;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The loader's reason for a song file of the other format than `replay`'s.
std::string refusal(const std::string& path, Replay replay) {
    const SongLoad load = song_load_file(path.c_str(), replay, replay_tick_handler(replay));
    EXPECT_EQ(load.status, SongLoadStatus::wrong_replay) << path;
    module_release(load.module);
    return load.message;
}

}  // namespace

TEST(XmCheck, ASongOfPlayedEffectsHasNothingToReport) {
    EXPECT_EQ(check(xm_write(clean_song())), std::vector<std::string>{});
}

TEST(XmCheck, EachIgnoredEffectIsCountedWithWhereItFirstComes) {
    struct Case {
        std::uint8_t effect, param;
        std::string name;
    };
    const Case cases[] = {
        {0x5, 0x12, "5xy (tone portamento + volume slide: only holds the note back)"},
        {0x7, 0x44, "7xy (tremolo)"},
        {0x9, 0x10, "9xx (sample offset)"},
        {0xB, 0x00, "Bxx (position jump)"},
        {0xE, 0x12, "E1x (fine portamento up)"},
        {0xE, 0x22, "E2x (fine portamento down)"},
        {0xE, 0x31, "E3x (glissando control)"},
        {0xE, 0x41, "E4x (vibrato waveform)"},
        {0xE, 0x53, "E5x (set finetune)"},
        {0xE, 0x71, "E7x (tremolo waveform)"},
        {0xE, 0x88, "E8x (set panning)"},
        {0xE, 0x93, "E9x (retrigger note)"},
        {0xE, 0xA2, "EAx (fine volume slide up)"},
        {0xE, 0xB2, "EBx (fine volume slide down)"},
        {0xE, 0xD2, "EDx (note delay)"},
        {0xE, 0xF1, "EFx (invert loop)"},
        {0x10, 0x20, "Gxx (set global volume)"},
        {0x11, 0x01, "Hxy (global volume slide)"},
        {0x15, 0x04, "Lxx (set envelope position)"},
        {0x19, 0x10, "Pxy (panning slide)"},
        {0x1B, 0x13, "Rxy (multi retrigger)"},
        {0x1D, 0x11, "Txy (tremor)"},
        {0x21, 0x12, "X1x (extra fine portamento up)"},
        {0x21, 0x22, "X2x (extra fine portamento down)"},
        {0x12, 0x01, "Ixx (no such effect in a tracker's file)"},
        {0x40, 0x01, "effect 64 (no such effect in a tracker's file)"},
    };
    for (const Case& c : cases) {
        // Pattern 1 holds the effect twice; the order list plays it twice
        // after pattern 0, so it is counted four times, first at order 1.
        XmSong song = clean_song();
        song.orders = {0, 1, 0, 1};
        xm_cell(song, 1, 63, 0) = {};
        xm_cell(song, 1, 5, 2) = {0, 0, 0, c.effect, c.param};
        xm_cell(song, 1, 9, 3) = {0, 0, 0, c.effect, c.param};
        EXPECT_EQ(check(xm_write(song)),
                  std::vector<std::string>{"ignored effect " + c.name + ": 4 cells, first at order 1, row 5, track 3"})
            << c.name;
    }
}

// What compact plays otherwise than the tracker, cell by cell: a key-off at a
// tick above 0 (compact keys off on the row) and a volume above 64 (compact does
// not limit it). K00 and C40 are played as the tracker plays them.
TEST(XmCheck, SpecListsKeyOffsAtALaterTickAndVolumesAbove64) {
    XmSong song = clean_song();
    xm_cell(song, 0, 20, 0) = {0, 0, 0, 0x14, 0x00};
    xm_cell(song, 0, 21, 1) = {0, 0, 0, 0x14, 0x03};
    xm_cell(song, 0, 22, 2) = {0, 0, 0, 0x14, 0x01};
    xm_cell(song, 0, 23, 3) = {0, 0, 0, 0xC, 0x40};
    xm_cell(song, 0, 24, 0) = {0, 0, 0, 0xC, 0x41};
    EXPECT_EQ(check(xm_write(song), Replay::compact),
              (std::vector<std::string>{
                  "effect Cxx (set volume) above 64, not limited to 64: 2 cells, first at order 0, row 24, track 1",
                  "effect Kxx (key off) at a tick above 0, keyed off on the row instead: 4 cells, first at order 0, "
                  "row 21, track 2",
              }));
}

namespace {
// A note and an EFx, which FastTracker 2 ignores too.
XmSong invert_loop_song() {
    XmSong song = xm_song_basic(4);
    song.orders = {0, 0};
    xm_cell(song, 0, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(song, 0, 30, 1) = {0, 0, 0, 0xE, 0xF1};
    return song;
}

// The same in a MOD: a note and an EFx, which protracker ignores.
ModSong invert_loop_mod() {
    ModSong song = mod_song_basic(4);
    song.orders = {0, 0};
    mod_cell(song, 0, 0, 0) = {mod_note_period(13), 1, 0, 0};
    mod_cell(song, 0, 30, 1) = {0, 0, 0xE, 0xF1};
    return song;
}
}  // namespace

// Each replay lists what it does not play as the tracker would: EFx counts
// as ignored under compact, and under protracker in a MOD.
TEST(XmCheck, EachReplayHasItsOwnList) {
    EXPECT_EQ(check(xm_write(invert_loop_song()), Replay::compact),
              std::vector<std::string>{"ignored effect EFx (invert loop): 2 cells, first at order 0, row 30, track 2"});
    EXPECT_EQ(check(xm_write(invert_loop_song()), Replay::tracker), std::vector<std::string>{});
    EXPECT_EQ(check(mod_write(invert_loop_mod()), Replay::protracker),
              std::vector<std::string>{"ignored effect EFx (invert loop): 2 cells, first at order 0, row 30, track 2"});
}

TEST(XmCheck, PanningEnvelopesOddNotesAndMissingSampleData) {
    XmSong song = clean_song();
    song.instruments.push_back(song.instruments[0]);
    song.instruments.push_back(song.instruments[0]);
    for (int i : {0, 2}) {
        XmEnvelope& panning = song.instruments[static_cast<std::size_t>(i)].panning_envelope;
        panning.point_count = 2;
        panning.points[1] = {10, 64};
        panning.type = 1;
    }
    // An envelope of one point is switched off by the loader: not reported.
    song.instruments[1].panning_envelope.point_count = 1;
    song.instruments[1].panning_envelope.type = 1;
    song.patterns[0].encoding = XmCellEncoding::flag_always;
    xm_cell(song, 0, 20, 1).note = 98;
    xm_cell(song, 0, 30, 2).note = 120;
    // 1000 bytes of the last sample's data are missing from the file.
    song.instruments[2].samples[0] = xm_sample_8bit(std::vector<std::int16_t>(3000, 5));
    std::vector<std::uint8_t> bytes = xm_write(song);
    bytes.resize(bytes.size() - 1000);
    EXPECT_EQ(check(bytes), (std::vector<std::string>{
                                "note values 98 to 254, played as no note: 4 cells, first at order 0, row 20, track 2",
                                "panning envelope ignored: instruments 1, 3",
                                "file cut short at byte " + std::to_string(bytes.size()) +
                                    ", inside sample 0 of instrument 3: at least 1000 bytes are missing and play "
                                    "as silence: the rest of sample 0 of instrument 3",
                            }));
}

TEST(XmCheck, TheCommandSaysAndExits) {
    char pattern[] = "/tmp/xm-check-test-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    write_bytes((dir / "clean.xm").string(), xm_write(clean_song()));
    XmSong tremolo = clean_song();
    xm_cell(tremolo, 0, 40, 1) = {0, 0, 0, 0x7, 0x11};
    write_bytes((dir / "tremolo.xm").string(), xm_write(tremolo));
    write_bytes((dir / "wide.xm").string(), xm_write(xm_song_basic(33)));
    write_bytes((dir / "invert-loop.xm").string(), xm_write(invert_loop_song()));
    write_bytes((dir / "invert-loop.mod").string(), mod_write(invert_loop_mod()));
    const std::string d = dir.string();
    struct Case {
        std::string song;
        int exit_code;
        std::string standard_output, standard_error;
        std::vector<std::string> more = {};
    };
    const std::string invert_loop_line = "ignored effect EFx (invert loop): 2 cells, first at order 0, row 30, track 2\n";
    const std::vector<std::string> compact = {"--replay", "compact"};
    const Case cases[] = {
        {d + "/clean.xm", 0, "", "", compact},
        {d + "/tremolo.xm", 1, "ignored effect 7xy (tremolo): 2 cells, first at order 0, row 40, track 2\n", "",
         compact},
        {d + "/wide.xm", 2, "", "xmrender: '" + d + "/wide.xm' cannot be played: it has 33 tracks, this player plays 1 to 32\n"},
        {d + "/missing.xm", 2, "", "xmrender: cannot read '" + d + "/missing.xm': no such file\n"},
        // An XM is checked for tracker unless --replay says otherwise.
        {d + "/invert-loop.xm", 0, "", ""},
        {d + "/invert-loop.xm", 0, "", "", {"--replay", "tracker"}},
        {d + "/invert-loop.xm", 1, invert_loop_line, "", compact},
        // A MOD is checked for protracker; a replay of the other format is refused as a render is.
        {d + "/invert-loop.mod", 1, invert_loop_line, ""},
        {d + "/invert-loop.mod", 1, invert_loop_line, "", {"--replay", "protracker"}},
        {d + "/invert-loop.mod", 2, "", "xmrender: " + refusal(d + "/invert-loop.mod", Replay::tracker) + "\n",
         {"--replay", "tracker"}},
        {d + "/invert-loop.xm", 2, "", "xmrender: " + refusal(d + "/invert-loop.xm", Replay::protracker) + "\n",
         {"--replay", "protracker"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {xmrender, "--check", c.song};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        ProcessResult result = run_process(arguments, 60);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.song;
        EXPECT_EQ(result.standard_output, c.standard_output);
        EXPECT_EQ(result.standard_error, c.standard_error);
    }
    fs::remove_all(dir);
}

// The program's own song is written for this player: nothing left out.
TEST(XmCheck, TheEmbeddedSongUsesOnlyWhatThePlayerPlays) {
    const std::vector<std::uint8_t> song = read_file_bytes(QUILL_SOURCE_DIR "/data/quillamoro.xm");
    ASSERT_FALSE(song.empty());
    EXPECT_EQ(check(song), std::vector<std::string>{});
}
