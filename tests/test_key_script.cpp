// The script of keys that the Windows tests type (tests/windows/type_keys.cpp).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/windows/key_script.h"

// Lets gtest print a ScriptedKey in failure messages: its wait, its key name as a number, and its
// character as hexadecimal after "U+".
void PrintTo(const ScriptedKey& scripted, std::ostream* out) {
    *out << scripted.wait_ms << " ms, key " << static_cast<int>(scripted.key.name) << " U+" << std::hex
         << static_cast<unsigned>(scripted.key.character) << std::dec;
}

// EXPECT_EQ on vectors of ScriptedKey compares them element by element with this operator.
bool operator==(const ScriptedKey& a, const ScriptedKey& b) { return a.wait_ms == b.wait_ms && a.key == b.key; }

namespace {

// A named key has character 0. A character key has the name ConsoleKeyName::character.
ScriptedKey after(std::uint32_t wait_ms, ConsoleKeyName name) { return {wait_ms, {name, 0}}; }
ScriptedKey after(std::uint32_t wait_ms, char32_t character) {
    return {wait_ms, {ConsoleKeyName::character, character}};
}

// Waits add up before the next key: "100 200\tx" gives one key after 300 ms. Any whitespace
// separates tokens. "05" is a wait of 5, while the single character "1" is a key.
TEST(KeyScript, ReadsWaitsAndKeys) {
    struct Case {
        const wchar_t* script;
        std::vector<ScriptedKey> keys;
    };
    const Case cases[] = {
        {L"3000 right 500 space 500 n 1000 escape",
         {after(3000, ConsoleKeyName::right), after(500, U' '), after(500, U'n'), after(1000, ConsoleKeyName::escape)}},
        {L"left up down", {after(0, ConsoleKeyName::left), after(0, ConsoleKeyName::up), after(0, ConsoleKeyName::down)}},
        // One character is a key, a digit too; two digits or more wait.
        {L"10 1 05 N", {after(10, U'1'), after(5, U'N')}},
        {L"  100   200\tx ", {after(300, U'x')}},
        {L"\u00E9 \u20AC", {after(0, U'\u00E9'), after(0, U'\u20AC')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.script)));
        std::vector<ScriptedKey> keys;
        std::wstring mistake;
        ASSERT_TRUE(key_script_read(c.script, keys, mistake)) << testing::PrintToString(mistake);
        EXPECT_EQ(keys, c.keys);
    }
}

// Each script must be refused with a non-empty message; reading into keys alone is not enough.
TEST(KeyScript, RefusesWhatItCannotType) {
    const wchar_t* const scripts[] = {
        L"", L"500", L"100 escape 200", L"Escape", L"enter", L"ab", L"12345678 x", L"1o0 x",
    };
    for (const wchar_t* script : scripts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(script)));
        std::vector<ScriptedKey> keys;
        std::wstring mistake;
        EXPECT_FALSE(key_script_read(script, keys, mistake));
        EXPECT_FALSE(mistake.empty());
    }
}
}  // namespace
