// The line under the banner while the song plays, shown only when standard
// output is a terminal (a console): the order position heard out of the song
// length, that position's pattern, and the elapsed and total time, e.g.
//
//     Order 012/108  Pattern 005  00:42 / 03:15
//
// It is rewritten in place (carriage return, the new text, spaces over what
// is left of the old) from the main loop's passes, at most every tenth pass,
// so at most ten times a second; the position and the time are those of the
// block the device is playing (player_heard): the time stands still while
// paused, and a song of a list shows its number in the list too. Without a sound device it says so instead of showing a
// clock that would not move. On a console narrower than the line, a shorter
// form is shown (fields left out), so that the line never wraps.
//
// Songs from files may have a meters line above it (app/meter_line.h): then
// each update rewrites both lines, going back up to the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/meter_line.h"
#include "platform/platform.h"

struct Module;
struct Player;

inline constexpr std::int32_t status_passes_per_update = 10;
inline constexpr std::size_t status_text_size = 96;
inline constexpr std::size_t status_clock_size = 24;  // the longest 64-bit "m:ss" and its end

struct StatusLine {
    bool shown;                  // standard output is a console
    bool silent;                 // no sound device: nothing plays
    HANDLE output;
    std::int32_t passes;         // main-loop passes so far
    const Module* module;        // the song heard
    std::int32_t song_length;
    std::int64_t total_frames;   // the song's length; -1 when not known
    std::int32_t song_number;    // of a list, from 1; 0: no list, no song field
    std::int32_t song_count;
    char text[status_text_size]; // what the line shows now
    std::size_t length;
    // The meters line above it; without glyphs there is none (the program's own song).
    const MeterGlyphs* meter_glyphs;
    bool meters_above;           // the line above the status line is ours, the meters' (maybe blank)
    char meter_text[meter_text_size];
    std::size_t meter_bytes;
    std::size_t meter_columns;
};

// "mm:ss" (minutes from two digits up), or "--:--" for a negative count.
// Returns the characters written; `out` holds status_clock_size bytes.
std::size_t status_clock_text(char* out, std::int64_t frames);
// The line's text for these values; returns its length.
std::size_t status_line_format(char* out, std::size_t size, std::int32_t order, std::int32_t song_length,
                               std::int32_t pattern, std::int64_t elapsed_frames, std::int64_t total_frames);

// What the line shows while a song plays.
struct StatusValues {
    std::int32_t order;
    std::int32_t song_length;
    std::int32_t pattern;
    std::int64_t elapsed_frames;
    std::int64_t total_frames;
    std::int32_t song_number = 0;  // of a list, from 1; 0: not a list, no song field
    std::int32_t song_count = 0;
    bool paused = false;           // the line ends in "Paused"
};
// The longest form of the line that fits `columns` (without its last column,
// where a console would wrap at once); any form when columns is 0 or less
// (not known). `values` null: the line for no sound device. Returns its
// length, 0 when no form fits.
std::size_t status_line_fit(char* out, std::size_t size, const StatusValues* values, std::int32_t columns);
// The console's width in columns; 0 when it does not tell.
std::int32_t console_columns(HANDLE output);

// `sound`: playback started; without it the line says that nothing plays.
void status_line_start(StatusLine& line, HANDLE output, const Module* module, std::int64_t total_frames,
                       bool sound = true);
// From the next update on, a meters line above the status line: the levels
// of the block heard (player_track_levels, so the player needs levels_on)
// and its muted tracks, in block glyphs when `utf8` (console_speaks_utf8),
// else ASCII. After status_line_start, which turns it off.
void status_line_show_meters(StatusLine& line, bool utf8);
// One main-loop pass: looks at the position on every tenth pass and
// rewrites the line when its text changed.
void status_line_pass(StatusLine& line, Player* player);
// The next song of a list is heard: the line shows it from the next update,
// `number` of `count`.
void status_line_song(StatusLine& line, const Module* module, std::int64_t total_frames, std::int32_t number,
                      std::int32_t count);
// Writes `text` (whole lines) above the line: the line (and the meters line)
// is wiped, the text written where it began, and the lines drawn again at the
// next update.
void status_line_print_above(StatusLine& line, const std::string& text);
// Ends the line with a line feed, once, if it was shown; a meters line stays
// above it as last drawn.
void status_line_close(StatusLine& line);
