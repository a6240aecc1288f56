// The `protracker` replay, tick by tick, on small songs from the MOD writer.
// Each case names where its expected values come from: pt2-clone
// (8bitbubsy), whose replayer is ProTracker 2.3D's own replay routine ported
// to C ("pt2-clone <function>"), or what openmpt123 renders ("openmpt123:
// ..." for a render of such a song, measured when the case was written).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/device.h"
#include "mixer/mixer.h"
#include "module/mod_format.h"
#include "module/module.h"
#include "player/player.h"
#include "sequencer/commands.h"
#include "sequencer/protracker.h"
#include "sequencer/sequencer.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"
#include "xm_writer/mod_writer.h"

namespace {

// Notes as the cells number them: C-1, C-2, C-3, A#3, B-3.
constexpr int C1 = 1, C2 = 13, C3 = 25, AS3 = 35, B3 = 36;

// A sample of `values` values (a ramp, so that positions show), looped
// whole or not at all.
ModSample sample_of(std::size_t values, bool looped, std::uint8_t volume = 64, std::int8_t finetune = 0) {
    ModSample sample;
    // The ramp i % 64 - 32 runs -32..31 and starts again every 64 values (i = 0 gives -32, i = 63
    // gives 31, i = 64 gives -32 again), so the value under a voice shows where in the sample it
    // is.
    for (std::size_t i = 0; i < values; ++i) sample.data.push_back(static_cast<std::int8_t>(i % 64 - 32));
    sample.volume = volume;
    sample.finetune = finetune;
    // A word is two 8-bit values, so 4096 values give a loop of 2048 words; an odd count leaves
    // its last value out of the loop.
    if (looped) sample.loop_length_words = static_cast<std::uint16_t>(values / 2);
    return sample;
}

// Sample 1: 4096 values looped, volume 64; 2: 512 values without loop,
// volume 32; 3: 2048 values looped, volume 48.
ModSong protracker_song(int channels = 4) {
    // The sample list is replaced whole, so sample numbers 1 to 3 in the cells below are exactly
    // these three samples.
    ModSong song = mod_song_basic(channels);
    song.samples = {sample_of(4096, true), sample_of(512, false, 32), sample_of(2048, true, 48)};
    return song;
}

ModCell note_cell(int note, std::uint8_t sample, std::uint8_t effect = 0, std::uint8_t param = 0) {
    // The note number goes through mod_note_period into the period the cell stores; C2 comes out
    // as 428, the first value the pitch traces expect.
    return {mod_note_period(note), sample, effect, param};
}
// Period 0 and sample 0 leave the note and sample columns empty, so only the effect column acts on
// the track.
ModCell effect_cell(std::uint8_t effect, std::uint8_t param) { return {0, 0, effect, param}; }

// The song loaded for the protracker replay and a player set up to play it.
struct ProtrackerPlaying : ReplayPlaying {
    // The song is first written out as MOD bytes, so every case also passes through the loader
    // before the protracker replay sees it.
    explicit ProtrackerPlaying(const ModSong& song) : ReplayPlaying(mod_write(song), Replay::protracker) {}
    // Numbers are 1-based as in the cells; the MOD sample is the first sample of that instrument.
    const Sample* sample(int number) const { return module->instruments[number - 1].samples[0]; }
};

// One traced case: name and source go into the failure message, write edits the song, field reads
// one number after each tick, and the length of expected sets how many ticks run.
struct TraceCase {
    std::string name;
    std::string source;
    std::function<void(ModSong&)> write;
    // Called after every tick; a case may pack two readings into one number, as period * 100 +
    // volume (42864 is period 428 at volume 64).
    TraceField field;
    std::vector<std::int32_t> expected;
};

const ProtrackerTrack& track_0(const Sequencer& s) { return s.protracker_tracks[0]; }
std::int32_t paula_period(const Sequencer& s) { return track_0(s).paula_period; }
std::int32_t paula_volume(const Sequencer& s) { return track_0(s).paula_volume; }
// The voice track 0 plays on (a restart hands it to the pair's other one), -1 when silent.
std::int32_t voice_index(const Sequencer& s) {
    const Voice* voice = track_0(s).voice;
    return voice->sample != nullptr ? voice->index : -1;
}
std::int32_t voice_position(const Sequencer& s) {
    const Voice* voice = track_0(s).voice;
    return voice->sample != nullptr ? voice->position : -1;
}
// Order and row packed as order * 100 + row: 205 is order 2, row 5. Rows stay below 64, so the two
// never overlap.
std::int32_t position_played(const Sequencer& s) { return s.order_position * 100 + s.row; }

// Ticks each case's song (its cells written into protracker_song()) and
// reads the field after every tick.
void expect_traces(const std::vector<TraceCase>& cases, int channels = 4) {
    // Each case starts from a fresh song and a fresh player, so no state leaks between cases.
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name + " (" + c.source + ")");
        ModSong song = protracker_song(channels);
        c.write(song);
        ProtrackerPlaying playing(song);
        // ASSERT_NE returns from expect_traces itself, so a song that fails to load also skips the
        // cases after it.
        ASSERT_NE(playing.sequencer, nullptr);
        std::vector<std::int32_t> values;
        // One tick per expected value; the first value is read after row 0's first tick.
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            playing.tick();
            values.push_back(c.field(*playing.sequencer));
        }
        // Comparing the whole vector prints every tick that differs, not just the first.
        EXPECT_EQ(values, c.expected);
    }
}

// Speed 1 (one tick a row) from row 0, on track 3, so that each tick is a row.
void one_tick_rows(ModSong& song) { mod_cell(song, 0, 0, 3) = effect_cell(0xF, 1); }

