#pragma once

// The process entry: titles the console, prints the banner, plays the
// embedded song until Escape or its end, and exits with code 0.
[[noreturn]] void program_entry();
