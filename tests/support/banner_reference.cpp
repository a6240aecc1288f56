/*
 * Builds the expected console title and banner by hand, to compare with what the program prints.
 * banner() draws eleven lines, each with 33 content columns between frame pieces. It takes the
 * pieces from one of two Glyphs sets, so the same layout comes out as single bytes for code page
 * 437 or as UTF-8. with_carriage_returns then adds a carriage return before each line feed.
 */
#include "tests/support/banner_reference.h"

#include <cstddef>

const char* const reference_web_address_1 = "www.quillamoro.example";
const char* const reference_web_address_2 = "norvek.example.org";

namespace {
// One banner line in a character set: the frame pieces and the 33 content
// columns, the content given as text and padding.
struct Glyphs {
    std::string double_down_right, double_horizontal, double_down_left, double_vertical, single_horizontal,
        double_vertical_right, double_vertical_left, double_up_right, double_up_left;
};

const Glyphs cp437_glyphs = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC4", "\xCC", "\xB9", "\xC8", "\xBC"};
const Glyphs utf8_glyphs = {"╔", "═", "╗", "║", "─", "╠", "╣", "╚", "╝"};

std::string repeat(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

std::string spaces(std::size_t count) { return std::string(count, ' '); }

std::string banner(const Glyphs& g) {
    const std::string v = g.double_vertical;
    const std::string address_1 = reference_web_address_1;
    const std::string address_2 = reference_web_address_2;
    std::string text;
    // Each line is a frame piece, 33 columns, a frame piece and a line feed, so code page 437
    // gives 11 × 36 = 396 bytes.
    text += g.double_down_right + repeat(g.double_horizontal, 33) + g.double_down_left + "\n";
    // This line is 11 + 12 + 10 = 33 columns, since the quoted name takes 12 characters.
    text += v + spaces(11) + "\"QUILLAMORO\"" + spaces(10) + v + "\n";
    text += v + repeat(g.single_horizontal, 33) + v + "\n";
    text += v + spaces(1) + "Music : Norvek" + spaces(18) + v + "\n";
    text += v + spaces(1) + "Code  : Brenwix/Ulmetra" + spaces(9) + v + "\n";
    text += g.double_vertical_right + repeat(g.double_horizontal, 33) + g.double_vertical_left + "\n";
    // Addresses from column 11, spaces up to column 34.
    text += v + spaces(1) + "Visit :" + spaces(1) + address_1 + spaces(24 - address_1.size()) + v + "\n";
    text += v + spaces(7) + ":" + spaces(1) + address_2 + spaces(24 - address_2.size()) + v + "\n";
    text += v + repeat(g.single_horizontal, 33) + v + "\n";
    text += v + spaces(2) + "Greetings to all our Friends!" + spaces(2) + v + "\n";
    text += g.double_up_right + repeat(g.double_horizontal, 33) + g.double_up_left + "\n";
    return text;
}
}  // namespace

// The title is 1 + 12 + 1 + 30 = 44 characters.
std::string reference_title() { return std::string("\"") + " Quillamoro " + "\"" + " by Norvek [press ESC to exit]"; }

std::string reference_banner_cp437() { return banner(cp437_glyphs); }

std::string reference_banner_utf8() { return banner(utf8_glyphs); }

// A line feed that already follows a carriage return still gets another one.
std::string with_carriage_returns(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}
