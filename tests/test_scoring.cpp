// The scoring stage: our renders against the reference player's
// (openmpt123), scored by the measure of tests/support/spectral_score.h.
//
// - One small song per command of the command table, written with the XM
//   writer, that makes the command heard: a held note with the command over
//   several rows. Where the tracker replay plays the command (its standing
//   there is "played"), the song's score reaches the command's threshold.
// - Calibration: rendered by the tracker replay with the command switched
//   off, the same song scores at least 0.05 below the threshold, so the
//   fixture hears the command and a replay that left it out could not pass.
// - Each threshold is 0.03 below the score the tracker replay reached when
//   the threshold was last set (rounded down to hundredths), and none is
//   ever lowered: where today's score less 0.03 is below an earlier
//   threshold (4xy, volume-column Ax and Bx), the earlier one stays.
// - compact is scored and printed, not held to a threshold: its sound is fixed
//   (the golden renders), and where it differs from FastTracker 2 it does by
//   design.
// - The corpus: each song's first 60 s under each replay, scored and
//   printed; the tracker replay's score is held to the song's floor, 0.03
//   below its score when the floor was set.
//
// Commands that FastTracker 2 does nothing with (E0x, E8x, EFx) have no
// fixture: no sound can show them. The fixtures say "FastTracker v2.00" in
// their header, and a song name padded with spaces, so that the reference
// plays them by its FastTracker 2 rules.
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
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

