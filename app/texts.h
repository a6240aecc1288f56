// The console's title and banner. The banner is code page 437 bytes, its frame
// drawn with the box-drawing bytes from 0x80 up; it is written as raw bytes and
// the console's code page is left alone.
#pragma once

#include <array>
#include <cstddef>

inline constexpr char console_title[] = "\" Quillamoro \" by Norvek [press ESC to exit]";
static_assert(sizeof(console_title) - 1 == 44, "the title is 44 characters");

// Code page 437 box-drawing bytes of the frame.
inline constexpr char BOX_DOUBLE_DOWN_RIGHT = '\xC9';       // ╔
inline constexpr char BOX_DOUBLE_HORIZONTAL = '\xCD';       // ═
inline constexpr char BOX_DOUBLE_DOWN_LEFT = '\xBB';        // ╗
inline constexpr char BOX_DOUBLE_VERTICAL = '\xBA';         // ║
inline constexpr char BOX_SINGLE_HORIZONTAL = '\xC4';       // ─
inline constexpr char BOX_DOUBLE_VERTICAL_RIGHT = '\xCC';   // ╠
inline constexpr char BOX_DOUBLE_VERTICAL_LEFT = '\xB9';    // ╣
inline constexpr char BOX_DOUBLE_UP_RIGHT = '\xC8';         // ╚
inline constexpr char BOX_DOUBLE_UP_LEFT = '\xBC';          // ╝

inline constexpr std::size_t banner_line_count = 11;
inline constexpr std::size_t banner_line_bytes = 36;      // 35 columns and a line feed (no carriage return)
inline constexpr std::size_t banner_content_columns = 33;  // columns 2 to 34
inline constexpr std::size_t console_banner_size = banner_line_count * banner_line_bytes;
static_assert(console_banner_size == 396);

// The web addresses of lines 7 and 8, from column 11. Reserved example
// domains: they name nobody's site.
inline constexpr char banner_web_address_1[] = "www.quillamoro.example";
inline constexpr char banner_web_address_2[] = "norvek.example.org";
inline constexpr std::size_t banner_web_address_columns = 24;
static_assert(sizeof(banner_web_address_1) - 1 <= banner_web_address_columns);
static_assert(sizeof(banner_web_address_2) - 1 <= banner_web_address_columns);

struct BannerLine {
    char left;              // column 1
    const char* text;       // from column 2
    const char* more_text;  // straight after text
    char fill;              // after the texts, up to column 34
    char right;             // column 35
};

inline constexpr BannerLine banner_lines[banner_line_count] = {
    {BOX_DOUBLE_DOWN_RIGHT, "", "", BOX_DOUBLE_HORIZONTAL, BOX_DOUBLE_DOWN_LEFT},
    {BOX_DOUBLE_VERTICAL, "           \"QUILLAMORO\"", "", ' ', BOX_DOUBLE_VERTICAL},
    // The single line ends at the double verticals, without joining pieces.
    {BOX_DOUBLE_VERTICAL, "", "", BOX_SINGLE_HORIZONTAL, BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL, " Music : Norvek", "", ' ', BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL, " Code  : Brenwix/Ulmetra", "", ' ', BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL_RIGHT, "", "", BOX_DOUBLE_HORIZONTAL, BOX_DOUBLE_VERTICAL_LEFT},
    {BOX_DOUBLE_VERTICAL, " Visit : ", banner_web_address_1, ' ', BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL, "       : ", banner_web_address_2, ' ', BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL, "", "", BOX_SINGLE_HORIZONTAL, BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_VERTICAL, "  Greetings to all our Friends!", "", ' ', BOX_DOUBLE_VERTICAL},
    {BOX_DOUBLE_UP_RIGHT, "", "", BOX_DOUBLE_HORIZONTAL, BOX_DOUBLE_UP_LEFT},
};

constexpr std::size_t text_length(const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

constexpr bool banner_lines_fit() {
    for (const BannerLine& line : banner_lines) {
        if (text_length(line.text) + text_length(line.more_text) > banner_content_columns) return false;
    }
    return true;
}
static_assert(banner_lines_fit(), "every banner line is 35 columns wide");
// The addresses start in column 11: column 1 is the frame, then 9 columns of text.
static_assert(text_length(banner_lines[6].text) == 9 && text_length(banner_lines[7].text) == 9);

constexpr std::array<char, console_banner_size> banner_build() {
    std::array<char, console_banner_size> bytes{};
    std::size_t at = 0;
    for (const BannerLine& line : banner_lines) {
        bytes[at++] = line.left;
        std::size_t column = 0;
        for (const char* text : {line.text, line.more_text}) {
            for (const char* c = text; *c; ++c, ++column) bytes[at++] = *c;
        }
        for (; column < banner_content_columns; ++column) bytes[at++] = line.fill;
        bytes[at++] = line.right;
        bytes[at++] = '\n';
    }
    return bytes;
}

inline constexpr std::array<char, console_banner_size> console_banner = banner_build();