TEST(ProtrackerReplay, PeriodTableAsProTrackerLaysItOut) {
    // Finetune 0 is the table the loader turns periods into notes with.
    for (int note = 0; note < PROTRACKER_NOTES; ++note)
        EXPECT_EQ(protracker_period(0, note), mod_period_table[note]) << note;
    // pt2-clone pt2_tables.c periodTable: rows of 37, finetune 0..7 then -8..-1, a 0 ending each.
    EXPECT_EQ(protracker_period(1, 0), 850);
    EXPECT_EQ(protracker_period(8, 0), 907);
    EXPECT_EQ(protracker_period(15, 35), 114);
    // Index 36 of every row is the 0 that ends it.
    for (std::uint8_t finetune = 0; finetune < 16; ++finetune) EXPECT_EQ(protracker_period(finetune, 36), 0);
    // Past a row, the next one; past the last, zeros.
    EXPECT_EQ(protracker_period(0, 37), 850);
    // Finetune 15, note 50 is entry 15 * 37 + 50 = 605, past the 16 * 37 = 592 entries, so it
    // reads 0.
    EXPECT_EQ(protracker_period(15, 50), 0);
}

TEST(ProtrackerReplay, Pitch) {
    // At the default speed 6 a row is six ticks, so in the traces below a row's values start at
    // indices 0, 6, 12 and so on.
    const std::vector<TraceCase> cases = {
        {"arpeggio 037 by the tick counter: note, +3, +7", "pt2-clone arpeggio: song->tick % 3",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x0, 0x37); }, paula_period,
         {428, 360, 285, 428, 360, 285}},
        {"arpeggio past B-3 reads on into the next finetune's row, and the 0 that ends a row",
         "pt2-clone arpeggio: periods[baseNote + arpNote] without a bound",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(B3, 1, 0x0, 0xF1); }, paula_period,
         {113, 401, 0, 113, 401, 0}},
        {"arpeggio past B-3 at finetune -1 reads the zeros after the table",
         "pt2-clone arpeggio and periodTable's padding",
         [](ModSong& s) {
             // Only sample 1 is retuned; the cell below plays it.
             s.samples[0].finetune = -1;
             mod_cell(s, 0, 0, 0) = note_cell(B3, 1, 0x0, 0xF0);
         },
         paula_period, {114, 0, 114, 114, 0, 114}},
        {"1xx stops at 113", "pt2-clone portaUp",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(AS3, 1, 0x1, 0x02); }, paula_period,
         {120, 118, 116, 114, 113, 113}},
        {"1FF from 113 goes below 0, which the 12-bit clamp misses: the pitch falls from far below",
         "pt2-clone portaUp: \"PT BUG: sign removed before comparison, underflow not clamped\"",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(B3, 1, 0x1, 0xFF); }, paula_period,
         {113, 3954, 3699, 3444, 3189, 2934}},
        {"2xx stops at 856", "pt2-clone portaDown",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(C1 + 10, 1, 0x2, 0xFF); }, paula_period,
         {480, 735, 856, 856, 856, 856}},
        {"E12 once on the row tick, E23 on the next row", "pt2-clone finePortaUp / finePortaDown (lowMask 0x0F)",
         [](ModSong& s) {
             // E12 lowers the period by 2 once (428 to 426); the E23 on row 1 raises it by 3 at
             // index 6, giving 429.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x12);
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0x23);
         },
         paula_period, {426, 426, 426, 426, 426, 426, 429, 429}},
        {"3xx: the row tick keeps the old pitch; the speed is remembered; the destination holds once reached",
         "pt2-clone setTonePorta, tonePortamento, tonePortNoChange",
         [](ModSong& s) {
             // Row 0 sets the start pitch; row 1's note is only the target of 3 20, so it is not
             // played.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             // Speed 0x20 takes 32 off each tick after the row tick: 428, 396, ... 268 by the end
             // of row 1.
             mod_cell(s, 0, 1, 0) = note_cell(C3, 0, 0x3, 0x20);
             // 3 00 goes on at speed 32 from 268: 236, then 204 is held at the target 214, which
             // stays.
             mod_cell(s, 0, 2, 0) = effect_cell(0x3, 0x00);
         },
         paula_period,
         {428, 428, 428, 428, 428, 428, 428, 396, 364, 332, 300, 268, 268, 236, 214, 214, 214, 214}},
        {"3xx at finetune -8: the destination is the note at that finetune (226 for C-3), found one entry back",
         "pt2-clone setTonePorta: (n_finetune & 8) && i > 0: i--",
         [](ModSong& s) {
             // At finetune -8 the start note C2 plays 453 and the target C3 is 226; 3FF reaches it
             // in a single tick.
             s.samples[0].finetune = -8;
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             mod_cell(s, 0, 1, 0) = note_cell(C3, 0, 0x3, 0xFF);
         },
         paula_period, {453, 453, 453, 453, 453, 453, 453, 226, 226}},
        {"E31: the tone portamento is heard in semitones, the table note at or above the pitch",
         "pt2-clone tonePortNoChange (n_glissfunk)",
         [](ModSong& s) {
             // E31 turns glissando on for track 0 before the slide starts on row 1.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x31);
             // The true period falls by 8 a tick: 420, 412, 404, 396, 388. What is heard is the
             // first table period at or below it: 404, 404, 404, then 381, 381.
             mod_cell(s, 0, 1, 0) = note_cell(C3, 0, 0x3, 0x08);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 404, 404, 404, 381, 381}},
        {"4C8: sine, depth >> 7, speed x 4 a tick; the row tick is the bare note", "pt2-clone vibrato2",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x4, 0xC8);
             // 4 00 keeps speed C and depth 8. Row 1's row tick plays the bare 428, and the phase
             // runs on from row 0 (422, 439, ...).
             mod_cell(s, 0, 1, 0) = effect_cell(0x4, 0x00);
         },
         paula_period, {428, 428, 442, 439, 422, 413, 428, 422, 439, 442, 428, 414}},
        {"a note resets the vibrato's phase", "pt2-clone setPeriod: n_vibratopos = 0 unless wave bit 2",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x4, 0xC8);
             // Row 1's note sets the phase back to 0, so row 1 repeats row 0's six values.
             mod_cell(s, 0, 1, 0) = note_cell(C2, 1, 0x4, 0xC8);
         },
         paula_period, {428, 428, 442, 439, 422, 413, 428, 428, 442, 439, 422, 413}},
        {"E44 keeps the phase through a note", "pt2-clone setPeriod: (n_wavecontrol & 0x04) == 0",
         [](ModSong& s) {
             // E44 sets the wave control bit that stops a note from resetting the phase.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x44);
             mod_cell(s, 0, 1, 0) = effect_cell(0x4, 0xC8);
             // This note leaves the phase where row 1 left it, so row 2 goes on 428, 422, 439, 442
             // instead of starting again at 442.
             mod_cell(s, 0, 2, 0) = note_cell(C2, 1, 0x4, 0xC8);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 428, 442, 439, 422, 413, 428, 422, 439, 442}},
        {"E42 square: depth x 255 >> 7 up, then down", "pt2-clone vibrato2 (n_wavecontrol & 3 >= 2)",
         [](ModSong& s) {
             // Depth 8 on the square wave: 8 * 255 >> 7 = 15, so the period is 428 + 15 = 443 for
             // half the cycle and 428 - 15 = 413 after it.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x42);
             mod_cell(s, 0, 1, 0) = effect_cell(0x4, 0xC8);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 443, 443, 443, 413, 413}},
        {"E41 ramp: rises over the first half of the cycle, then starts again from 255 down", "pt2-clone vibrato2",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x41);
             mod_cell(s, 0, 1, 0) = effect_cell(0x4, 0xC8);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 428, 434, 440, 415, 421}},
        {"5xy goes on with 3xx's destination and speed while it slides the volume",
         "pt2-clone tonePlusVolSlide: tonePortNoChange, volumeSlide",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             mod_cell(s, 0, 1, 0) = note_cell(C3, 0, 0x3, 0x20);
             // 5 02 slides the period on toward 214 while the volume drops by 2 a tick: 23662 is
             // period 236 at volume 62.
             mod_cell(s, 0, 2, 0) = effect_cell(0x5, 0x02);
         },
         [](const Sequencer& s) { return paula_period(s) * 100 + paula_volume(s); },
         {42864, 42864, 42864, 42864, 42864, 42864, 42864, 39664, 36464, 33264, 30064, 26864, 26864, 23662, 21460,
          21458, 21456, 21454}},
        {"E5F with a note plays it at finetune -1", "pt2-clone playVoice: E5x, then setPeriod",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x5F); }, paula_period, {431}},
        {"E58 without a note stays for the notes after it", "pt2-clone setFineTune via checkMoreEffects",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             // E58 with no note only stores finetune -8 on the track; the period heard stays 428.
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0x58);
             // Row 2's C2 without a sample number uses the stored finetune, hence 453, the same as
             // C2 at -8 above.
             mod_cell(s, 0, 2, 0) = note_cell(C2, 0);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 453}},
        {"EDx past the row's ticks never starts its note, yet its period is taken: the next row sounds it",
         "pt2-clone setPeriod (n_period set, no DMA for ED), noteDelay, checkMoreEffects' paulaSetPeriod",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             // ED9 asks for tick 9 of a six-tick row, which never comes, so C3 is never started on
             // row 1, yet its period 214 is heard from row 2's row tick.
             mod_cell(s, 0, 1, 0) = note_cell(C3, 1, 0xE, 0xD9);
         },
         paula_period, {428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 214}},
    };
    expect_traces(cases);
}

