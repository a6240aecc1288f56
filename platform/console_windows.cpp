// The console's lines beyond what Windows has calls for (platform/console_lines.h).
#include <string>

#include "platform/console_lines.h"
#include "platform/wide_text.h"

bool console_speaks_utf8(HANDLE output) {
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) != 0;  // it takes UTF-16, whatever its code page
}

bool console_write_utf8(HANDLE output, const char* text, DWORD count) {
    DWORD mode = 0;
    DWORD written = 0;
    if (!GetConsoleMode(output, &mode)) return WriteFile(output, text, count, &written, nullptr) && written == count;
    const std::wstring wide = wide_from_utf8(text, count);
    return WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
}

bool console_cursor_up(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    if (info.dwCursorPosition.Y == 0) return true;
    const COORD above{0, static_cast<SHORT>(info.dwCursorPosition.Y - 1)};
    return SetConsoleCursorPosition(output, above) != 0;
}
