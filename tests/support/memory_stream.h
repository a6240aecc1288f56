// The program's memory file over an in-memory byte vector, so a test can hand
// writer output (or a corpus file) to module_load, with a count of open
// streams and a switch that breaks seeks from the end.
#pragma once

#include <cstdint>
#include <vector>

#include "module/module.h"
#include "tests/support/files.h"  // read_file_bytes, for corpus tests

struct StreamCallbacks;

// Installs the five callbacks over a copy of `bytes`, position 0, in the
// tests' own table (memory_stream_callbacks).
void memory_stream_install(const std::vector<std::uint8_t>& bytes);
const StreamCallbacks* memory_stream_callbacks();
// Installs and loads (source 0) for a replay, with its tick handler.
Module* memory_stream_load(const std::vector<std::uint8_t>& bytes, SampleLoader sample_loader = nullptr,
                           Replay replay = Replay::compact);
// Read position in the current data.
std::int32_t memory_stream_position();
// With false, a seek from the end does nothing, like a stream that cannot
// find its end. Stays as set until set again.
void memory_stream_set_end_seek(bool works);
// Streams opened and not yet closed.
std::int32_t memory_stream_open_count();