TEST(ProtrackerReplay, Volume) {
    const std::vector<TraceCase> cases = {
        {"A02 down on the ticks after the row tick; A12 goes up (up wins)", "pt2-clone volumeSlide",
         [](ModSong& s) {
             // A02 takes 2 off on each of the five ticks after the row tick: 64 down to 54.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xA, 0x02);
             // With both nibbles set, the upper one wins: A12 adds 1 a tick from 54.
             mod_cell(s, 0, 1, 0) = effect_cell(0xA, 0x12);
         },
         paula_volume, {64, 62, 60, 58, 56, 54, 54, 55, 56, 57, 58, 59}},
        {"Cxx above 64 is 64", "pt2-clone volumeChange",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xC, 0x10);
             // C50 asks for volume 80, which is held at 64.
             mod_cell(s, 0, 1, 0) = effect_cell(0xC, 0x50);
         },
         paula_volume, {16, 16, 16, 16, 16, 16, 64}},
        {"EC2 cuts on tick 2, EC0 on the row tick, EC9 never", "pt2-clone noteCut",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0xC2);
             // EC0 cuts at once on the row tick, so index 6 already reads 0.
             mod_cell(s, 0, 1, 0) = note_cell(C2, 1, 0xE, 0xC0);
             // EC9 is past the row's six ticks, so the note on row 2 sounds at 64 throughout.
             mod_cell(s, 0, 2, 0) = note_cell(C2, 1, 0xE, 0xC9);
         },
         paula_volume, {64, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 64, 64, 64, 64, 64}},
        {"EA4 / EB9 once on the row tick", "pt2-clone volumeFineUp / volumeFineDown",
         [](ModSong& s) {
             // Sample 2 starts at volume 32; EA4 adds 4 once (36), and EB9 on row 1 takes 9 once
             // (27).
             mod_cell(s, 0, 0, 0) = note_cell(C2, 2, 0xE, 0xA4);
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0xB9);
         },
         paula_volume, {36, 36, 36, 36, 36, 36, 27, 27}},
        {"tremolo 7C8 with the ramp (E71) follows the vibrato's phase, here 0: it only ever rises, then falls by it",
         "pt2-clone tremolo: \"PT bug, should've been ch->n_tremolopos\"",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 2, 0xE, 0x71);
             mod_cell(s, 0, 1, 0) = effect_cell(0x7, 0xC8);
         },
         paula_volume, {32, 32, 32, 32, 32, 32, 32, 32, 44, 56, 28, 16}},
        {"a sample number alone brings the sample's volume back", "pt2-clone playVoice: n_volume = s->volume",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xC, 0x20);
             // The note column is empty here; only the sample number acts, and it sets the volume
             // back to sample 1's 64.
             mod_cell(s, 0, 1, 0) = note_cell(0, 1);
         },
         paula_volume, {32, 32, 32, 32, 32, 32, 64}},
    };
    expect_traces(cases);
}