namespace {

constexpr double CALIBRATION_MARGIN = 0.05;
constexpr double FIXTURE_SECONDS = 6;
constexpr double CORPUS_SECONDS = 60;

constexpr std::uint8_t C4 = 49, G4 = 56, C5 = 61, E5 = 65, G5 = 68, C6 = 73;
constexpr std::uint8_t HELD = 1, STRUCK = 2;  // instruments: a looped tone, a one-shot decaying tone

// --- The fixtures' building blocks -----------------------------------------

XmSample held_tone() {
    std::vector<std::int16_t> saw(32);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<std::int16_t>(-12000 + 750 * static_cast<int>(i));
    return xm_sample_16bit(saw, XM_LOOP_FORWARD, 0, 32);
}

XmSample struck_tone() {
    std::vector<std::int16_t> values(4000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double level = 12000 * std::exp(-static_cast<double>(i) / 1200);
        values[i] = static_cast<std::int16_t>(level * (-1 + static_cast<double>(i % 32) / 16));
    }
    return xm_sample_16bit(values);
}

// `rows` rows of speed 6 at 125 BPM (0.12 s a row), one order position.
XmSong fixture_song(std::uint16_t rows = 48) {
    XmSong song = xm_song_basic(2);
    song.tracker_name = "FastTracker v2.00   ";
    // Padded with spaces as FastTracker 2 pads it: the reference takes a
    // name padded with zeros for a ModPlug Tracker file and plays it by that
    // tracker's rules instead.
    song.name = "scoring fixture     ";
    song.patterns = {xm_pattern(rows)};
    song.orders = {0};
    song.instruments = {xm_instrument({held_tone()}), xm_instrument({struck_tone()})};
    return song;
}

void note(XmSong& song, std::size_t row, std::uint8_t key, std::uint8_t instrument = HELD, std::size_t pattern = 0) {
    XmCell& cell = xm_cell(song, pattern, row, 0);
    cell.note = key;
    cell.instrument = instrument;
}

void effect(XmSong& song, std::size_t from, std::size_t to, XmEffect effect, std::size_t pattern = 0) {
    for (std::size_t row = from; row <= to; ++row) {
        xm_cell(song, pattern, row, 0).effect = effect.effect;
        xm_cell(song, pattern, row, 0).param = effect.param;
    }
}

void effect(XmSong& song, std::size_t from, std::size_t to, Command command, int param, std::size_t pattern = 0) {
    effect(song, from, to, command_effect(command, param), pattern);
}

void volume(XmSong& song, std::size_t from, std::size_t to, std::uint8_t byte) {
    for (std::size_t row = from; row <= to; ++row) xm_cell(song, 0, row, 0).volume = byte;
}

void envelope(XmEnvelope& target, std::vector<XmEnvelopePoint> points, int sustain = -1) {
    for (std::size_t i = 0; i < points.size(); ++i) target.points[i] = points[i];
    target.point_count = static_cast<std::uint8_t>(points.size());
    target.type = 1;
    if (sustain >= 0) {
        target.type |= 2;
        target.sustain = static_cast<std::uint8_t>(sustain);
    }
}

// A held note with `command` and `param` on rows `from` to `to`.
XmSong held_with(Command command, int param, std::size_t from = 0, std::size_t to = 47, std::uint8_t key = C5) {
    XmSong song = fixture_song();
    note(song, 0, key);
    effect(song, from, to, command, param);
    return song;
}

// --- One fixture per command -------------------------------------------------

struct Fixture {
    Command command;
    double threshold;
    XmSong (*song)();
    // Where the reference is known to play the case otherwise than
    // FastTracker 2, and the source that says so; null when it is not.
    const char* reference_differs;
};

// clang-format off
const Fixture fixtures[] = {
    {Command::fx_0xy, 0.96, [] { return held_with(Command::fx_0xy, 0x47); }, nullptr},
    {Command::fx_1xx, 0.96, [] { return held_with(Command::fx_1xx, 0x02, 0, 31, C4); }, nullptr},
    {Command::fx_2xx, 0.96, [] { return held_with(Command::fx_2xx, 0x02, 0, 31, C6); }, nullptr},
    {Command::fx_3xx, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        note(song, 8, C6);
        effect(song, 8, 23, Command::fx_3xx, 0x04);
        note(song, 24, G4);
        effect(song, 24, 47, Command::fx_3xx, 0x06);
        return song; }, nullptr},
    {Command::fx_4xy, 0.90, [] { return held_with(Command::fx_4xy, 0x4C); },
     "the row's tick: FastTracker 2 keeps the pitch of the tick before, as the vibrato goes on (ft2-clone getNewNote leaves outPeriod, vibrato only in doEffects); openmpt123 plays the vibrato there at the step the next tick plays (OpenMPT soundlib/Sndmix.cpp ProcessVibrato: applied on the first tick, advancePosition false there for XM; measured on this fixture)"},
    {Command::fx_5xy, 0.93, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        note(song, 8, C6);
        effect(song, 8, 8, Command::fx_3xx, 0x06);
        effect(song, 9, 40, Command::fx_5xy, 0x01);
        return song; }, nullptr},
    {Command::fx_6xy, 0.91, [] {
        XmSong song = held_with(Command::fx_6xy, 0x01, 1, 40);
        effect(song, 0, 0, Command::fx_4xy, 0x4A);
        return song; }, nullptr},
    {Command::fx_7xy, 0.91, [] { return held_with(Command::fx_7xy, 0x4F); }, nullptr},
    {Command::fx_8xx, 0.93, [] {
        XmSong song = held_with(Command::fx_8xx, 0x00, 0, 0);
        effect(song, 16, 16, Command::fx_8xx, 0xFF);
        effect(song, 32, 32, Command::fx_8xx, 0x40);
        return song; }, nullptr},
    {Command::fx_9xx, 0.97, [] {
        // Low tone for 4096 values, a tone of no common harmonic after: 9xx
        // starts a note in the second part.
        XmSong song = fixture_song();
        std::vector<std::int16_t> values(8192);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t period = i < 4096 ? 64 : 23;
            values[i] = static_cast<std::int16_t>(-12000 + 24000 * static_cast<int>(i % period) / static_cast<int>(period));
        }
        song.instruments[0].samples[0] = xm_sample_16bit(values, XM_LOOP_FORWARD, 0, 8192);
        for (std::size_t row = 0; row < 48; row += 4) {
            note(song, row, C4);
            effect(song, row, row, Command::fx_9xx, 0x14);
        }
        return song; }, nullptr},
    {Command::fx_Axy, 0.93, [] {
        XmSong song = held_with(Command::fx_Axy, 0x02, 0, 23);
        effect(song, 28, 47, Command::fx_Axy, 0x20);
        return song; }, nullptr},
    {Command::fx_Bxx, 0.96, [] {
        XmSong song = fixture_song(16);
        song.patterns = {xm_pattern(16), xm_pattern(16), xm_pattern(16)};
        song.orders = {0, 1, 2};
        note(song, 0, C5, HELD, 0);
        note(song, 0, C6, HELD, 1);
        note(song, 0, G4, HELD, 2);
        effect(song, 15, 15, Command::fx_Bxx, 0x02, 0);
        return song; }, nullptr},
    {Command::fx_Cxx, 0.94, [] {
        XmSong song = held_with(Command::fx_Cxx, 0x10, 0, 0);
        effect(song, 12, 12, Command::fx_Cxx, 0x40);
        effect(song, 24, 24, Command::fx_Cxx, 0x04);
        effect(song, 36, 36, Command::fx_Cxx, 0x7F);  // above 64: FastTracker 2 takes 64
        return song; }, nullptr},
    {Command::fx_Dxy, 0.96, [] {
        XmSong song = fixture_song(32);
        song.patterns = {xm_pattern(32), xm_pattern(32)};
        song.orders = {0, 1};
        note(song, 0, C5, HELD, 0);
        effect(song, 8, 8, Command::fx_Dxy, 0x16, 0);  // on to row 16 of the next position
        note(song, 0, C6, HELD, 1);
        note(song, 16, G4, HELD, 1);
        return song; }, nullptr},
    {Command::fx_E1x, 0.96, [] { return held_with(Command::fx_E1x, 0xF, 0, 40, C4); }, nullptr},
    {Command::fx_E2x, 0.96, [] { return held_with(Command::fx_E2x, 0xF, 0, 40, C6); }, nullptr},
    {Command::fx_E3x, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C4);
        effect(song, 0, 0, Command::fx_E3x, 1);
        note(song, 1, C6);
        effect(song, 1, 47, Command::fx_3xx, 0x03);
        return song; }, nullptr},
    {Command::fx_E4x, 0.95, [] {
        XmSong song = held_with(Command::fx_4xy, 0x3F, 1, 47);
        effect(song, 0, 0, Command::fx_E4x, 2);  // square
        return song; }, nullptr},
    {Command::fx_E5x, 0.96, [] {
        XmSong song = fixture_song();
        for (std::size_t row = 0; row < 48; row += 4) {
            note(song, row, C6);
            effect(song, row, row, Command::fx_E5x, (row / 4) % 2 == 0 ? 0x0 : 0xF);
        }
        return song; }, nullptr},
    {Command::fx_E6x, 0.97, [] {
        XmSong song = fixture_song(16);
        note(song, 0, C5);
        note(song, 2, E5);
        note(song, 4, G5);
        effect(song, 0, 0, Command::fx_E6x, 0);
        effect(song, 5, 5, Command::fx_E6x, 3);
        note(song, 8, C6);
        return song; }, nullptr},
    {Command::fx_E7x, 0.89, [] {
        XmSong song = held_with(Command::fx_7xy, 0x3F, 1, 47);
        effect(song, 0, 0, Command::fx_E7x, 2);  // square
        return song; }, nullptr},
    {Command::fx_E9x, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C5, STRUCK);
        note(song, 24, G5, STRUCK);
        effect(song, 0, 47, Command::fx_E9x, 2);
        return song; }, nullptr},
    {Command::fx_EAx, 0.95, [] {
        XmSong song = held_with(Command::fx_EAx, 0x2, 0, 47);
        volume(song, 0, 0, vol_set_volume(0));
        return song; }, nullptr},
    {Command::fx_EBx, 0.93, [] { return held_with(Command::fx_EBx, 0x2, 0, 47); }, nullptr},
    {Command::fx_ECx, 0.94, [] {
        XmSong song = fixture_song();
        for (std::size_t row = 0; row < 48; row += 4) {
            note(song, row, (row / 4) % 2 == 0 ? C5 : G5);
            effect(song, row, row, Command::fx_ECx, 2);
        }
        return song; }, nullptr},
    {Command::fx_EDx, 0.92, [] {
        // Speed 12: a delay of 9 ticks moves every other note by 0.18 s.
        XmSong song = fixture_song(24);
        song.speed = 12;
        for (std::size_t row = 0; row < 24; ++row) {
            note(song, row, row % 2 == 0 ? C5 : G5, STRUCK);
            if (row % 2 == 1) effect(song, row, row, Command::fx_EDx, 9);
        }
        return song; }, nullptr},
    {Command::fx_EEx, 0.94, [] {
        XmSong song = fixture_song(24);
        for (std::size_t row = 0; row < 24; ++row) note(song, row, row % 2 == 0 ? C5 : G5, STRUCK);
        for (std::size_t row : {3, 9, 15}) effect(song, row, row, Command::fx_EEx, 3);
        return song; }, nullptr},
    {Command::fx_Fxx, 0.94, [] {
        XmSong song = fixture_song();
        for (std::size_t row = 0; row < 48; row += 2) note(song, row, row % 4 == 0 ? C5 : G5, STRUCK);
        effect(song, 8, 8, Command::fx_Fxx, 0x03);
        effect(song, 24, 24, Command::fx_Fxx, 0x50);
        return song; }, nullptr},
    {Command::fx_Gxx, 0.92, [] {
        XmSong song = held_with(Command::fx_Gxx, 0x08, 0, 0);
        effect(song, 16, 16, Command::fx_Gxx, 0x40);
        effect(song, 32, 32, Command::fx_Gxx, 0x02);
        return song; }, nullptr},
    {Command::fx_Hxy, 0.93, [] {
        XmSong song = held_with(Command::fx_Hxy, 0x01, 0, 30);
        effect(song, 32, 47, Command::fx_Hxy, 0x10);
        return song; }, nullptr},
    {Command::fx_Kxx, 0.91, [] {
        XmSong song = fixture_song();
        envelope(song.instruments[0].volume_envelope, {{0, 64}, {4, 64}, {10, 0}}, 1);
        for (std::size_t row = 0; row < 48; row += 8) {
            note(song, row, (row / 8) % 2 == 0 ? C5 : G5);
            effect(song, row + 3, row + 3, Command::fx_Kxx, 4);
        }
        return song; }, nullptr},
    {Command::fx_Lxx, 0.96, [] {
        XmSong song = fixture_song();
        envelope(song.instruments[0].volume_envelope, {{0, 64}, {60, 0}, {100, 0}});
        note(song, 0, C5);
        for (std::size_t row = 6; row < 48; row += 6) effect(song, row, row, Command::fx_Lxx, 0x00);
        return song; }, nullptr},
    {Command::fx_Pxy, 0.95, [] {
        XmSong song = held_with(Command::fx_Pxy, 0x08, 0, 23);  // y: slide left
        effect(song, 24, 47, Command::fx_Pxy, 0x80);             // x: slide right
        return song; }, nullptr},
    {Command::fx_Rxy, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C5, STRUCK);
        note(song, 24, G5, STRUCK);
        effect(song, 0, 47, Command::fx_Rxy, 0x83);
        return song; }, nullptr},
    {Command::fx_Txy, 0.94, [] { return held_with(Command::fx_Txy, 0x21); }, nullptr},
    {Command::fx_X1x, 0.96, [] { return held_with(Command::fx_X1x, 0xF, 0, 47, C4); }, nullptr},
    {Command::fx_X2x, 0.96, [] { return held_with(Command::fx_X2x, 0xF, 0, 47, C6); }, nullptr},
    {Command::vol_set, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        for (std::size_t row = 0; row < 48; row += 8) volume(song, row, row, vol_set_volume(row % 16 == 0 ? 8 : 64));
        return song; }, nullptr},
    {Command::vol_6x, 0.94, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 20, vol_slide_down(1));
        return song; }, nullptr},
    {Command::vol_7x, 0.96, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 0, vol_set_volume(0));
        volume(song, 1, 20, vol_slide_up(1));
        return song; }, nullptr},
    {Command::vol_8x, 0.93, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 47, vol_fine_down(2));
        return song; }, nullptr},
    {Command::vol_9x, 0.95, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 0, vol_set_volume(0));
        volume(song, 1, 47, vol_fine_up(2));
        return song; }, nullptr},
    {Command::vol_Ax, 0.89, [] {
        XmSong song = held_with(Command::fx_4xy, 0x0C);  // depth 12, the speed from the volume column
        volume(song, 0, 47, vol_vibrato_speed(6));
        return song; },
     "the row's tick: FastTracker 2 keeps the pitch of the tick before, as the vibrato goes on (ft2-clone getNewNote, doEffects); openmpt123 plays the vibrato there at the step the next tick plays (OpenMPT soundlib/Sndmix.cpp ProcessVibrato, as for 4xy; measured on this fixture)"},
    {Command::vol_Bx, 0.89, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 0, vol_vibrato_speed(5));
        volume(song, 1, 47, vol_vibrato(12));
        return song; }, nullptr},
    {Command::vol_Cx, 0.94, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 0, vol_pan(0));
        volume(song, 16, 16, vol_pan(15));
        volume(song, 32, 32, vol_pan(4));
        return song; }, nullptr},
    {Command::vol_Dx, 0.95, [] {
        XmSong song = fixture_song();
        note(song, 0, C5);
        volume(song, 0, 30, vol_pan_slide_left(2));
        return song; }, nullptr},
    {Command::vol_Ex, 0.96, [] {
        // From hard left (8xx) across to hard right in 26 rows, so that both
        // sides hear the slide: from the centre, the left side would only
        // fall from one level to another.
        XmSong song = fixture_song();
        note(song, 0, C5);
        effect(song, 0, 0, Command::fx_8xx, 0x00);
        volume(song, 0, 30, vol_pan_slide_right(2));
        return song; }, nullptr},
    {Command::vol_Fx, 0.96, [] {
        // Three octaves each way at the slowest speed (16): seven rows of slide.
        XmSong song = fixture_song();
        for (std::size_t row = 0; row < 48; row += 12) {
            note(song, row, (row / 12) % 2 == 0 ? 37 : 73);
            if (row > 0) volume(song, row, row + 11, vol_tone_porta(1));
        }
        return song; }, nullptr},
    {Command::ins_volume_envelope, 0.96, [] {
        XmSong song = fixture_song();
        envelope(song.instruments[0].volume_envelope, {{0, 64}, {30, 8}, {60, 48}, {120, 0}});
        for (std::size_t row = 0; row < 48; row += 16) note(song, row, C5);
        return song; }, nullptr},
    {Command::ins_panning_envelope, 0.91, [] {
        XmSong song = fixture_song();
        envelope(song.instruments[0].panning_envelope, {{0, 0}, {60, 64}, {120, 0}});
        for (std::size_t row = 0; row < 48; row += 24) note(song, row, C5);
        return song; }, nullptr},
    {Command::ins_fadeout, 0.94, [] {
        XmSong song = fixture_song();
        envelope(song.instruments[0].volume_envelope, {{0, 64}, {10, 64}}, 1);
        song.instruments[0].fadeout = 0x200;
        for (std::size_t row = 0; row < 48; row += 16) {
            note(song, row, row % 32 == 0 ? C5 : G5);
            xm_cell(song, 0, row + 4, 0).note = XM_NOTE_KEY_OFF;
        }
        return song; }, nullptr},
    {Command::ins_auto_vibrato, 0.94, [] {
        XmSong song = fixture_song();
        song.instruments[0].vibrato_depth = 15;
        song.instruments[0].vibrato_rate = 12;
        note(song, 0, C5);
        note(song, 24, G5);
        return song; }, nullptr},
};
// clang-format on

