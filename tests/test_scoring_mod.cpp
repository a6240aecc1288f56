// The scoring stage for MOD songs: the protracker replay's renders against
// the reference player's (openmpt123, its settings for MODs in
// tests/support/score_renders.h), scored by the measure of
// tests/support/spectral_score.h, as tests/test_scoring.cpp does for XM.
//
// - One small MOD per effect that makes the effect heard, written with the
//   MOD writer; its score reaches the effect's threshold.
// - Calibration: rendered with the effect switched off, the same song scores
//   at least 0.05 below the threshold, so the fixture hears the effect.
// - Each threshold is 0.03 below the score the replay reached when the
//   threshold was set (rounded down to hundredths); none is ever lowered.
// - The corpus MODs: each song's first 60 s, held to the song's floor, 0.03
//   below its score when the floor was set.
//
// Effects ProTracker does nothing audible with have no fixture: E0x (the
// Amiga's output filter, which neither renderer models here), E8x and 8xx
// (nothing in ProTracker 2.3; the reference pans with 8xx), and EFx, which
// the replay leaves out (it writes into the sample).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sequencer/commands.h"
#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/score_renders.h"
#include "tests/support/spectral_score.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_commands.h"

namespace {

constexpr double CALIBRATION_MARGIN = 0.05;
constexpr double FIXTURE_SECONDS = 6;
constexpr double CORPUS_SECONDS = 60;

// ProTracker's notes 1..36: C-1 is 1, C-2 13, C-3 25.
constexpr int C1 = 1, G1 = 8, C2 = 13, E2 = 17, G2 = 20, C3 = 25;
constexpr std::uint8_t HELD = 1, STRUCK = 2, TWO_TONES = 3;  // samples

// A saw of 32 values, looped whole.
ModSample held_tone() {
    ModSample sample;
    for (int i = 0; i < 32; ++i) sample.data.push_back(static_cast<std::int8_t>(-47 + 3 * i));
    sample.loop_start_words = 0;
    sample.loop_length_words = 16;
    return sample;
}

// A saw that dies away over 4,000 values, played once.
ModSample struck_tone() {
    ModSample sample;
    for (int i = 0; i < 4000; ++i) {
        const double level = 47 * std::exp(-i / 1200.0);
        sample.data.push_back(static_cast<std::int8_t>(std::lround(level * (-1 + (i % 32) / 16.0))));
    }
    return sample;
}

// A low saw for 4,096 values, then one of no common harmonic: 9xx starts a
// note in the second part.
ModSample two_tones() {
    ModSample sample;
    for (int i = 0; i < 8192; ++i) {
        const int period = i < 4096 ? 64 : 23;
        sample.data.push_back(static_cast<std::int8_t>(-47 + 94 * (i % period) / period));
    }
    sample.loop_start_words = 0;
    sample.loop_length_words = 4096;
    return sample;
}

// `patterns` patterns of 64 rows at speed 6 and 125 BPM (0.12 s a row),
// played in order; the tune on tracks 0 (left) and 1 (right) alike, so that
// both sides sound: on a side silent in ours, the reference's faint bleed
// (a few steps of 16 bits) would score that side 0.
ModSong fixture_song(int patterns = 1) {
    ModSong song;
    song.name = "scoring fixture";
    song.samples = {held_tone(), struck_tone(), two_tones()};
    song.orders.clear();
    for (int p = 0; p < patterns; ++p) {
        song.orders.push_back(static_cast<std::uint8_t>(p));
        mod_cell(song, p, 63, 3);  // the pattern exists in full
    }
    // F7D (125 BPM, the tempo already in force) on a track of its own: a
    // ProTracker-only command, without which the reference takes the file for
    // NoiseTracker's and plays some effects by that tracker's rules (Dxx
    // breaks to row 0).
    mod_cell(song, 0, 0, 3) = {0, 0, 0xF, 0x7D};
    return song;
}

constexpr int TUNE_TRACKS[] = {0, 1};

void note(ModSong& song, int row, int key, std::uint8_t sample = HELD, int pattern = 0) {
    for (int track : TUNE_TRACKS) {
        ModCell& cell = mod_cell(song, pattern, row, track);
        cell.period = mod_note_period(key);
        cell.sample = sample;
    }
}

void effect(ModSong& song, int from, int to, Command command, int param, int pattern = 0) {
    const XmEffect written = command_effect(command, param);
    for (int row = from; row <= to; ++row) {
        for (int track : TUNE_TRACKS) {
            ModCell& cell = mod_cell(song, pattern, row, track);
            cell.effect = written.effect;
            cell.param = written.param;
        }
    }
}

// A held note with `command` and `param` on rows `from` to `to`.
ModSong held_with(Command command, int param, int from = 0, int to = 47, int key = C2) {
    ModSong song = fixture_song();
    note(song, 0, key);
    effect(song, from, to, command, param);
    return song;
}

struct Fixture {
    Command command;
    double threshold;
    ModSong (*song)();
};

// clang-format off
const Fixture fixtures[] = {
    {Command::fx_0xy, 0.96, [] { return held_with(Command::fx_0xy, 0x47); }},
    {Command::fx_1xx, 0.96, [] { return held_with(Command::fx_1xx, 0x02, 0, 31, C1); }},
    {Command::fx_2xx, 0.96, [] { return held_with(Command::fx_2xx, 0x02, 0, 31, C3); }},
    {Command::fx_3xx, 0.96, [] {
        ModSong song = fixture_song();
        note(song, 0, C2);
        note(song, 8, C3);
        effect(song, 8, 23, Command::fx_3xx, 0x04);
        note(song, 24, G1);
        effect(song, 24, 47, Command::fx_3xx, 0x06);
        return song; }},
    {Command::fx_4xy, 0.95, [] { return held_with(Command::fx_4xy, 0x4C); }},
    {Command::fx_5xy, 0.96, [] {
        ModSong song = fixture_song();
        note(song, 0, C2);
        note(song, 8, C3);
        effect(song, 8, 8, Command::fx_3xx, 0x06);
        effect(song, 9, 40, Command::fx_5xy, 0x01);
        return song; }},
    {Command::fx_6xy, 0.96, [] {
        ModSong song = held_with(Command::fx_6xy, 0x01, 1, 40);
        effect(song, 0, 0, Command::fx_4xy, 0x4A);
        return song; }},
    {Command::fx_7xy, 0.84, [] { return held_with(Command::fx_7xy, 0x4F); }},
    {Command::fx_9xx, 0.97, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 48; row += 4) {
            note(song, row, C1, TWO_TONES);
            effect(song, row, row, Command::fx_9xx, 0x10);  // 4,096 bytes on
        }
        return song; }},
    {Command::fx_Axy, 0.96, [] {
        ModSong song = held_with(Command::fx_Axy, 0x02, 0, 23);
        effect(song, 28, 47, Command::fx_Axy, 0x20);
        return song; }},
    {Command::fx_Bxx, 0.96, [] {
        ModSong song = fixture_song(3);
        note(song, 0, C2, HELD, 0);
        note(song, 0, C3, HELD, 1);
        note(song, 0, G1, HELD, 2);
        effect(song, 15, 15, Command::fx_Bxx, 0x02, 0);
        return song; }},
    {Command::fx_Cxx, 0.96, [] {
        ModSong song = held_with(Command::fx_Cxx, 0x10, 0, 0);
        effect(song, 12, 12, Command::fx_Cxx, 0x40);
        effect(song, 24, 24, Command::fx_Cxx, 0x04);
        effect(song, 36, 36, Command::fx_Cxx, 0x7F);  // above 64: ProTracker takes 64
        return song; }},
    {Command::fx_Dxy, 0.96, [] {
        ModSong song = fixture_song(2);
        note(song, 0, C2, HELD, 0);
        effect(song, 8, 8, Command::fx_Dxy, 0x16, 0);  // on to row 16 of the next position
        note(song, 0, C3, HELD, 1);
        note(song, 16, G1, HELD, 1);
        return song; }},
    {Command::fx_E1x, 0.96, [] { return held_with(Command::fx_E1x, 0xF, 0, 40, C1); }},
    {Command::fx_E2x, 0.96, [] { return held_with(Command::fx_E2x, 0xF, 0, 40, C3); }},
    {Command::fx_E3x, 0.96, [] {
        ModSong song = fixture_song();
        note(song, 0, C1);
        effect(song, 0, 0, Command::fx_E3x, 1);
        note(song, 1, C3);
        effect(song, 1, 47, Command::fx_3xx, 0x03);
        return song; }},
    {Command::fx_E4x, 0.92, [] {
        ModSong song = held_with(Command::fx_4xy, 0x3F, 1, 47);
        effect(song, 0, 0, Command::fx_E4x, 2);  // square
        return song; }},
    {Command::fx_E5x, 0.92, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 48; row += 4) {
            note(song, row, C3);
            effect(song, row, row, Command::fx_E5x, (row / 4) % 2 == 0 ? 0x0 : 0x7);
        }
        return song; }},
    {Command::fx_E6x, 0.96, [] {
        ModSong song = fixture_song();
        note(song, 0, C2);
        note(song, 2, E2);
        note(song, 4, G2);
        effect(song, 0, 0, Command::fx_E6x, 0);
        effect(song, 5, 5, Command::fx_E6x, 3);
        note(song, 8, C3);
        return song; }},
    {Command::fx_E7x, 0.76, [] {
        ModSong song = held_with(Command::fx_7xy, 0x3F, 1, 47);
        effect(song, 0, 0, Command::fx_E7x, 2);  // square
        return song; }},
    {Command::fx_E9x, 0.96, [] {
        ModSong song = fixture_song();
        note(song, 0, C2, STRUCK);
        note(song, 24, G2, STRUCK);
        effect(song, 0, 47, Command::fx_E9x, 2);
        return song; }},
    {Command::fx_EAx, 0.96, [] {
        ModSong song = held_with(Command::fx_Cxx, 0x00, 0, 0);
        effect(song, 1, 47, Command::fx_EAx, 0x2);
        return song; }},
    {Command::fx_EBx, 0.96, [] { return held_with(Command::fx_EBx, 0x2, 0, 47); }},
    {Command::fx_ECx, 0.96, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 48; row += 4) {
            note(song, row, (row / 4) % 2 == 0 ? C2 : G2);
            effect(song, row, row, Command::fx_ECx, 2);
        }
        return song; }},
    {Command::fx_EDx, 0.96, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 48; row += 2) {
            note(song, row, (row / 2) % 2 == 0 ? C2 : G2, STRUCK);
            effect(song, row, row, Command::fx_EDx, (row / 2) % 2 == 0 ? 0 : 4);
        }
        return song; }},
    {Command::fx_EEx, 0.94, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 32; row += 2) note(song, row, (row / 2) % 2 == 0 ? C2 : G2, STRUCK);
        effect(song, 4, 4, Command::fx_EEx, 3);
        effect(song, 12, 12, Command::fx_EEx, 5);
        return song; }},
    {Command::fx_Fxx, 0.96, [] {
        ModSong song = fixture_song();
        for (int row = 0; row < 64; row += 2) note(song, row, (row / 2) % 2 == 0 ? C2 : G2, STRUCK);
        effect(song, 4, 4, Command::fx_Fxx, 0x03);   // speed 3
        effect(song, 20, 20, Command::fx_Fxx, 0x50);  // 80 BPM
        return song; }},
};
// clang-format on