// A command switched off for scoring is an empty effect column.
TEST(ProtrackerReplay, SwitchedOffCommandIsAnEmptyColumn) {
    ModSong song = protracker_song();
    // With the command in force, A02 would take the volume to 54 by the end of the row.
    mod_cell(song, 0, 0, 0) = note_cell(C2, 1, 0xA, 0x02);
    ProtrackerPlaying playing(song);
    ASSERT_NE(playing.sequencer, nullptr);
    // Switched off after loading but before the first tick, so row 0 is already read without it.
    playing.sequencer->commands_switched_off = command_bit(Command::fx_Axy);
    // Six ticks are the whole of row 0 at speed 6.
    for (int i = 0; i < 6; ++i) playing.tick();
    EXPECT_EQ(paula_volume(*playing.sequencer), 64);
}

TEST(ProtrackerReplay, TriggersAndSampleOffsets) {
    const std::vector<TraceCase> cases = {
        {"ED2 starts the note on tick 2", "pt2-clone setPeriod (no DMA for EDx), noteDelay",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             // The delayed note starts on row 1's tick 2 (index 8) and moves track 0 from voice 0
             // to voice 32.
             mod_cell(s, 0, 1, 0) = note_cell(C3, 1, 0xE, 0xD2);
         },
         voice_index, {0, 0, 0, 0, 0, 0, 0, 0, 32, 32, 32, 32}},
        {"E93 restarts on tick 3 after a note, on ticks 0 and 3 without one; E90 never", "pt2-clone retrigNote",
         [](ModSong& s) {
             // Every restart swaps the voice between 0 and 32: the note starts on voice 0 and tick
             // 3 moves it to 32.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0xE, 0x93);
             // Without a note, E93 restarts on tick 0 (back to 0) and on tick 3 (32 again).
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0x93);
             // E90 never restarts, so voice 32 plays on through row 2.
             mod_cell(s, 0, 2, 0) = effect_cell(0xE, 0x90);
         },
         voice_index, {0, 0, 0, 32, 32, 32, 0, 0, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
        {"9xx with a note moves the start on twice: the next note without a sample number starts further on",
         "pt2-clone playVoice: checkMoreEffects before setPeriod, which runs it again; sampleOffset moves n_start",
         [](ModSong& s) {
             // 9 02 is 2 * 256 = 512 values in; the start moves on a second time, so the stored
             // start is 1024 after this row.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x9, 0x02);
             // A note without a sample number starts from the stored start, 1024.
             mod_cell(s, 0, 1, 0) = note_cell(C2, 0);
             // 9 00 uses the remembered 02 and moves the start on again: 1536.
             mod_cell(s, 0, 2, 0) = note_cell(C2, 0, 0x9, 0x00);
             // A sample number brings the start back to the sample's beginning.
             mod_cell(s, 0, 3, 0) = note_cell(C2, 1);
             one_tick_rows(s);
         },
         voice_position, {512, 1024, 1536, 0}},
        {"9xx past the end: one word, then the loop", "pt2-clone sampleOffset: n_length = 1",
         [](ModSong& s) {
             // 64 values with a loop from word 8 (value 16) for 24 words (48 values), ending at
             // value 64.
             s.samples[0] = sample_of(64, true);
             s.samples[0].loop_start_words = 8;
             s.samples[0].loop_length_words = 24;
             // 9 01 is 256 values, past the 64 the sample has, so the voice plays from the loop
             // start, value 16.
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x9, 0x01);
         },
         voice_position, {16}},
        {"9xx past the end of a sample without loop: silence", "pt2-clone sampleOffset",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = note_cell(C2, 2, 0x9, 0x02); }, voice_position, {-1}},
        {"9xx on a sample past 32767 words always counts as past its end",
         "pt2-clone sampleOffset: \"this signed test is the reason for the 9xx sample >64kB = silence bug\"",
         [](ModSong& s) {
             // 70000 values are 35000 words, more than 32767, so even 9 01 counts as past the end
             // and the voice starts at 0, the loop start.
             s.samples[0] = sample_of(70000, true);
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1, 0x9, 0x01);
         },
         voice_position, {0}},
    };
    expect_traces(cases);
}

