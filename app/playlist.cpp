/*
 * Splits a playlist's whole text into kept paths and warnings. A leading byte-order mark is
 * skipped, and the text is cut at line feeds. Each line loses a trailing carriage return and is
 * dropped if blank or a comment. Otherwise it is checked for NUL bytes and then for UTF-8 before
 * it is kept.
 */
#include "app/playlist.h"

#include <cstdint>

namespace {
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// Well-formed UTF-8 as Unicode has it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t lowest = 0, value = 0;
        // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they fail here. Longer
        // overlong forms pass the lead test but fail the `lowest` check, e.g. E0 80 80 decodes to
        // 0, below 0x800.
        if (lead < 0x80) length = 1, value = lead;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80, value = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800, value = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000, value = lead & 0x07;
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

PlaylistLines playlist_lines(const std::string& text, const std::string& name) {
    PlaylistLines lines;
    std::size_t start = text.compare(0, 3, byte_order_mark) == 0 ? 3 : 0;
    // Skipped lines are counted too, so a warning names the line as an editor numbers it. A final
    // line feed ends the loop without an empty extra line.
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // is_blank is true for an empty line, so line[0] is only read on a non-empty one.
        if (is_blank(line) || line[0] == '#') continue;
        const char* fault = line.find('\0') != std::string::npos ? "holds a NUL byte"
                            : !is_utf8(line)                      ? "not UTF-8 text"
                                                                  : nullptr;
        if (fault)
            lines.warnings.push_back("playlist " + name + ", line " + std::to_string(number) + ": " + fault +
                                     ", skipped");
        else
            lines.paths.push_back(line);
    }
    return lines;
}