// "fx_4xy.mod" ...
std::string fixture_file_name(const CommandInfo& info) { return std::string("fx_") + info.notation + ".mod"; }

void print_score_line(const std::string& what, double protracker, const std::string& more = {}) {
    std::printf("score  %-44s  protracker %.3f%s\n", what.c_str(), protracker, more.c_str());
}

class ModScoring : public ::testing::Test {
protected:
    void SetUp() override {
        if (reference_player().empty())
            FAIL() << "openmpt123 is missing: bash scripts/setup.sh test installs it";
    }
};

}  // namespace

TEST_F(ModScoring, EveryEffectWithASoundHasAFixture) {
    std::map<Command, int> count;
    for (const Fixture& fixture : fixtures) ++count[fixture.command];
    for (const CommandInfo& info : command_table) {
        const bool mod_effect = info.column == CommandColumn::effect && info.number <= 0xF;
        const bool silent = info.command == Command::fx_E0x || info.command == Command::fx_E8x ||
                            info.command == Command::fx_8xx || info.command == Command::none;
        const bool played = info.standing[static_cast<int>(Replay::protracker)] == Standing::played;
        const int expected = mod_effect && played && !silent ? 1 : 0;
        EXPECT_EQ(count[info.command], expected) << info.notation << " " << info.name;
    }
}