// "fx_4xy.xm", "vol_6x.xm", "ins_fade-out_after_key-off.xm" ...
std::string fixture_file_name(const CommandInfo& info) {
    std::string name = info.column == CommandColumn::effect   ? std::string("fx_") + info.notation
                       : info.column == CommandColumn::volume ? std::string("vol_") + info.notation
                                                              : std::string("ins_") + info.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name + ".xm";
}

struct Scores {
    double compact, tracker, off;
};

void print_score_line(const std::string& what, double compact, double tracker, const std::string& more = {}) {
    std::printf("score  %-44s  compact %.3f  tracker %.3f%s\n", what.c_str(), compact, tracker, more.c_str());
}

class Scoring : public ::testing::Test {
protected:
    void SetUp() override {
        if (reference_player().empty())
            FAIL() << "openmpt123 is missing: bash scripts/setup.sh test installs it";
    }
};

}  // namespace

// The reference plays a song as the tracker would, up to its end: no fade
// past the end (the measure would score it against our silence), and not the
// order positions the song never reaches. Order 0 jumps over order 1 to 2.
TEST_F(Scoring, TheReferenceStopsAtTheSongsEndAndLeavesOutWhatTheSongNeverReaches) {
    XmSong song = fixture_song(16);
    song.patterns = {xm_pattern(16), xm_pattern(16), xm_pattern(16)};
    song.orders = {0, 1, 2};
    for (std::size_t pattern = 0; pattern < 3; ++pattern) note(song, 0, C5, HELD, pattern);
    effect(song, 15, 15, Command::fx_Bxx, 0x02, 0);
    const TempDir dir;
    const std::string path = dir.file("jump.xm");
    write_file_bytes(path, xm_write(song));
    const StereoPcm reference = reference_render(path, FIXTURE_SECONDS);
    // Orders 0 and 2: 32 rows of 6 ticks of 882 frames. The player adds a
    // few frames (43 here); its fade would add 4,410, order 1 another 84,672.
    constexpr std::int64_t SONG_FRAMES = 32 * 6 * 882;
    EXPECT_GE(reference.frames(), SONG_FRAMES);
    EXPECT_LT(reference.frames(), SONG_FRAMES + 441);
}