TEST(ProtrackerReplay, PositionsBreaksAndLoops) {
    // Three orders playing patterns 0, 1 and 2 at one tick a row, so each traced value is the
    // order and row of that tick.
    const auto three_patterns = [](ModSong& s) {
        s.orders = {0, 1, 2};
        mod_cell(s, 2, 63, 0) = ModCell{};
        one_tick_rows(s);
    };
    const std::vector<TraceCase> cases = {
        {"Bxx then Dxx on one row: order xx, Dxx's row", "pt2-clone positionJump, patternBreak",
         [&](ModSong& s) {
             three_patterns(s);
             mod_cell(s, 0, 0, 0) = effect_cell(0xB, 2);
             // Bxx on track 0 and Dxx on track 1 of the same row: order 2, row 5, read as 205 on
             // the next tick.
             mod_cell(s, 0, 0, 1) = effect_cell(0xD, 0x05);
         },
         position_played, {0, 205}},
        {"Dxx then Bxx: Bxx sets the row back to 0", "pt2-clone positionJump: pBreakPosition = 0",
         [&](ModSong& s) {
             three_patterns(s);
             mod_cell(s, 0, 0, 0) = effect_cell(0xD, 0x05);
             // The same two effects the other way round: Bxx, read later, sets the row back to 0.
             mod_cell(s, 0, 0, 1) = effect_cell(0xB, 2);
         },
         position_played, {0, 200}},
        {"D0F is row 15: the digits read as decimal", "pt2-clone patternBreak",
         [&](ModSong& s) {
             three_patterns(s);
             // Each digit counts as decimal: D0F is 0 * 10 + 15, so order 1, row 15.
             mod_cell(s, 0, 0, 0) = effect_cell(0xD, 0x0F);
         },
         position_played, {0, 115}},
        {"D64 is past 63: row 0", "pt2-clone patternBreak",
         [&](ModSong& s) {
             three_patterns(s);
             // D64 is 6 * 10 + 4 = 64, past the last row, so the jump lands on row 0 of order 1.
             mod_cell(s, 0, 0, 0) = effect_cell(0xD, 0x64);
         },
         position_played, {0, 100}},
        {"B85 is position 5 of 128, past the song: the first", "pt2-clone nextPosition: (modOrder + 1) & 0x7F",
         [&](ModSong& s) {
             three_patterns(s);
             // 0x85 & 0x7F is 5, past the three orders, so play goes back to order 0 and rows 0
             // and 1 repeat.
             mod_cell(s, 0, 1, 0) = effect_cell(0xB, 0x85);
         },
         position_played, {0, 1, 0, 1}},
        {"B82 is position 2", "pt2-clone nextPosition: (modOrder + 1) & 0x7F",
         [&](ModSong& s) {
             three_patterns(s);
             mod_cell(s, 0, 0, 0) = effect_cell(0xB, 0x82);
         },
         position_played, {0, 200}},
        {"F03: three ticks a row from this row on", "pt2-clone setSpeed",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = effect_cell(0xF, 0x03); }, position_played, {0, 0, 0, 1, 1, 1, 2}},
        {"E60 / E62: rows 1 to 3 three times", "pt2-clone jumpLoop",
         [](ModSong& s) {
             one_tick_rows(s);
             // E60 marks row 1 as the loop start on track 0; E62 jumps back twice, so rows 1 to 3
             // play three times before row 4.
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0x60);
             mod_cell(s, 0, 3, 0) = effect_cell(0xE, 0x62);
         },
         position_played, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4}},
        {"the loop mark is per track: E61 on track 0 goes back to track 0's E60, not to track 1's later one",
         "pt2-clone jumpLoop: n_pattpos per channel",
         [](ModSong& s) {
             one_tick_rows(s);
             mod_cell(s, 0, 0, 0) = effect_cell(0xE, 0x60);
             // A mark on track 1 does not move track 0's: E61 on row 3 goes back to row 0, once.
             mod_cell(s, 0, 2, 1) = effect_cell(0xE, 0x60);
             mod_cell(s, 0, 3, 0) = effect_cell(0xE, 0x61);
         },
         position_played, {0, 1, 2, 3, 0, 1, 2, 3, 4}},
        {"two E61 after one E60 on a track: the second sets the count the first then uses up, so 0..4 loops forever",
         "pt2-clone jumpLoop: one n_loopcount a channel",
         [](ModSong& s) {
             one_tick_rows(s);
             mod_cell(s, 0, 0, 0) = effect_cell(0xE, 0x60);
             // The first E61 gives a count of 1 and jumps back. The second then finds the count at
             // 0 and sets it to 1, and that jump uses it up; the first then sets it to 1 again, so
             // rows 0 to 4 never end.
             mod_cell(s, 0, 2, 0) = effect_cell(0xE, 0x61);
             mod_cell(s, 0, 4, 0) = effect_cell(0xE, 0x61);
         },
         position_played, {0, 1, 2, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
        {"EE2 plays the row three times", "pt2-clone intMusic: pattDelTime, pattDelTime2",
         [](ModSong& s) {
             // EE2 repeats row 0 twice more; with F02 on track 1 that is 3 * 2 = 6 ticks of row 0.
             mod_cell(s, 0, 0, 0) = effect_cell(0xE, 0xE2);
             mod_cell(s, 0, 0, 1) = effect_cell(0xF, 0x02);
         },
         position_played, {0, 0, 0, 0, 0, 0, 1, 1}},
        {"EE1 with D00: the break leaves at once and the delay's repeat skips the new pattern's row 0",
         "pt2-clone intMusic (nextPosition on the row tick, then row++ after the repeat); openmpt123: the same",
         [&](ModSong& s) {
             three_patterns(s);
             // The break takes effect on the row tick, so the repeat tick already belongs to order
             // 1, and the row then moves on to 1.
             mod_cell(s, 0, 2, 0) = effect_cell(0xE, 0xE1);
             mod_cell(s, 0, 2, 1) = effect_cell(0xD, 0x00);
         },
         position_played, {0, 1, 2, 100, 101, 102}},
    };
    expect_traces(cases);
}