// QUILL_SCORING_FIXTURES=FOLDER keeps each fixture there, named by its
// effect, to listen to or to render with other players.
TEST_F(ModScoring, EachFixtureReachesItsThresholdAndFallsBelowItSwitchedOff) {
    const TempDir dir;
    const char* keep = std::getenv("QUILL_SCORING_FIXTURES");
    for (const Fixture& fixture : fixtures) {
        const CommandInfo& info = command_info(fixture.command);
        const std::string name = std::string(info.notation) + " " + info.name;
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = mod_write(fixture.song());
        if (keep) write_file_bytes(std::string(keep) + "/" + fixture_file_name(info), bytes);
        const std::string path = dir.file("fixture.mod");
        write_file_bytes(path, bytes);
        const StereoPcm reference = reference_render(path, FIXTURE_SECONDS, reference_mod_settings);
        ASSERT_GT(reference.frames(), 44100) << "the reference rendered nothing";
        const double score =
            spectral_score(reference, our_render(bytes, Replay::protracker, FIXTURE_SECONDS), FIXTURE_SECONDS);
        const double off = spectral_score(
            reference, our_render(bytes, Replay::protracker, FIXTURE_SECONDS, command_bit(fixture.command)),
            FIXTURE_SECONDS);
        char more[96];
        std::snprintf(more, sizeof more, "  off %.3f  threshold %.2f", off, fixture.threshold);
        print_score_line(name, score, more);
        EXPECT_GE(score, fixture.threshold);
        EXPECT_LE(off, fixture.threshold - CALIBRATION_MARGIN) << "the fixture does not hear its effect";
    }
}