TEST_F(Scoring, EveryCommandWithASoundHasAFixture) {
    std::map<Command, int> count;
    for (const Fixture& fixture : fixtures) ++count[fixture.command];
    for (const CommandInfo& info : command_table) {
        const int expected = info.command == Command::none || info.silent_in_tracker ? 0 : 1;
        EXPECT_EQ(count[info.command], expected) << info.notation << " " << info.name;
    }
}

// QUILL_SCORING_FIXTURES=FOLDER keeps each fixture there, named by its
// command, to listen to or to render with other players.
TEST_F(Scoring, EachFixtureReachesItsThresholdWhereItsCommandIsPlayedAndFallsBelowItSwitchedOff) {
    const TempDir dir;
    const char* keep = std::getenv("QUILL_SCORING_FIXTURES");
    for (const Fixture& fixture : fixtures) {
        const CommandInfo& info = command_info(fixture.command);
        const std::string name = std::string(info.notation[0] ? info.notation : "ins") + " " + info.name;
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = xm_write(fixture.song());
        if (keep) write_file_bytes(std::string(keep) + "/" + fixture_file_name(info), bytes);
        const std::string path = dir.file("fixture.xm");
        write_file_bytes(path, bytes);
        const StereoPcm reference = reference_render(path, FIXTURE_SECONDS);
        ASSERT_GT(reference.frames(), 44100) << "the reference rendered nothing";
        Scores scores{};
        scores.compact =
            spectral_score(reference, our_render(bytes, Replay::compact, FIXTURE_SECONDS), FIXTURE_SECONDS);
        scores.tracker =
            spectral_score(reference, our_render(bytes, Replay::tracker, FIXTURE_SECONDS), FIXTURE_SECONDS);
        scores.off = spectral_score(
            reference, our_render(bytes, Replay::tracker, FIXTURE_SECONDS, command_bit(fixture.command)),
            FIXTURE_SECONDS);
        char more[96];
        std::snprintf(more, sizeof more, "  off %.3f  threshold %.2f", scores.off, fixture.threshold);
        print_score_line(name, scores.compact, scores.tracker, more);

        EXPECT_LE(scores.off, fixture.threshold - CALIBRATION_MARGIN) << "the fixture does not hear its command";
        if (fixture.reference_differs) continue;
        if (info.standing[static_cast<int>(Replay::tracker)] == Standing::played) {
            EXPECT_GE(scores.tracker, fixture.threshold) << "tracker";
        }
    }
}