TEST(ProtrackerReplay, PatternDelayRepeatsEffectsOnItsRowTicks) {
    const std::vector<TraceCase> cases = {
        {"A01 slides on the row ticks of the repeat too; the note is not restarted",
         "pt2-clone intMusic: checkEffects on tick 0 while pattDelTime2",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             // F03 on track 3: three ticks a row, so row 1 runs from index 3 and its repeat from
             // index 6.
             mod_cell(s, 0, 0, 3) = effect_cell(0xF, 0x03);
             mod_cell(s, 0, 1, 0) = effect_cell(0xA, 0x01);
             // Volume * 100 + voice index: 64 on voice 0 falls by 1 a tick through the repeat
             // (6300 down to 5900), and the voice stays 0, so the note is never restarted.
             mod_cell(s, 0, 1, 1) = effect_cell(0xE, 0xE1);
         },
         [](const Sequencer& s) { return paula_volume(s) * 100 + voice_index(s); },
         {6400, 6400, 6400, 6400, 6300, 6200, 6100, 6000, 5900, 5900}},
        {"ED1 with EE1: the delayed note starts on tick 1 of the row and again on tick 1 of the repeat",
         "pt2-clone noteDelay under checkEffects while pattDelTime2",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 1);
             mod_cell(s, 0, 0, 3) = effect_cell(0xF, 0x03);
             // ED1 moves the track to voice 32 on tick 1 (index 4), and the repeat's tick 1 (index
             // 7) restarts it onto voice 0 again.
             mod_cell(s, 0, 1, 0) = note_cell(C3, 1, 0xE, 0xD1);
             mod_cell(s, 0, 1, 1) = effect_cell(0xE, 0xE1);
         },
         voice_index, {0, 0, 0, 0, 32, 32, 32, 0, 0, 0}},
        {"EA2 acts again on each repeat", "pt2-clone volumeFineUp (song->tick == 0) under checkEffects",
         [](ModSong& s) {
             mod_cell(s, 0, 0, 0) = note_cell(C2, 2);
             mod_cell(s, 0, 0, 3) = effect_cell(0xF, 0x03);
             // Sample 2 starts at 32; EA2 adds 2 on row 1's row tick (34) and again on the
             // repeat's row tick (36).
             mod_cell(s, 0, 1, 0) = effect_cell(0xE, 0xA2);
             mod_cell(s, 0, 1, 1) = effect_cell(0xE, 0xE1);
         },
         paula_volume, {32, 32, 32, 34, 34, 34, 36, 36, 36, 36}},
    };
    expect_traces(cases);
}

// Fxx from 32 sets the CIA tempo, which ProTracker's timer takes a tick
// late; a tick is 2.5 / BPM seconds cut to whole frames (see
// protracker_tick.cpp for the choice).
TEST(ProtrackerReplay, TempoTakesEffectOnTheNextTick) {
    // At 125 BPM a tick is 2.5 / 125 s, 882 frames at 44100 Hz; F20 is 32 BPM, 2.5 / 32 * 44100 =
    // 3445.3, cut to 3445. The row tick that reads F20 still runs at 882.
    const std::vector<TraceCase> cases = {
        {"F20 on row 0: 882 frames, then 3445",
         "pt2-clone intMusic: \"CIA BPM changes are delayed by one tick\"; openmpt123: 882 + 639 x 432 frames at FFF",
         [](ModSong& s) { mod_cell(s, 0, 0, 0) = effect_cell(0xF, 0x20); },
         [](const Sequencer& s) { return s.samples_per_tick; }, {882, 3445, 3445}},
    };
    expect_traces(cases);
}

// F00 stops the song in ProTracker 2.3 (openmpt123 plays on, ignoring it):
// the song ends after the tick that read it, and nothing moves on.
TEST(ProtrackerReplay, F00StopsTheSong) {
    ModSong song = protracker_song();
    mod_cell(song, 0, 0, 0) = note_cell(C2, 1);
    // F00 on row 2 at speed 6: rows 0 and 1 are 12 ticks, plus the tick that reads it, 13 ticks of
    // 882 frames.
    mod_cell(song, 0, 2, 0) = effect_cell(0xF, 0x00);
    ProtrackerPlaying playing(song);
    ASSERT_NE(playing.module, nullptr);
    EXPECT_EQ(output_song_frames(playing.module, 44100, 44100 * 60), 13 * 882);
    // Ticking far past the stop leaves the position on order 0, row 2, tick 0.
    for (int i = 0; i < 20; ++i) playing.tick();
    EXPECT_EQ(position_played(*playing.sequencer), 2);
    EXPECT_EQ(playing.sequencer->tick, 0);
}

TEST(ProtrackerReplay, SongEnds) {
    // 64 rows at speed 6 and 125 BPM: 338,688 frames, openmpt123's length of such a song.
    ProtrackerPlaying plain(protracker_song());
    ASSERT_NE(plain.module, nullptr);
    // 64 rows * 6 ticks * 882 frames = 338,688.
    EXPECT_EQ(output_song_frames(plain.module, 44100, 44100 * 60), 64 * 6 * 882);
    // Two E61 after one E60 loop forever in ProTracker: no end.
    ModSong song = protracker_song();
    mod_cell(song, 0, 0, 0) = effect_cell(0xE, 0x60);
    mod_cell(song, 0, 2, 0) = effect_cell(0xE, 0x61);
    mod_cell(song, 0, 4, 0) = effect_cell(0xE, 0x61);
    ProtrackerPlaying endless(song);
    ASSERT_NE(endless.module, nullptr);
    // -1 is what output_song_frames gives for this song whose loop never ends.
    EXPECT_EQ(output_song_frames(endless.module, 44100, 44100 * 60), -1);
}

