#include <atomic>
#include <iterator>
#include <string>

#include "platform/console_events.h"
#include "platform/console_keys.h"
#include "platform/cp437.h"

namespace {
std::atomic<bool> end_requested{false};

// How long a control event waits for the main thread to end the program
// (it looks every 10 ms) before it ends it alone: the main thread may be busy
// loading, and Windows ends a program that ignores the close of its window
// after 5 s.
constexpr DWORD main_thread_wait_ms = 2000;

// Runs on a thread of its own. Returning would hand the event to the next
// handler, the system's, which ends the process at once: the handler keeps it
// until the main thread has shut down and exited.
BOOL WINAPI on_control_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        end_requested.store(true);
        Sleep(main_thread_wait_ms);
        ExitProcess(console_control_exit_status);
    default:
        return FALSE;
    }
}
}  // namespace

void console_events_watch() { SetConsoleCtrlHandler(on_control_event, TRUE); }

bool console_end_requested() { return end_requested.load(); }

bool console_escape_typed() {
    // Every waiting key is taken: the program reads nothing else, and keys
    // left there would show at the prompt after it ends.
    bool escape = false;
    ConsoleKey keys[16];
    std::size_t count = 0;
    do {
        count = console_keys_read(keys, std::size(keys));
        for (std::size_t i = 0; i < count; ++i) {
            if (keys[i].name == ConsoleKeyName::escape) escape = true;
        }
    } while (count == std::size(keys));
    return escape;
}

BOOL console_write_cp437(HANDLE output, const char* bytes, DWORD count, LPDWORD written) {
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode)) return WriteConsoleA(output, bytes, count, written, nullptr);
    std::wstring text(count, L'\0');
    for (DWORD i = 0; i < count; ++i) text[i] = static_cast<wchar_t>(cp437_character(static_cast<unsigned char>(bytes[i])));
    return WriteConsoleW(output, text.data(), count, written, nullptr);
}
