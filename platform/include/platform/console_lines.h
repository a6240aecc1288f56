// What a block of lines redrawn in place needs beside WriteConsoleA: text
// beyond code page 437 (UTF-8), whether the console shows it, and the
// cursor moved back up a line. On Windows a console takes the text as UTF-16
// and moves its cursor itself; elsewhere the terminal gets the UTF-8 bytes and
// ESC [ A.
#pragma once

#include "platform/platform.h"

// The console shows UTF-8 text as it is meant: the same choice as the
// banner's frame (a Windows console always; a terminal when the locale
// says UTF-8).
bool console_speaks_utf8(HANDLE output);
// Writes UTF-8 text; false when it did not all get out.
bool console_write_utf8(HANDLE output, const char* text, DWORD count);
// Moves the cursor up one line (the caller puts it in the first column with
// a carriage return); nothing on the top line.
bool console_cursor_up(HANDLE output);
