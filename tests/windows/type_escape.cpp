// Starts a program on this console, types Escape into the console's input
// after a wait, and exits with the program's status. Wine's console passes no
// key from a pseudo-terminal to a program's console input, so the Windows
// tests press the key from inside the console instead.
//
//   type_escape MILLISECONDS PROGRAM
//
// Exits 90 on a usage or start error, 91 when the program has not ended
// within 60 s of the key (it is then ended).
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {
INPUT_RECORD escape_key(bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = VK_ESCAPE;
    record.Event.KeyEvent.wVirtualScanCode = 0x01;
    record.Event.KeyEvent.uChar.UnicodeChar = 0x1B;
    return record;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: type_escape MILLISECONDS PROGRAM\n");
        return 90;
    }
    const DWORD wait_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program shares this console, and so its input.
    if (!CreateProcessW(nullptr, argv[2], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "type_escape: cannot start %ls (error %lu)\n", argv[2], GetLastError());
        return 90;
    }
    Sleep(wait_ms);
    const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    const INPUT_RECORD keys[2] = {escape_key(true), escape_key(false)};
    DWORD written = 0;
    if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, keys, 2, &written) || written != 2) {
        std::fprintf(stderr, "type_escape: cannot write to the console's input (error %lu)\n", GetLastError());
        TerminateProcess(process.hProcess, 90);
        return 90;
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 91);
        return 91;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
