#include "platform/console_events.h"

void console_events_watch() {}
bool console_escape_typed() { return false; }
bool console_end_requested() { return false; }

BOOL console_write_cp437(HANDLE output, const char* bytes, DWORD count, LPDWORD written) {
    return WriteConsoleA(output, bytes, count, written, nullptr);
}
