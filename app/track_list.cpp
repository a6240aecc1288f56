#include "app/track_list.h"

namespace {

// One track number, 1 to 32, in plain digits; moves `text` past it.
bool take_number(const char*& text, int& number) {
    if (*text < '0' || *text > '9') return false;
    number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        if (number > track_list_highest) return false;  // also keeps long digit runs from overflowing
    }
    return number >= 1;
}

}  // namespace

bool track_list_parse(const char* text, std::uint32_t& tracks) {
    std::uint32_t listed = 0;
    for (;;) {
        int first = 0;
        if (!take_number(text, first)) return false;
        int last = first;
        if (*text == '-') {
            ++text;
            if (!take_number(text, last) || last < first) return false;
        }
        for (int track = first; track <= last; ++track) listed |= std::uint32_t{1} << (track - 1);
        if (*text == '\0') break;
        if (*text++ != ',') return false;
    }
    tracks = listed;
    return true;
}
