#include "tests/windows/key_script.h"

#include <cwctype>

namespace {
struct KeyWord {
    const wchar_t* word;
    ConsoleKey key;
};
constexpr KeyWord key_words[] = {
    {L"escape", {ConsoleKeyName::escape, 0}}, {L"space", {ConsoleKeyName::character, U' '}},
    {L"left", {ConsoleKeyName::left, 0}},     {L"right", {ConsoleKeyName::right, 0}},
    {L"up", {ConsoleKeyName::up, 0}},         {L"down", {ConsoleKeyName::down, 0}},
};
// Seven digits: waits up to about 2.8 hours, and no overflow.
constexpr std::size_t longest_wait_digits = 7;

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool read_wait(const std::wstring& word, std::uint32_t& wait_ms) {
    if (word.size() < 2 || word.size() > longest_wait_digits) return false;
    std::uint32_t value = 0;
    for (wchar_t unit : word) {
        if (unit < L'0' || unit > L'9') return false;
        value = value * 10 + static_cast<std::uint32_t>(unit - L'0');
    }
    wait_ms = value;
    return true;
}

// One character, as one UTF-16 unit, a surrogate pair (Windows), or one
// UTF-32 unit (elsewhere).
bool read_character(const std::wstring& word, char32_t& character) {
    if (word.size() == 1 && !is_high_surrogate(word[0]) && !is_low_surrogate(word[0])) {
        character = static_cast<char32_t>(word[0]);
        return true;
    }
    if (word.size() == 2 && is_high_surrogate(word[0]) && is_low_surrogate(word[1])) {
        character = 0x10000 + ((static_cast<char32_t>(word[0]) - 0xD800) << 10) + (word[1] - 0xDC00);
        return true;
    }
    return false;
}

bool read_key(const std::wstring& word, ConsoleKey& key) {
    for (const KeyWord& key_word : key_words) {
        if (word == key_word.word) {
            key = key_word.key;
            return true;
        }
    }
    char32_t character = 0;
    if (!read_character(word, character)) return false;
    key = {ConsoleKeyName::character, character};
    return true;
}
}  // namespace

bool key_script_read(const std::wstring& script, std::vector<ScriptedKey>& keys, std::wstring& mistake) {
    keys.clear();
    std::uint32_t wait_ms = 0;
    bool waiting = false;
    std::size_t at = 0;
    while (at < script.size()) {
        if (std::iswspace(script[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && !std::iswspace(script[end])) ++end;
        const std::wstring word = script.substr(at, end - at);
        at = end;
        std::uint32_t wait = 0;
        ConsoleKey key{};
        if (read_wait(word, wait)) {
            wait_ms += wait;
            waiting = true;
        } else if (read_key(word, key)) {
            keys.push_back({wait_ms, key});
            wait_ms = 0;
            waiting = false;
        } else {
            mistake = L"neither a wait nor a key: " + word;
            return false;
        }
    }
    if (waiting) {
        mistake = L"a wait with no key after it";
        return false;
    }
    if (keys.empty()) {
        mistake = L"no key";
        return false;
    }
    return true;
}
