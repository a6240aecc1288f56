// Note names and chords.
#include <cstring>

#include "tools/composer/composer.h"

namespace {

// Maps A..G through a table ordered from A, so 'C' (index 2) gives 0 and 'A' gives 9; lowercase or
// other letters stop the composer.
int pitch_class_of(char letter) {
    static const int classes[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (letter < 'A' || letter > 'G') composer_fail(std::string("bad note letter ") + letter);
    return classes[letter - 'A'];
}

}  // namespace

// "A-4", "C#5", "Bb3": letter, then '-', '#' or 'b', then the octave.
int note_of(const char* name) {
    // The note number is 1 + 12 * octave + pitch class, so "A-4" gives 1 + 48 + 9 = 58 and "Cb4"
    // gives 48, the same as B-3; results outside 1..96 stop the composer.
    if (std::strlen(name) != 3) composer_fail(std::string("bad note name ") + name);
    int pc = pitch_class_of(name[0]);
    if (name[1] == '#') pc += 1;
    if (name[1] == 'b') pc -= 1;
    int octave = name[2] - '0';
    int note = 1 + 12 * octave + pc;
    if (note < 1 || note > 96) composer_fail(std::string("note out of range ") + name);
    return note;
}

// A flat adds 11 modulo 12 to stay non-negative ("Bb": 11 + 11 = 22, which is 10); 'm' right after
// the root or accidental makes the chord minor.
Chord chord_of(const char* name) {
    Chord chord{};
    chord.root = pitch_class_of(name[0]);
    std::size_t at = 1;
    if (name[at] == 'b') {
        chord.root = (chord.root + 11) % 12;
        ++at;
    } else if (name[at] == '#') {
        chord.root = (chord.root + 1) % 12;
        ++at;
    }
    chord.minor = name[at] == 'm';
    chord.third = chord.minor ? 3 : 4;
    chord.fifth = 7;
    return chord;
}

// Steps up from `lowest` until the note's pitch class matches, so the result lies in
// lowest..lowest + 11; pitch class 4 from 40 gives 41 (E-3).
int note_in_range(int pitch_class, int lowest) {
    int note = lowest;
    while ((note - 1) % 12 != ((pitch_class % 12) + 12) % 12) ++note;
    return note;
}
