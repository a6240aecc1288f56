// The composer of the embedded song: synthesis of every sample, the score as
// one long run of rows, and the arrangement that fills it. Everything is
// deterministic: integer work, basic floating-point arithmetic and a
// fixed-seed generator of our own, so every run writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/composer/song_shape.h"
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

// ---------------------------------------------------------------- synthesis

// xorshift32 with a fixed seed per use.
struct Noise {
    std::uint32_t state;
};
Noise noise_seeded(std::uint32_t seed);
double noise_next(Noise& noise);  // -1 .. 1

double synth_sin(double x);  // polynomial sine, same result on every machine
double synth_cos(double x);
constexpr double SYNTH_PI = 3.14159265358979323846;

// One-pole filters, coefficient from a corner frequency.
struct OnePole {
    double coefficient;
    double state;
};
OnePole one_pole(double corner_hz, double sample_rate);
double lowpass_step(OnePole& filter, double input);
double highpass_step(OnePole& filter, double input);

// Scales to `peak` of full scale and rounds to 8-bit (-128..127) or 16-bit values.
std::vector<std::int16_t> quantise_8bit(const std::vector<double>& wave, double peak);
std::vector<std::int16_t> quantise_16bit(const std::vector<double>& wave, double peak);

// One period of `length` values from harmonic amplitudes (index 1 = fundamental),
// sine phase.
std::vector<double> additive_cycle(int length, const std::vector<double>& amplitudes);
// Half a period of an even waveform (a cosine series) of period 2 * half_length:
// played with a ping-pong loop it gives the whole period. Signs chosen for a low peak.
std::vector<double> cosine_half_cycle(int half_length, const std::vector<double>& amplitudes);

// The 19 instruments, in file order.
std::vector<XmInstrument> make_instruments();

// Instrument numbers as the patterns use them (1-based).
enum InstrumentNumber : std::uint8_t {
    INS_KICK = 1,
    INS_SNARE,
    INS_CLOSED_HAT,
    INS_OPEN_HAT,
    INS_CRASH,
    INS_TOM,
    INS_BASS,
    INS_STRINGS,
    INS_CHOIR,
    INS_LEAD,
    INS_ARP,
    INS_BELL,
    INS_PLUCK,
    INS_RISER,
    INS_SUB,
    INS_CLAP,
    INS_VIOLIN,
    INS_ARP_LEFT,   // the arpeggio voice panned left and right
    INS_ARP_RIGHT,
    INSTRUMENT_TOTAL = INS_ARP_RIGHT
};
static_assert(INSTRUMENT_TOTAL == SONG_INSTRUMENT_COUNT);

// ---------------------------------------------------------------- the score

constexpr int TRACKS = SONG_TRACK_COUNT;
constexpr int BAR_ROWS = 16;   // 4/4, four rows to the beat
constexpr int BEAT_ROWS = 4;
constexpr int DRUM_NOTE = 49;  // C-4: drums play at the rate they were made at

// Track assignment.
enum Track : int {
    TR_KICK = 0,
    TR_SNARE,
    TR_HATS,
    TR_CLAP,
    TR_BASS,
    TR_SUB,
    TR_STRINGS_1,
    TR_STRINGS_2,
    TR_STRINGS_3,
    TR_CHOIR_1,
    TR_CHOIR_2,
    TR_CHOIR_3,
    TR_LEAD,
    TR_LEAD_ECHO,
    TR_ARP,
    TR_BELL,
    TR_BELL_ECHO,
    TR_PLUCK,
    TR_TOMS,
    TR_CRASH,
    TR_RISER,
    TR_VIOLIN,
    TR_VIOLIN_2,
    TR_LOW_STRINGS,
};

// The whole song as stored rows one after the other; orders cut it into patterns.
struct Score {
    std::vector<XmCell> cells;  // rows * TRACKS
    int rows;
    std::vector<int> order_rows;  // rows of each order position, in order
};
extern Score score;

void score_reset();
// Makes the score at least `rows` long.
void score_extend(int rows);
// Writing a field that is already set is a composing mistake: the composer stops.
void score_note(int row, int track, int note, int instrument, int volume = 0);
void score_key_off(int row, int track);
// `volume` is the volume-column byte (vol_set_volume, vol_slide_up ...).
void score_volume(int row, int track, int volume);
void score_effect(int row, int track, XmEffect effect);
bool score_effect_free(int row, int track);
bool score_note_free(int row, int track);
// Puts a song-wide effect (Fxx, EEx, Dxy, E6x) on the first track of `tracks` whose
// effect column is free on that row.
void score_global_effect(int row, XmEffect effect, const std::vector<int>& tracks);
// Cuts the score into patterns by `order_rows`, reusing identical patterns.
void score_to_song(XmSong& song);

[[noreturn]] void composer_fail(const std::string& message);

// ---------------------------------------------------------------- harmony

// Notes as the file stores them: 1 = C-0, 49 = C-4.
int note_of(const char* name);  // "A-4", "C#5", "Bb3"
// Pitch classes 0..11 from C.
struct Chord {
    int root;       // pitch class
    bool minor;
    int third;      // semitones above root of the third
    int fifth;
};
Chord chord_of(const char* name);  // "Am", "F", "E", "Bb", "Dm", "Em", "G", "C"
// Note of pitch class `pc` in the octave range starting at `lowest` (inclusive, 12 notes).
int note_in_range(int pitch_class, int lowest);

// ---------------------------------------------------------------- parts

enum DrumStyle { DRUMS_NONE, DRUMS_INTRO_HATS, DRUMS_GROOVE, DRUMS_VERSE, DRUMS_CHORUS, DRUMS_INTERLUDE,
                 DRUMS_BREAK_HATS, DRUMS_HALF };
enum FillStyle { FILL_NONE, FILL_TOMS, FILL_SNARE, FILL_SHORT };
enum BassStyle { BASS_NONE, BASS_GROOVE, BASS_VERSE, BASS_CHORUS, BASS_BREAK, BASS_HOLD };

void write_drums(int bar_row, DrumStyle style, int variation);
void write_fill(int bar_row, FillStyle style);
void write_crash(int row, int volume);
void write_bass(int bar_row, const Chord& chord, const Chord& next_chord, BassStyle style, bool sub);

// Pads: voices keep sounding when the next chord keeps their note.
struct PadState {
    int notes[3];
    bool sounding;
};
void write_strings(int row, const char* chord_name, PadState& state, int volume);
void write_choir(int row, const char* chord_name, PadState& state, int volume);
void pads_release(int row, PadState& state, int first_track);
void write_arp(int bar_row, const Chord& chord, int pattern, int volume);
void write_pluck(int bar_row, const Chord& chord, int pattern);
void write_low_strings(int bar_row, const Chord& chord, int length_rows, int volume);

// Melodies in a small text form, see melody.cpp.
struct MelodyVoice {
    int track;
    int instrument;
    int echo_track = -1;         // -1: none
    int echo_delay = 0;          // rows
    int echo_volume = 0;         // 0..64
    int echo_pan = 0;            // 0 full left .. 255 full right
    bool column_vibrato = false; // long notes vibrate from the volume column instead of 4xy
};
// Returns the rows the melody covers.
int write_melody(int start_row, const MelodyVoice& voice, const char* text);

void write_riser(int start_row, int rows);
void write_downlifter(int start_row, int rows);

// The form: fills the score and the order list.
void arrange_song();
