#include "tests/support/status_lines.h"

#include <regex>

namespace {
const std::regex status_text(R"(Order (\d{3})/(\d{3})  Pattern (\d{3})  (\d{2,}:\d{2}) / (\d{2,}:\d{2}|--:--))");
}

StatusLines parse_status_lines(const std::string& after_banner) {
    StatusLines result{true, {}, false, {}, false};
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
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] != '\r') {
            result.well_formed = false;
            result.problem = rest.substr(at, 80);
            return result;
        }
        const std::size_t end = rest.find('\r', at + 1);
        std::string piece = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? rest.size() : end;
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        if (!std::regex_match(piece, status_text) && piece != no_sound_status) {
            result.well_formed = false;
            result.problem = piece.substr(0, 80);
            return result;
        }
        result.texts.push_back(piece);
    }
    return result;
}

StatusFields status_fields(const std::string& text) {
    std::smatch match;
    if (!std::regex_match(text, match, status_text)) return {-1, -1, -1, {}, {}};
    return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), match[4], match[5]};
}
