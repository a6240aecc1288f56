// What the program writes after its banner on a terminal: the status line,
// each version of it starting with a carriage return and padded with spaces
// over the longer text before it, and one line feed when it is closed. For
// songs from files a meters line may stand above it: each update then
// writes the meters line and a line feed before the status line, going back
// up a line (ESC [ A) first once the meters line is there.
#pragma once

#include <string>
#include <vector>

struct StatusLines {
    bool well_formed;                // nothing but status lines and the closing line feed
    std::vector<std::string> texts;  // each version shown, padding removed
    bool closed;                     // ends with the line feed (or CR LF, as a terminal sends it)
    std::string problem;             // the first piece that is not a status line
    bool title_given_back;           // the very end gives the terminal its own title back
    std::vector<std::string> meters; // each meters line shown, padding removed (blank when it did not fit)
};

// What the program writes around its title on a terminal that keeps a
// stack of titles (xterm's): the terminal's own title pushed before, popped
// at the very end.
inline constexpr char title_push[] = "\x1B[22;0t";
inline constexpr char title_pop[] = "\x1B[23;0t";
// The line shown instead of the position and time when there is no sound
// device.
inline constexpr char no_sound_status[] = "No sound device: nothing will be heard";

StatusLines parse_status_lines(const std::string& after_banner);

// The parts of one status text, e.g. "Order 012/108  Pattern 005  00:42 / 03:15".
struct StatusFields {
    int order;
    int song_length;
    int pattern;
    std::string elapsed;
    std::string total;
};
StatusFields status_fields(const std::string& text);
