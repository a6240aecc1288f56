#include "app/song_credit.h"

#include "module/module.h"

// Control bytes become spaces (names are padded with zeros or spaces), bytes
// outside ASCII a question mark; spaces at either end go.
std::string song_text_shown(const char* text, std::size_t size) {
    std::string shown;
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        shown += byte >= 0x80 ? '?' : byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
    }
    const std::size_t first = shown.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return shown.substr(first, shown.find_last_not_of(' ') - first + 1);
}

std::string song_credit_line(const Module& module) {
    const std::string name = song_text_shown(module.name, SONG_TEXT_BYTES);
    const std::string tracker = song_text_shown(module.tracker_name, SONG_TEXT_BYTES);
    std::string line = "Song: " + (name.empty() ? std::string("(no name)") : name);
    if (!tracker.empty()) line += "   Tracker: " + tracker;
    return line + "\n";
}
