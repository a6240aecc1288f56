// The table of commands in docs/engine.md, written from the command table
// (sequencer/commands.h): one row per command, its standing under each
// replay with what more there is to say. The page holds it between two
// marker lines, and a test keeps the two the same.
#pragma once

#include <string>

inline constexpr char command_table_begin_marker[] =
    "<!-- The command table: written from sequencer/commands.h, checked by tests/test_command_table.cpp -->";
inline constexpr char command_table_end_marker[] = "<!-- End of the command table -->";

// The Markdown table, each line ending in a line feed, without the markers.
std::string command_table_markdown();
