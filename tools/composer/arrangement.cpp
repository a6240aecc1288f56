// The form of the piece, in A minor, 125 BPM, four rows to the beat:
//
//   bars   0-7    intro       strings swell in, choir, pulse arpeggio, hats, a riser
//   bars   8-15   groove      drums and bass enter
//   bars  16-31   verse 1     lead melody with its echo, plucked chords
//   bars  32-39   chorus 1    the hook, choir, four on the floor
//   bars  40-47   interlude   bells over a shuffled groove
//   bars  48-63   verse 2     the verse again; its second half gains a violin line
//   bars  64-79   chorus 2    the chorus, then its full version with violins
//   bars  80-95   break       110 BPM, new chords, violin solo, then bells
//   bars  96-99   build       snare rolls, a looped bar, one beat of silence
//   bars 100-115  chorus 3    the full chorus twice
//   bars 116-123  outro       the verse theme once more, thinning out
//   bars 124-127  ending      ritardando, V - i, the last chord dies away
//
// Chords: verse Am F C G, chorus F G Em Am, break Dm Am Bb E.
//
// Patterns repeat where the music repeats: a section written twice with the
// same call produces the same cells, and the score stores them once.
#include "tools/composer/composer.h"

namespace {

const char* const verse_chords[4] = {"Am", "F", "C", "G"};
const char* const chorus_chords[4] = {"F", "G", "Em", "Am"};
const char* const break_chords[4] = {"Dm", "Am", "Bb", "E"};

int bar_row(int bar) { return bar * BAR_ROWS; }

void add_orders(int bars, int rows_per_order) {
    for (int rows = 0; rows < bars * BAR_ROWS; rows += rows_per_order) score.order_rows.push_back(rows_per_order);
}

// Song-wide effects go to tracks whose effect column is seldom busy.
const std::vector<int> control_tracks = {TR_LOW_STRINGS, TR_SUB, TR_CRASH, TR_TOMS, TR_KICK, TR_CLAP};

void song_effect(int row, XmEffect effect) { score_global_effect(row, effect, control_tracks); }

// The lead's echo sits right of centre, the bells' echo left.
const MelodyVoice lead = {.track = TR_LEAD, .instrument = INS_LEAD, .echo_track = TR_LEAD_ECHO, .echo_delay = 3,
                          .echo_volume = 18, .echo_pan = 0xCF};
const MelodyVoice lead_singing = {.track = TR_LEAD, .instrument = INS_LEAD, .echo_track = TR_LEAD_ECHO,
                                  .echo_delay = 3, .echo_volume = 18, .echo_pan = 0xCF, .column_vibrato = true};
const MelodyVoice bells = {.track = TR_BELL, .instrument = INS_BELL, .echo_track = TR_BELL_ECHO, .echo_delay = 3,
                           .echo_volume = 16, .echo_pan = 0x3F};
const MelodyVoice violin = {.track = TR_VIOLIN, .instrument = INS_VIOLIN, .column_vibrato = true};
const MelodyVoice viola = {.track = TR_VIOLIN_2, .instrument = INS_VIOLIN, .column_vibrato = true};

// ------------------------------------------------------------------ melodies

const char* const verse_a =
    "E-5:6 D-5:2 C-5:4 D-5:2 E-5:2 | C-5:8~ A-4:4 r:4 | G-4:4 C-5:4 >E-5:6 D-5:2 | D-5:12~ r:4 |"
    "E-5:4 >A-5:6 <G-5:2 E-5:4 | F-5:6 <E-5:2 C-5:8~ | E-5:4 G-5:4 <E-5:2 D-5:2 C-5:4 | B-4:4 /D-5:10~ r:2";
const char* const verse_b =
    "E-5:6 D-5:2 C-5:4 D-5:2 E-5:2 | F-5:6 E-5:2 C-5:4 A-4:4 | G-4:2 A-4:2 C-5:4 >E-5:4 G-5:4 |"
    "F-5:4 E-5:4 D-5:8~ | C-5:4 E-5:4 >A-5:8~ | G-5:2 F-5:2 E-5:4 C-5:8 | D-5:4 E-5:4 G-5:4 <E-5:4 |"
    "D-5:8~_ r:8";
// Verse 2 keeps the first three bars of verse_b and then climbs higher.
const char* const verse_b2 =
    "E-5:6 D-5:2 C-5:4 D-5:2 E-5:2 | F-5:6 E-5:2 C-5:4 A-4:4 | G-4:2 A-4:2 C-5:4 >E-5:4 G-5:4 |"
    "A-5:4 G-5:4 /B-5:8~ | >C-6:6 B-5:2 A-5:4 E-5:4 | F-5:4 A-5:4 C-6:8~ | B-5:4 A-5:2 G-5:2 E-5:4 C-5:4 |"
    "/D-5:8~_ r:8";
const char* const violin_verse2 =
    "r:16 | r:16 | r:16 | D-5:16~ | C-5:8~ E-5:8~ | F-5:8~ A-4:8~ | G-4:8~ C-5:8~ | B-4:8~_ r:8";

const char* const chorus_a = "A-5:6 G-5:2 F-5:4 E-5:4 | D-5:4 E-5:2 /G-5:6 <D-5:4 | E-5:6 G-5:2 >B-5:8~ | A-5:12~_ r:4";
const char* const chorus_b =
    "A-5:4 >C-6:4 B-5:2 A-5:2 G-5:4 | G-5:6 F-5:2 D-5:4 G-5:4 | >B-5:4 A-5:2 G-5:2 E-5:8~ | /A-5:12~_ r:4";
const char* const violin_chorus =
    "F-5:8~ C-5:8~ | B-4:8~ D-5:8~ | B-4:8~ E-5:8~ | C-5:12~_ r:4 |"
    "F-5:8~ A-5:8~ | D-5:8~ B-4:8~ | E-5:8~ G-5:8~ | E-5:12~_ r:4";
const char* const viola_chorus =
    "A-4:16~ | B-4:16~ | G-4:16~ | A-4:12~_ r:4 | C-5:16~ | D-5:16~ | B-4:16~ | C-5:12~_ r:4";

const char* const bells_a =
    "A-5:3 E-5:3 C-6:2 B-5:3 A-5:3 E-5:2 | F-5:3 A-5:3 C-6:4 A-5:6 | G-5:3 E-5:3 C-6:2 D-6:4 E-6:4 |"
    "D-6:6 B-5:2 G-5:8";
const char* const bells_b =
    "A-5:3 E-5:3 C-6:2 B-5:3 A-5:3 E-5:2 | F-5:3 A-5:3 C-6:4 E-6:6 | D-6:3 C-6:3 G-5:2 E-5:4 G-5:4 |"
    "B-5:8 D-6:4 r:4";
const char* const bells_break =
    "D-6:3 A-5:3 F-5:2 A-5:4 D-6:4 | C-6:3 A-5:3 E-5:2 A-5:4 C-6:4 | D-6:3 Bb5:3 F-5:2 Bb5:4 D-6:4 |"
    "B-5:3 G#5:3 E-5:2 G#5:4 r:4";
const char* const violin_break =
    "F-5:8~ E-5:4 D-5:4 | C-5:8~ E-5:8~ | D-5:8~ F-5:4 D-5:4 | G#4:4 B-4:4 E-5:8~ |"
    "A-5:8~ G-5:4 F-5:4 | E-5:12~ r:4 | F-5:4 D-5:4 F-5:4 Bb5:4 | G#5:12~_ r:4";

const char* const outro_lead = "E-5:6 D-5:2 C-5:4 D-5:2 E-5:2 | C-5:8~ A-4:4 r:4 | G-4:4 C-5:4 E-5:6 D-5:2 | D-5:12~_ r:4";
const char* const outro_bells = "A-5:3 E-5:3 C-6:2 B-5:3 A-5:3 E-5:2 | F-5:3 A-5:3 C-6:10 | r:16 | r:16";
const char* const ending_lead = "C-5:8~ A-4:8~ | B-4:8~ D-5:8~ | G#4:4 B-4:4 E-5:8~ | A-4:6 r:10";

// ------------------------------------------------------------------ sections

void intro() {
    song_effect(0, speed(6));  // back to speed 6 and 125 BPM when the song starts over
    song_effect(0, tempo(125));
    PadState strings{}, choir{};
    const int strings_volume[8] = {10, 18, 26, 32, 36, 36, 36, 36};
    for (int bar = 0; bar < 8; ++bar) {
        int row = bar_row(bar);
        const char* chord = verse_chords[bar % 4];
        write_strings(row, chord, strings, strings_volume[bar]);
        // Held strings swell: a volume-column slide up on the off-beats of the first bars.
        if (bar < 2)
            for (int r = 6; r < BAR_ROWS; r += 8)
                for (int t = TR_STRINGS_1; t <= TR_STRINGS_3; ++t)
                    if (score_note_free(row + r, t)) score_volume(row + r, t, vol_slide_up(1));
        if (bar >= 4) {
            write_choir(row, chord, choir, bar == 4 ? 8 : 34);
            if (bar == 4)
                for (int r = 2; r < 2 * BAR_ROWS; r += 4)
                    for (int t = TR_CHOIR_1; t <= TR_CHOIR_3; ++t)
                        if (score_effect_free(row + r, t)) score_effect(row + r, t, volume_slide_up(1));
        }
        if (bar >= 2) {
            const int arp_volume[8] = {0, 0, 12, 18, 24, 28, 30, 30};
            write_arp(row, chord_of(chord), 0, arp_volume[bar]);
        }
        if (bar >= 4) write_drums(row, DRUMS_INTRO_HATS, bar == 7 ? 4 : 0);
    }
    write_riser(bar_row(6), 31);
    write_fill(bar_row(7), FILL_SNARE);
    pads_release(bar_row(7) + 12, choir, TR_CHOIR_1);
    add_orders(8, 16);
}

void groove() {
    PadState strings{};
    write_crash(bar_row(8), 48);
    write_downlifter(bar_row(8), 16);
    for (int bar = 8; bar < 16; ++bar) {
        int row = bar_row(bar);
        int i = bar % 4;
        write_strings(row, verse_chords[i], strings, 32);
        write_bass(row, chord_of(verse_chords[i]), chord_of(verse_chords[(i + 1) % 4]), BASS_GROOVE, false);
        write_arp(row, chord_of(verse_chords[i]), 1, 0);
        int variation = (bar == 11) ? 1 : (bar == 15) ? 4 : 0;
        write_drums(row, DRUMS_GROOVE, variation);
    }
    write_fill(bar_row(15), FILL_TOMS);
    add_orders(8, 32);
}

// Verse 2 repeats verse 1 bar for bar until its last five bars.
void verse(int first_bar, bool second) {
    PadState strings{};
    song_effect(bar_row(first_bar), speed(6));  // the interlude's shuffle ends here
    write_crash(bar_row(first_bar), 44);
    for (int b = 0; b < 16; ++b) {
        int row = bar_row(first_bar + b);
        int i = b % 4;
        write_strings(row, verse_chords[i], strings, 30);
        write_bass(row, chord_of(verse_chords[i]), chord_of(verse_chords[(i + 1) % 4]), BASS_VERSE, false);
        int variation = (b == 7) ? 8 : (b == 15) ? 4 : (b % 4 == 3) ? 1 : 0;
        write_drums(row, DRUMS_VERSE, variation);
        if (b >= 8) write_pluck(row, chord_of(verse_chords[i]), 0);
        if (second && b >= 11) write_arp(row, chord_of(verse_chords[i]), 1, 0);
    }
    write_fill(bar_row(first_bar + 7), FILL_SHORT);
    write_fill(bar_row(first_bar + 15), FILL_TOMS);
    write_melody(bar_row(first_bar), lead, verse_a);
    write_melody(bar_row(first_bar + 8), lead, second ? verse_b2 : verse_b);
    if (second) write_melody(bar_row(first_bar + 8), violin, violin_verse2);
    add_orders(16, 16);
}

// Eight bars of chorus. `full` adds the sub bass, violins, low strings and the
// bouncing arpeggio; `opening` the crash and the falling noise.
void chorus(int first_bar, bool full, bool opening) {
    PadState strings{}, choir{};
    if (opening) {
        write_crash(bar_row(first_bar), 50);
        if (full) write_downlifter(bar_row(first_bar), 16);
    }
    for (int b = 0; b < 8; ++b) {
        int row = bar_row(first_bar + b);
        int i = b % 4;
        Chord chord = chord_of(chorus_chords[i]);
        write_strings(row, chorus_chords[i], strings, 30);
        write_choir(row, chorus_chords[i], choir, 28);
        // The last bar's bass stays put, so the block sounds the same wherever it is placed.
        write_bass(row, chord, chord_of(chorus_chords[(i + 1) % 4]), b == 7 ? BASS_GROOVE : BASS_CHORUS, full);
        write_drums(row, DRUMS_CHORUS, b == 7 ? 4 : 0);
        write_arp(row, chord, full ? 1 : 0, 22);
        if (full) write_low_strings(row, chord, 14, 24);
    }
    write_fill(bar_row(first_bar + 7), FILL_SNARE);
    pads_release(bar_row(first_bar + 7) + 12, choir, TR_CHOIR_1);
    write_melody(bar_row(first_bar), lead_singing, chorus_a);
    write_melody(bar_row(first_bar + 4), lead_singing, chorus_b);
    if (full) {
        write_melody(bar_row(first_bar), violin, violin_chorus);
        write_melody(bar_row(first_bar), viola, viola_chorus);
    }
}

// Bells over a shuffle: the speed alternates 7 and 5 ticks a row, which keeps
// the tempo and swings the sixteenths.
void interlude() {
    const int first_bar = 40;
    PadState strings{};
    write_crash(bar_row(first_bar), 40);
    for (int b = 0; b < 8; ++b) {
        int row = bar_row(first_bar + b);
        int i = b % 4;
        Chord chord = chord_of(verse_chords[i]);
        write_strings(row, verse_chords[i], strings, 22);
        write_bass(row, chord, chord_of(verse_chords[(i + 1) % 4]), BASS_GROOVE, false);
        write_drums(row, DRUMS_INTERLUDE, b == 7 ? 8 : (b % 2));
        write_pluck(row, chord, 1);
        for (int r = 0; r < BAR_ROWS; ++r) song_effect(row + r, speed(r % 2 ? 5 : 7));
    }
    write_fill(bar_row(first_bar + 7), FILL_SHORT);
    write_melody(bar_row(first_bar), bells, bells_a);
    write_melody(bar_row(first_bar + 4), bells, bells_b);
    add_orders(8, 32);
}

void four_break_bars(int first_bar, bool with_bells, bool last) {
    PadState strings{}, choir{};
    for (int b = 0; b < 4; ++b) {
        int row = bar_row(first_bar + b);
        Chord chord = chord_of(break_chords[b]);
        write_strings(row, break_chords[b], strings, 24);
        write_choir(row, break_chords[b], choir, 32);
        if (with_bells) {
            write_bass(row, chord, chord_of(break_chords[(b + 1) % 4]), BASS_BREAK, true);
            write_drums(row, DRUMS_BREAK_HATS, (b % 2) | (last && b == 3 ? 4 : 0));
            write_pluck(row, chord, 1);
        } else {
            write_bass(row, chord, chord, BASS_NONE, true);
        }
    }
    if (with_bells) write_melody(bar_row(first_bar), bells, bells_break);
    if (last) write_fill(bar_row(first_bar + 3), FILL_SNARE);
}

void break_section() {
    const int first_bar = 80;
    song_effect(bar_row(first_bar), tempo(110));
    // A low tom bending down marks the drop into the break.
    score_note(bar_row(first_bar), TR_TOMS, note_of("E-3"), INS_TOM, vol_set_volume(60));
    score_effect(bar_row(first_bar), TR_TOMS, porta_down(3));
    write_downlifter(bar_row(first_bar), 16);
    four_break_bars(first_bar, false, false);
    four_break_bars(first_bar + 4, false, false);
    write_melody(bar_row(first_bar), violin, violin_break);
    for (int b = 4; b < 8; ++b) write_pluck(bar_row(first_bar + b), chord_of(break_chords[b % 4]), 0);
    four_break_bars(first_bar + 8, true, false);
    four_break_bars(first_bar + 12, true, true);
    add_orders(16, 32);
}

// Back to tempo; a bar whose first beat loops four times; a roll at double
// speed; one beat of silence; then the break to the next pattern.
void build() {
    const int first_bar = 96;
    const int loop_bar = 98, roll_bar = 99;
    song_effect(bar_row(first_bar), tempo(125));
    PadState strings{}, choir{};
    const char* chords[3] = {"F", "G", "E"};
    for (int b = 0; b < 2; ++b) {
        int row = bar_row(first_bar + b);
        write_strings(row, chords[b], strings, 34);
        write_choir(row, chords[b], choir, 30);
        write_bass(row, chord_of(chords[b]), chord_of(chords[b + 1]), BASS_CHORUS, false);
        for (int r = 0; r < BAR_ROWS; r += 4) score_note(row + r, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(60));
        for (int r = 0; r < BAR_ROWS; r += (b == 0 ? 4 : 2))
            score_note(row + r + (b == 0 ? 2 : 0), TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(26 + 2 * r + 10 * b));
        write_arp(row, chord_of(chords[b]), 0, 20 + 6 * b);
    }
    write_riser(bar_row(first_bar), 3 * BAR_ROWS + 8);

    // The looped beat: rows 0-3 play four times.
    int row = bar_row(loop_bar);
    score_effect(row, TR_CRASH, pattern_loop_start());
    score_effect(row + 3, TR_CRASH, pattern_loop(3));
    score_note(row, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(62));
    score_note(row, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(44));
    score_note(row + 2, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(36));
    score_note(row + 1, TR_HATS, DRUM_NOTE, INS_CLOSED_HAT, vol_set_volume(24));
    score_note(row + 3, TR_HATS, DRUM_NOTE, INS_CLOSED_HAT, vol_set_volume(28));
    // Then three beats of sixteenths, louder and louder, over the dominant.
    write_strings(row + 4, "E", strings, 40);
    write_choir(row + 4, "E", choir, 36);
    score_note(row + 4, TR_BASS, note_of("E-2"), INS_BASS, vol_set_volume(52));
    for (int r = 4; r < BAR_ROWS; ++r) {
        score_note(row + r, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(30 + 2 * r));
        if (r % 4 == 0) score_note(row + r, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(62));
    }
    score_note(row + 12, TR_TOMS, note_of("A-4"), INS_TOM, vol_set_volume(40));
    score_effect(row + 12, TR_TOMS, porta_down(16));

    // Half a bar of thirty-second notes at speed 3, then the held silence.
    row = bar_row(roll_bar);
    song_effect(row, speed(3));
    for (int r = 0; r < 8; ++r) score_note(row + r, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(50 + 2 * r));
    int stop = row + 8;
    score_effect(stop, TR_SUB, speed(6));                // speed first ...
    score_effect(stop, TR_CRASH, pattern_delay(3));      // ... so the delay counts rows of 6 ticks
    score_effect(stop, TR_LOW_STRINGS, pattern_break(0)); // and on into the chorus
    pads_release(stop, strings, TR_STRINGS_1);
    pads_release(stop, choir, TR_CHOIR_1);
    score_key_off(stop, TR_BASS);
    add_orders(4, 16);
}

void outro() {
    const int first_bar = 116;
    PadState strings{}, choir{};
    write_crash(bar_row(first_bar), 40);
    for (int b = 0; b < 8; ++b) {
        int row = bar_row(first_bar + b);
        int i = b % 4;
        Chord chord = chord_of(verse_chords[i]);
        write_strings(row, verse_chords[i], strings, 30);
        if (b < 4) {
            write_drums(row, DRUMS_HALF, b == 3 ? 1 : 0);
            write_bass(row, chord, chord, BASS_VERSE, false);
        } else {
            write_choir(row, verse_chords[i], choir, 30);
            write_bass(row, chord, chord, BASS_HOLD, false);
            write_pluck(row, chord, 0);
            if (b == 4) write_drums(row, DRUMS_BREAK_HATS, 0);
        }
    }
    // The choir thins away over the last two bars.
    for (int r = bar_row(first_bar + 6) + 1; r < bar_row(first_bar + 8); r += 2)
        for (int t = TR_CHOIR_1; t <= TR_CHOIR_3; ++t)
            if (score_effect_free(r, t)) score_effect(r, t, volume_slide_down(1));
    write_melody(bar_row(first_bar), lead, outro_lead);
    write_melody(bar_row(first_bar + 4), bells, outro_bells);
    add_orders(8, 32);
}

void ending() {
    const int first_bar = 124;
    PadState strings{}, choir{};
    const char* chords[4] = {"F", "G", "E", "Am"};
    // Ritardando: the tempo drops beat by beat.
    const int beat_tempo[4][4] = {{122, 122, 120, 120}, {116, 112, 108, 104}, {100, 96, 92, 88}, {84, 84, 84, 84}};
    for (int b = 0; b < 4; ++b) {
        int row = bar_row(first_bar + b);
        Chord chord = chord_of(chords[b]);
        for (int beat = 0; beat < 4; ++beat)
            if (b < 3 || beat == 0) song_effect(row + beat * BEAT_ROWS, tempo(beat_tempo[b][beat]));
        write_strings(row, chords[b], strings, 34);
        write_choir(row, chords[b], choir, 30);
        write_bass(row, chord, chord, BASS_HOLD, true);
        score_note(row, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(b == 3 ? 64 : 48));
        if (b < 2) score_note(row + 8, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(40));
    }
    write_fill(bar_row(first_bar + 2), FILL_SNARE);
    // A fermata on the dominant: the last row of bar 3 lasts twice as long.
    song_effect(bar_row(first_bar + 2) + 15, pattern_delay(1));
    write_melody(bar_row(first_bar), lead, ending_lead);

    // The final chord: everything on A, released after six rows.
    int row = bar_row(first_bar + 3);
    write_crash(row, 52);
    write_low_strings(row, chord_of("Am"), 6, 36);
    score_note(row, TR_VIOLIN, note_of("E-5"), INS_VIOLIN, vol_set_volume(40));
    score_note(row, TR_VIOLIN_2, note_of("C-5"), INS_VIOLIN, vol_set_volume(36));
    score_note(row, TR_BELL, note_of("A-5"), INS_BELL, vol_set_volume(40));
    int release = row + 6;
    pads_release(release, strings, TR_STRINGS_1);
    pads_release(release, choir, TR_CHOIR_1);
    score_key_off(release, TR_BASS);
    score_key_off(release, TR_SUB);
    score_key_off(release, TR_VIOLIN);
    score_key_off(release, TR_VIOLIN_2);
    for (int r = row + 4; r < row + BAR_ROWS; ++r)
        score_effect(r, TR_CRASH, r == row + 4 ? volume_slide_down(2) : volume_slide_continue());
    add_orders(4, 16);
}

}  // namespace

void arrange_song() {
    score_reset();
    intro();            // bars 0-7
    groove();           // 8-15
    verse(16, false);   // 16-31
    chorus(32, false, true);  // 32-39
    add_orders(8, 16);
    interlude();        // 40-47
    verse(48, true);    // 48-63
    chorus(64, false, true);  // 64-71
    chorus(72, true, false);  // 72-79
    add_orders(16, 16);
    break_section();    // 80-95
    build();            // 96-99
    chorus(100, true, true);   // 100-107
    chorus(108, true, false);  // 108-115
    add_orders(16, 16);
    outro();            // 116-123
    ending();           // 124-127
    score_extend(bar_row(128));
}