// A sample number without a note: its loop follows when the playing pass
// ends (pt2-clone playVoice, then intMusic's paulaSetData / paulaSetLength;
// openmpt123 renders the change at the first sample's loop end too).
TEST(ProtrackerReplay, SampleNumberAloneSwapsAtTheLoopEnd) {
    ModSong song = protracker_song();
    mod_cell(song, 0, 0, 0) = note_cell(C2, 1);
    // Sample 3 alone on row 1 does not cut sample 1; it is queued as the voice's next sample.
    mod_cell(song, 0, 1, 0) = note_cell(0, 3);
    // Sample 1 alone on row 2 queues the voice's own sample, which clears the queued one.
    mod_cell(song, 0, 2, 0) = note_cell(0, 1);
    ProtrackerPlaying playing(song);
    ASSERT_NE(playing.sequencer, nullptr);
    // Seven ticks reach row 1's row tick.
    for (int i = 0; i < 7; ++i) playing.tick();
    const Voice* voice = track_0(*playing.sequencer).voice;
    EXPECT_EQ(voice->sample, playing.sample(1));
    EXPECT_EQ(voice->next_sample, playing.sample(3));
    // Six more ticks reach row 2's row tick.
    for (int i = 0; i < 6; ++i) playing.tick();
    EXPECT_EQ(voice->next_sample, nullptr);  // its own sample again

    // Rendered: sample 1 (4096 values at 8287 Hz) reaches its loop end after
    // 21,796 frames, where sample 3 takes over from its loop start.
    ModSong swap = protracker_song();
    mod_cell(swap, 0, 0, 0) = note_cell(C2, 1);
    mod_cell(swap, 0, 1, 0) = note_cell(0, 3);
    ProtrackerPlaying rendering(swap);
    ASSERT_NE(rendering.sequencer, nullptr);
    std::int32_t frames = 0;
    // Frames are counted in whole ticks of 882: the loop stops at 24 ticks, 21,168 frames, still
    // short of the loop end.
    while (frames < 21000) {
        rendering.tick_and_mix();
        frames += rendering.sequencer->samples_per_tick;
    }
    const Voice* playing_voice = track_0(*rendering.sequencer).voice;
    EXPECT_EQ(playing_voice->sample, rendering.sample(1));
    // 27 ticks make 23,814 frames, past the loop end, so sample 3 is playing by then.
    while (frames < 23000) {
        rendering.tick_and_mix();
        frames += rendering.sequencer->samples_per_tick;
    }
    EXPECT_EQ(playing_voice->sample, rendering.sample(3));
    // Sample 3 has 2048 values looped whole, so its position stays below 2048.
    EXPECT_LT(playing_voice->position, 2048);
}

// A sample that ended leaves Paula on its one-word idle loop, so a looping
// sample's number alone is heard at once from its loop start.
TEST(ProtrackerReplay, SampleNumberAloneAfterTheSampleEndedStartsTheLoop) {
    ModSong song = protracker_song();
    mod_cell(song, 0, 0, 0) = note_cell(C2, 2);  // 512 values: over within the row
    mod_cell(song, 0, 1, 0) = note_cell(0, 3);
    mod_cell(song, 0, 1, 1) = note_cell(0, 3);  // track 1 never started: Paula's DMA is off
    ProtrackerPlaying playing(song);
    ASSERT_NE(playing.sequencer, nullptr);
    // Six mixed ticks play out all 512 values of sample 2 within row 0, leaving track 0 silent.
    for (int i = 0; i < 6; ++i) playing.tick_and_mix();
    EXPECT_EQ(voice_index(*playing.sequencer), -1);
    // Row 1's row tick takes sample 3 at once, at position 0.
    playing.tick();
    EXPECT_EQ(track_0(*playing.sequencer).voice->sample, playing.sample(3));
    EXPECT_EQ(track_0(*playing.sequencer).voice->position, 0);
    // Track 1 played nothing before, so its sample number alone starts no voice.
    EXPECT_EQ(playing.sequencer->protracker_tracks[1].voice->sample, nullptr);
}

// Hard left and right, L R R L; two tracks at volume 64 on a side sum to
// just under full scale (protracker_voice.cpp says why); steps from Paula's
// PAL clock; ramps as openmpt123's for MODs (16 frames up, 42 down).
TEST(ProtrackerReplay, VoicesPanGainStepAndRamps) {
    ModSong song = protracker_song();
    for (int t = 0; t < 4; ++t) mod_cell(song, 0, 0, t) = note_cell(C2, 1);
    mod_cell(song, 0, 1, 0) = effect_cell(0xC, 0x20);
    mod_cell(song, 0, 2, 0) = effect_cell(0xC, 0x40);
    mod_cell(song, 0, 3, 0) = note_cell(C2, 1);
    ProtrackerPlaying playing(song);
    ASSERT_NE(playing.sequencer, nullptr);
    playing.tick();
    // Tracks 0 and 3 are on the left, 1 and 2 on the right; each side gets 127 with nothing on the
    // other.
    const bool left[4] = {true, false, false, true};
    for (int t = 0; t < 4; ++t) {
        const Voice* voice = playing.sequencer->protracker_tracks[t].voice;
        EXPECT_EQ(voice->left_volume, left[t] ? 127 : 0) << t;
        EXPECT_EQ(voice->right_volume, left[t] ? 0 : 127) << t;
    }
    const Voice* voice = track_0(*playing.sequencer).voice;
    // The step is a 32.32 fixed-point value: clock / (period * rate), rounded by adding half the
    // divisor. For period 428 at 44100 Hz that is 3546895 / 18874800, about 0.188 values a frame.
    const std::uint64_t step = (std::uint64_t{static_cast<std::uint32_t>(voice->step_int)} << 32) | voice->step_frac;
    EXPECT_EQ(step, ((std::uint64_t{3546895} << 32) + 428 * 44100 / 2) / (428 * 44100));

    // The ramp each tick starts, read after one mixed frame (+1), 0 for none.
    std::vector<std::int32_t> ramps;
    std::vector<float> buffer(2 * 4096);
    Mixer* mixer = &playing.player->mixer;
    // One frame is mixed before reading the ramp, so the +1 gives back the frame already spent;
    // the rest of the tick is mixed after, so the next tick starts at a tick boundary.
    const auto mixed_ramp = [&](const Voice& v) {
        mixer_mix(mixer, buffer.data(), 1);
        const std::int32_t ramp = v.ramp_remaining > 0 ? v.ramp_remaining + 1 : 0;
        mixer_mix(mixer, buffer.data(), playing.sequencer->samples_per_tick - 1);
        return ramp;
    };
    ramps.push_back(mixed_ramp(*track_0(*playing.sequencer).voice));  // the note fades in
    // Five ticks finish row 0 without mixing; the next tick is row 1's row tick with C20.
    for (int i = 0; i < 5; ++i) playing.tick();
    playing.tick();
    ramps.push_back(mixed_ramp(*track_0(*playing.sequencer).voice));  // C20: down
    for (int i = 0; i < 5; ++i) playing.tick();
    playing.tick();
    ramps.push_back(mixed_ramp(*track_0(*playing.sequencer).voice));  // C40: up
    for (int i = 0; i < 5; ++i) playing.tick();
    playing.tick();
    const Voice* restarted = track_0(*playing.sequencer).voice;
    // The new note moved track 0 to the pair's other voice; index ^ 32 is the voice it left, which
    // fades out.
    const Voice& replaced = playing.player->mixer.voices[restarted->index ^ 32];
    ramps.push_back(mixed_ramp(replaced));  // a new note: the old sound fades out
    EXPECT_EQ(ramps, (std::vector<std::int32_t>{16, 42, 16, 42}));

    // Eight tracks: four on a side, each at a quarter of full scale.
    ModSong eight = protracker_song(8);
    mod_cell(eight, 0, 0, 4) = note_cell(C2, 1);
    ProtrackerPlaying wide(eight);
    ASSERT_NE(wide.sequencer, nullptr);
    wide.tick();
    // With eight tracks, track 4 (left) gets 63 rather than four tracks' 127.
    EXPECT_EQ(wide.sequencer->protracker_tracks[4].voice->left_volume, 63);
    // The same gain rule gives 85 for six tracks.
    EXPECT_EQ(protracker_track_gain(6), 85);
}

