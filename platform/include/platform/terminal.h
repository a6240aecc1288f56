// The terminal the program reads its keys from: standard input, when that is a
// terminal. While the program holds it, it is in non-canonical, no-echo mode;
// its own settings come back on every way out (exit, the usual deadly signals,
// a stop with Ctrl+Z).
#pragma once

// Standard input is a terminal.
bool terminal_present();
// Our process group is the terminal's foreground group: we read our own
// terminal and not someone else's.
bool terminal_in_foreground();
// Puts the terminal in key mode if it is ours to set (present and in the
// foreground), saving its settings first. Cheap when already done; also puts
// key mode back after the program was stopped and continued.
// Returns whether keys may be read now: key mode on and the terminal ours.
bool terminal_take_keyboard();
// Installs the handlers that put the terminal back on the ways out (exit,
// deadly signals, Ctrl+Z and continue), where nobody handles or ignores the
// signal yet. Done early, before the audio library starts: SDL otherwise takes
// SIGINT and SIGTERM for itself and they no longer end the program.
void terminal_watch_ways_out();
// Puts the saved settings back, if key mode is on. Async-signal-safe.
void terminal_restore();
// Ends the console's last line when text was left on it without a line
// feed (the program's status line). Called on the same ways out as
// terminal_restore. Async-signal-safe.
void console_end_line();
// Gives the terminal its own title back, if ours was set (xterm's title
// stack). Called on the same ways out. Async-signal-safe.
void console_restore_title();
