#include "tests/support/status_lines.h"

#include <regex>

namespace {
const std::regex status_text(R"(Order (\d{3})/(\d{3})  Pattern (\d{3})  (\d{2,}:\d{2}) / (\d{2,}:\d{2}|--:--))");

constexpr char cursor_up[] = "\x1B[A";
// What a track may show: block elements one to eight eighths high and a
// middle dot for a muted track, or their ASCII stand-ins.
const std::string meter_glyphs[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587",
                                    "\u2588", "\u00B7", "_", ".", ":", "=", "+", "*", "#", "@", "-"};

// "Tracks " and groups of one to four glyphs, a space between them; or
// nothing (a meters line left blank on a narrow terminal).
bool is_meters_line(const std::string& text) {
    if (text.empty()) return true;
    if (text.rfind("Tracks ", 0) != 0) return false;
    std::size_t in_group = 0;
    for (std::size_t at = 7; at < text.size();) {
        if (text[at] == ' ' && in_group > 0) {
            in_group = 0;
            ++at;
            continue;
        }
        const std::string* glyph = nullptr;
        for (const std::string& candidate : meter_glyphs)
            if (text.compare(at, candidate.size(), candidate) == 0) glyph = &candidate;
        if (!glyph || ++in_group > 4) return false;
        at += glyph->size();
    }
    return in_group > 0;
}
}  // namespace

StatusLines parse_status_lines(const std::string& after_banner) {
    StatusLines result{true, {}, false, {}, false, {}};
    std::string rest = after_banner;
    if (rest.ends_with(title_pop)) {
        rest.resize(rest.size() - (sizeof title_pop - 1));
        result.title_given_back = true;
    }
    if (rest.ends_with("\r\n")) {
        rest.resize(rest.size() - 2);
        result.closed = true;
    } else if (rest.ends_with("\n")) {
        rest.resize(rest.size() - 1);
        result.closed = true;
    }
    // After ESC [ A comes a meters line, and after a meters line its status line.
    enum class Next { any, meters, status } next = Next::any;
    const auto not_well_formed = [&](const std::string& piece) {
        result.well_formed = false;
        result.problem = piece.substr(0, 80);
        return result;
    };
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest.compare(at, sizeof cursor_up - 1, cursor_up) == 0) {
            // Only back up to a meters line drawn before.
            if (result.meters.empty() || next != Next::any) return not_well_formed(rest.substr(at));
            at += sizeof cursor_up - 1;
            next = Next::meters;
            continue;
        }
        if (rest[at] != '\r') return not_well_formed(rest.substr(at));
        const std::size_t end = rest.find_first_of("\r\n\x1B", at + 1);
        std::string piece = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? rest.size() : end;
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        // A meters line ends in a line feed (CR LF, as a terminal sends it).
        const std::size_t line_feed = rest.compare(at, 2, "\r\n") == 0 ? 2 : rest.compare(at, 1, "\n") == 0 ? 1 : 0;
        if (line_feed > 0) {
            // Blank only where one was drawn before (it no longer fits).
            const bool blank_allowed = next == Next::meters;
            if (next == Next::status || !is_meters_line(piece) || (piece.empty() && !blank_allowed))
                return not_well_formed(piece);
            result.meters.push_back(piece);
            at += line_feed;
            next = Next::status;
            continue;
        }
        if (next == Next::meters) return not_well_formed(piece);
        if (!std::regex_match(piece, status_text) && piece != no_sound_status) return not_well_formed(piece);
        result.texts.push_back(piece);
        next = Next::any;
    }
    return result;
}

StatusFields status_fields(const std::string& text) {
    std::smatch match;
    if (!std::regex_match(text, match, status_text)) return {-1, -1, -1, {}, {}};
    return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), match[4], match[5]};
}