// Mixer rule 10: a voice with a next_sample goes on in that sample's loop
// at the boundary, or ends when it has none.
TEST(ProtrackerReplay, MixerTakesTheNextSampleAtTheLoopEnd) {
    // Sample a holds 1000 and b holds -2000; the guard values pad past the 16 each is given.
    std::vector<std::int16_t> first(16 + SAMPLE_GUARD_VALUES, 1000);
    std::vector<std::int16_t> second(16 + SAMPLE_GUARD_VALUES, -2000);
    Sample a{};
    a.data = first.data();
    a.length = 16;
    a.loop_start = 0;
    a.loop_length = 16;
    a.loop_mode = LOOP_FORWARD;
    a.bits = 16;
    Sample b = a;
    b.data = second.data();
    // b loops over its last 8 values, 8 to 16.
    b.loop_start = 8;
    b.loop_length = 8;
    Sample one_shot = b;
    // one_shot plays 16 values without looping, so after it the voice has nothing left to play.
    one_shot.loop_mode = LOOP_OFF;
    one_shot.loop_start = 0;
    one_shot.loop_length = 16;

    for (const Sample* next : {&b, &one_shot}) {
        Mixer mixer{};
        mixer_reset(&mixer, 128, 1.0f / 128);
        Voice& voice = mixer.voices[0];
        voice.sample = &a;
        voice.left_volume = voice.right_volume = 255;
        // The levels already equal the ramp targets, so the voice starts at full volume with no
        // ramp.
        voice.left_level = voice.right_level = 255 * 256;
        voice.left_ramp_to = voice.right_ramp_to = 255;
        // One value a frame: the 16 frames 0 to 15 play all of a, and frame 16 reaches a's loop
        // end.
        voice.step_int = 1;
        voice.direction = 1;
        voice.next_sample = next;
        std::vector<float> out(2 * 24, 0.0f);
        mixer_mix(&mixer, out.data(), 24);
        for (int frame = 0; frame < 16; ++frame) EXPECT_GT(out[2 * frame], 0.0f) << frame;
        if (next == &b) {
            // Frames 16 to 23 play b's 8 loop values; at the end the voice has wrapped to b's loop
            // start, 8.
            for (int frame = 16; frame < 24; ++frame) EXPECT_LT(out[2 * frame], 0.0f) << frame;
            EXPECT_EQ(voice.sample, &b);
            EXPECT_EQ(voice.next_sample, nullptr);
            EXPECT_EQ(voice.position, 8);  // at the end of b's loop, gone round to its start
        } else {
            // Without a loop the next sample ends the voice at a's boundary, so frames 16 to 23
            // stay at 0.
            for (int frame = 16; frame < 24; ++frame) EXPECT_EQ(out[2 * frame], 0.0f) << frame;
            EXPECT_EQ(voice.sample, nullptr);
        }
    }
}

// The corpus's MODs play to their natural end, and twice alike.
TEST(ProtrackerReplay, CorpusModsPlayToTheirEnd) {
    const std::vector<std::string> songs = corpus_mods();
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> bytes = read_file_bytes(path.c_str());
        std::uint64_t hashes[2] = {};
        for (std::uint64_t& hash : hashes) {
            // Each pass loads the file afresh, so the second render starts from no state left by
            // the first.
            Module* module = memory_stream_load(bytes, nullptr, Replay::protracker);
            ASSERT_NE(module, nullptr);
            // The song must end within 600 seconds and last more than 30.
            const std::int64_t end = output_song_frames(module, 44100, 44100LL * 600);
            EXPECT_GT(end, 44100 * 30);
            TestPlayer player = test_player(module);
            ASSERT_NE(player, nullptr);
            // A 64-bit FNV-1a hash of every rendered value, taken as 16 bits, in order.
            hash = 14695981039346656037ull;
            std::int64_t loudest = 0;
            for (std::int64_t done = 0; done < end; done += 44100) {
                // Rendered a second at a time; the last chunk is whatever is left before the end.
                const std::int32_t frames = static_cast<std::int32_t>(end - done < 44100 ? end - done : 44100);
                for (std::int16_t value : test_render(player.get(), frames)) {
                    hash = (hash ^ static_cast<std::uint16_t>(value)) * 1099511628211ull;
                    if (value > loudest) loudest = value;
                }
            }
            // The render must reach a peak above 4000, so a silent render fails.
            EXPECT_GT(loudest, 4000);
            module_free(player.get(), module);
        }
        // Both passes must render the same values.
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}

}  // namespace