// The protracker replay's floor per corpus MOD: 0.03 below its score when the
// floor was set.
struct CorpusFloor {
    const char* song;
    double protracker;
};
constexpr CorpusFloor CORPUS_FLOORS[] = {
    {"bomberclone-data--cinderella_clown.mod", 0.92},
    {"gemdropx--citron.mod", 0.95},
    {"rafkill-data--intro.mod", 0.92},
};

TEST_F(ModScoring, TheCorpusMODsReachTheirFloors) {
    const std::vector<std::string> songs = corpus_mods();
    EXPECT_EQ(songs.size(), std::size(CORPUS_FLOORS));
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        const CorpusFloor* floor = nullptr;
        for (const CorpusFloor& entry : CORPUS_FLOORS)
            if (name == entry.song) floor = &entry;
        ASSERT_NE(floor, nullptr) << "a corpus song without a floor: give it one";
        const std::vector<std::uint8_t> bytes = read_file_bytes(path);
        const StereoPcm reference = reference_render(path, CORPUS_SECONDS, reference_mod_settings);
        ASSERT_GT(reference.frames(), 44100);
        const double score =
            spectral_score(reference, our_render(bytes, Replay::protracker, CORPUS_SECONDS), CORPUS_SECONDS);
        print_score_line(name, score);
        EXPECT_GE(score, floor->protracker);
    }
}
