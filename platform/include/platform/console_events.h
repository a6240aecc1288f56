// The console's own events, beside the key state and the foreground window:
//   - Escape typed into the console: its key events, read with the console
//     input functions, reach the program only while its terminal has the
//     focus, in a classic console window and in Windows Terminal alike (where
//     the console window is never the foreground window);
//   - the control events (Ctrl+C, Ctrl+Break, closing the window), which end
//     the program the orderly way: the status line closed, the device
//     stopped, and the exit status of a console program that has no handler.
// Elsewhere the terminal layer does both (a lone ESC byte, the signals), and
// these report nothing.
#pragma once

#include "platform/platform.h"

// Starts watching the control events.
void console_events_watch();
// An Escape key press was read from the console's input since the last call.
// It reads console_keys_read's keys and drops the others: a program reads
// its keys with one or the other.
bool console_escape_typed();
// A control event asked the program to end.
bool console_end_requested();
// The exit status after a control event: STATUS_CONTROL_C_EXIT.
inline constexpr UINT console_control_exit_status = 0xC000013A;

// Writes code page 437 text (the banner). On a Windows console it goes out
// as UTF-16 through our own table, so that its box drawing shows whatever
// the console's code page; written elsewhere, it is WriteConsoleA's.
BOOL console_write_cp437(HANDLE output, const char* bytes, DWORD count, LPDWORD written);
