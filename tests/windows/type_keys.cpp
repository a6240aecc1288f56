// Starts a program on this console and types keys into the console's input
// as its script says (tests/windows/key_script.h), then exits with the
// program's status. Wine's console passes no key from a pseudo-terminal to a
// program's console input, so the Windows tests type from inside the console.
//
//   type_keys "3000 right 500 space 500 n 1000 escape" PROGRAM [ARGUMENT...]
//
// Typing stops when the program ends. Exits 90 on a usage or start error,
// 91 when the program has not ended within 60 s of the last key (it is then
// ended).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/key_script.h"

namespace {
constexpr WORD no_virtual_key = 0xE7;  // VK_PACKET: a character typed without a key of its own
constexpr DWORD last_key_wait_ms = 60000;

struct NamedVirtualKey {
    ConsoleKeyName name;
    WORD virtual_key;
    wchar_t character;
    DWORD control_keys;
};
constexpr NamedVirtualKey named_virtual_keys[] = {
    {ConsoleKeyName::escape, VK_ESCAPE, 0x1B, 0},      {ConsoleKeyName::left, VK_LEFT, 0, ENHANCED_KEY},
    {ConsoleKeyName::right, VK_RIGHT, 0, ENHANCED_KEY}, {ConsoleKeyName::up, VK_UP, 0, ENHANCED_KEY},
    {ConsoleKeyName::down, VK_DOWN, 0, ENHANCED_KEY},
};

INPUT_RECORD key_record(bool down, WORD virtual_key, wchar_t character, DWORD control_keys) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_keys;
    return record;
}

void press(std::vector<INPUT_RECORD>& records, WORD virtual_key, wchar_t character, DWORD control_keys) {
    records.push_back(key_record(true, virtual_key, character, control_keys));
    records.push_back(key_record(false, virtual_key, character, control_keys));
}

// A letter or digit is typed on its own key (capitals with Shift), a space
// on the space bar; other characters, one event per UTF-16 unit, as the
// system types text that has no key.
void press_character(std::vector<INPUT_RECORD>& records, char32_t character) {
    if (character >= U'a' && character <= U'z') {
        press(records, static_cast<WORD>('A' + (character - U'a')), static_cast<wchar_t>(character), 0);
    } else if ((character >= U'A' && character <= U'Z') || (character >= U'0' && character <= U'9')) {
        const DWORD shift = character <= U'9' ? 0 : SHIFT_PRESSED;
        press(records, static_cast<WORD>(character), static_cast<wchar_t>(character), shift);
    } else if (character == U' ') {
        press(records, VK_SPACE, L' ', 0);
    } else if (character < 0x10000) {
        press(records, no_virtual_key, static_cast<wchar_t>(character), 0);
    } else {
        const char32_t offset = character - 0x10000;
        press(records, no_virtual_key, static_cast<wchar_t>(0xD800 + (offset >> 10)), 0);
        press(records, no_virtual_key, static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)), 0);
    }
}

std::vector<INPUT_RECORD> records_of(const ConsoleKey& key) {
    std::vector<INPUT_RECORD> records;
    if (key.name == ConsoleKeyName::character) {
        press_character(records, key.character);
        return records;
    }
    for (const NamedVirtualKey& named : named_virtual_keys) {
        if (named.name == key.name) press(records, named.virtual_key, named.character, named.control_keys);
    }
    return records;
}

// The argument as the C runtime of the program will read it back: quoted
// when it has spaces or quotes, its backslashes doubled before a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += unit;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: type_keys SCRIPT PROGRAM [ARGUMENT...]\n");
        return 90;
    }
    std::vector<ScriptedKey> keys;
    std::wstring mistake;
    if (!key_script_read(argv[1], keys, mistake)) {
        std::fprintf(stderr, "type_keys: %ls\n", mistake.c_str());
        return 90;
    }
    std::wstring command_line;
    for (int i = 2; i < argc; ++i) append_argument(command_line, argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program shares this console, and so its input.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "type_keys: cannot start %ls (error %lu)\n", argv[2], GetLastError());
        return 90;
    }
    const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    for (const ScriptedKey& scripted : keys) {
        // Keys typed after the program ended would wait at the prompt.
        if (WaitForSingleObject(process.hProcess, scripted.wait_ms) == WAIT_OBJECT_0) break;
        const std::vector<INPUT_RECORD> records = records_of(scripted.key);
        const DWORD count = static_cast<DWORD>(records.size());
        DWORD written = 0;
        if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, records.data(), count, &written) ||
            written != count) {
            std::fprintf(stderr, "type_keys: cannot write to the console's input (error %lu)\n", GetLastError());
            TerminateProcess(process.hProcess, 90);
            return 90;
        }
    }
    if (WaitForSingleObject(process.hProcess, last_key_wait_ms) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 91);
        return 91;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
