// The rules that make a loaded module safe for the sequencer and the mixer:
// every index the replay can form from it stays inside its record or buffer.
// Plain code (no test framework), so that the loader's fuzz target checks
// the same rules as the tests.
#pragma once

#include <cstdint>

#include "module/module.h"

// The first rule `module` breaks, as text, or nullptr when it keeps them all.
// Reads every cell and every sample value on the way (so a short buffer
// shows under AddressSanitizer).
const char* module_broken_rule(const Module* module);

// Bytes of pattern cells and sample values the module holds: a few header
// bytes can ask for megabytes (256 patterns of 256 rows of 32 channels, or
// the zeros a cut-off file's declared samples are filled with).
std::uint64_t module_loaded_bytes(const Module* module);

// Whether a fuzz target keeps an input of `input_size` bytes in its corpus:
// not when its module is far larger than the input, for each mutation of it
// would pay the loader's price again and the fuzzer would slow to a few
// inputs a second. Such an input is still loaded, checked and played.
bool fuzz_input_worth_keeping(std::uint64_t input_size, std::uint64_t module_bytes);
