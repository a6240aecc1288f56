// Sustained harmony (strings and choir), chip arpeggios, plucked chords and
// the low strings.
#include <cstring>

#include "tools/composer/composer.h"

namespace {

struct Voicing {
    const char* chord;
    const char* strings[3];
    const char* choir[3];
};

// Close voicings that move as little as possible from chord to chord.
const Voicing voicings[] = {
    {"Am", {"A-3", "C-4", "E-4"}, {"E-4", "A-4", "C-5"}},
    {"F", {"A-3", "C-4", "F-4"}, {"F-4", "A-4", "C-5"}},
    {"C", {"G-3", "C-4", "E-4"}, {"E-4", "G-4", "C-5"}},
    {"G", {"G-3", "B-3", "D-4"}, {"D-4", "G-4", "B-4"}},
    {"Em", {"G-3", "B-3", "E-4"}, {"E-4", "G-4", "B-4"}},
    {"Dm", {"A-3", "D-4", "F-4"}, {"D-4", "F-4", "A-4"}},
    {"Bb", {"Bb3", "D-4", "F-4"}, {"D-4", "F-4", "Bb4"}},
    {"E", {"G#3", "B-3", "E-4"}, {"E-4", "G#4", "B-4"}},
};

const Voicing& voicing_of(const char* chord) {
    for (const Voicing& v : voicings)
        if (std::strcmp(v.chord, chord) == 0) return v;
    composer_fail(std::string("no voicing for ") + chord);
}

// Stereo spread of the three voices (0 full left): strings low left, middle
// centre, high right; the choir the other way round.
const int strings_pan[3] = {0x4F, 0x7F, 0xAF};
const int choir_pan[3] = {0xBF, 0x4F, 0x7F};

}  // namespace

void write_strings(int bar_row, const char* chord_name, PadState& state, int volume) {
    const Voicing& v = voicing_of(chord_name);
    for (int i = 0; i < 3; ++i) {
        int note = note_of(v.strings[i]);
        if (state.sounding && state.notes[i] == note) continue;  // common tone: let it ring
        int track = TR_STRINGS_1 + i;
        score_note(bar_row, track, note, INS_STRINGS, vol_set_volume(volume));
        score_effect(bar_row, track, set_panning(strings_pan[i]));
        state.notes[i] = note;
    }
    state.sounding = true;
}

void write_choir(int bar_row, const char* chord_name, PadState& state, int volume) {
    const Voicing& v = voicing_of(chord_name);
    for (int i = 0; i < 3; ++i) {
        int note = note_of(v.choir[i]);
        if (state.sounding && state.notes[i] == note) continue;
        int track = TR_CHOIR_1 + i;
        score_note(bar_row, track, note, INS_CHOIR, vol_set_volume(volume));
        score_effect(bar_row, track, set_panning(choir_pan[i]));
        state.notes[i] = note;
    }
    state.sounding = true;
}

// Strings let go with a key-off note, the choir with Kxx.
void pads_release(int row, PadState& state, int first_track) {
    for (int i = 0; i < 3; ++i) {
        if (first_track == TR_STRINGS_1) score_key_off(row, first_track + i);
        else score_effect(row, first_track + i, key_off_effect(0));
    }
    state.sounding = false;
}

// pattern 0: eighths with a set volume; pattern 1: a syncopated figure
// bouncing between the speakers.
void write_arp(int bar_row, const Chord& chord, int pattern, int volume) {
    int note = note_in_range(chord.root, note_of("F-4"));
    const XmEffect shape = arpeggio(chord.third, chord.fifth);
    if (pattern == 0) {
        for (int row = 0; row < BAR_ROWS; row += 2) {
            score_note(bar_row + row, TR_ARP, note + ((row % 8 == 6) ? 12 : 0), INS_ARP, vol_set_volume(volume));
            score_effect(bar_row + row, TR_ARP, shape);
        }
    } else {
        static const int rows[] = {0, 3, 6, 8, 11, 14};
        for (int i = 0; i < 6; ++i) {
            int row = rows[i];
            // The effect column holds the arpeggio, so the instrument carries the pan.
            score_note(bar_row + row, TR_ARP, note + (i == 2 || i == 5 ? 12 : 0), i % 2 ? INS_ARP_RIGHT : INS_ARP_LEFT);
            score_effect(bar_row + row, TR_ARP, shape);
        }
    }
}

// Broken chord tones on the off-beats; the shorter ones are cut.
void write_pluck(int bar_row, const Chord& chord, int pattern) {
    int root = note_in_range(chord.root, note_of("G-3"));
    int tones[4] = {root, root + chord.third, root + chord.fifth, root + 12};
    static const int rows_a[] = {2, 5, 8, 11, 14};
    static const int rows_b[] = {0, 3, 6, 10, 12, 14};
    const int* rows = pattern == 0 ? rows_a : rows_b;
    int count = pattern == 0 ? 5 : 6;
    for (int i = 0; i < count; ++i) {
        int note = tones[(i * 3 + pattern) % 4];  // root, octave, fifth, third, ...
        score_note(bar_row + rows[i], TR_PLUCK, note, INS_PLUCK, vol_set_volume(i % 2 ? 30 : 40));
        if (i % 2) score_effect(bar_row + rows[i], TR_PLUCK, note_cut(3));  // staccato
    }
}

void write_low_strings(int bar_row, const Chord& chord, int length_rows, int volume) {
    int note = note_in_range(chord.root, note_of("E-2"));
    score_note(bar_row, TR_LOW_STRINGS, note, INS_STRINGS, vol_set_volume(volume));
    if (length_rows > 0) score_key_off(bar_row + length_rows, TR_LOW_STRINGS);
}