// The tracker replay's floor per corpus song: 0.03 below its score when the
// floor was set, so that a change that makes a real song sound less like the
// tracker fails here, not only on a fixture.
struct CorpusFloor {
    const char* song;
    double tracker;
};
constexpr CorpusFloor CORPUS_FLOORS[] = {
    {"bomberclone-data--zb-tnt.xm", 0.95},
    {"criticalmass-data--lg-criti.xm", 0.96},
    {"fb-music-high--frozen-mainzik-2p.xm", 0.83},
    {"gemdropx--2force.xm", 0.96},
    {"heroes-sound-tracks--endscroll.xm", 0.96},
    {"rafkill-data--song1.xm", 0.94},
    {"rafkill-data--song2.xm", 0.93},
    {"vor--mph.xm", 0.87},
};

TEST_F(Scoring, TheCorpusIsScoredUnderEachReplay) {
    for (const std::string& path : corpus_songs()) {
        SCOPED_TRACE(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        const CorpusFloor* floor = nullptr;
        for (const CorpusFloor& entry : CORPUS_FLOORS)
            if (name == entry.song) floor = &entry;
        ASSERT_NE(floor, nullptr) << "a corpus song without a floor: give it one";
        const std::vector<std::uint8_t> bytes = read_file_bytes(path);
        const StereoPcm reference = reference_render(path, CORPUS_SECONDS);
        ASSERT_GT(reference.frames(), 44100);
        const double compact =
            spectral_score(reference, our_render(bytes, Replay::compact, CORPUS_SECONDS), CORPUS_SECONDS);
        const double tracker =
            spectral_score(reference, our_render(bytes, Replay::tracker, CORPUS_SECONDS), CORPUS_SECONDS);
        print_score_line(name, compact, tracker);
        EXPECT_GT(compact, 0.0);
        EXPECT_GE(tracker, floor->tracker);
    }
}
