// Where a render goes, chosen by what the output path is:
//   - a regular file or a new path: a temporary file beside it, renamed into
//     place once complete, so that a failure or a signal leaves no partial file;
//   - a symbolic link: followed, and its final target written that way (the
//     link stays);
//   - "-": standard output, written directly;
//   - a device, FIFO or other non-regular file: written directly, never
//     renamed over.
// The system's specifics (temporary files, permissions, signals, the kind of
// a path) live in render_output.cpp alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct RenderOutput {
    std::FILE* file;
    std::string shown_name;      // for messages: the path as given, in quotes, or "standard output"
    std::string final_path;      // renamed onto at the end; empty when written directly
    bool seekable;               // the header can be rewritten at `start` once the sizes are known
    std::int64_t start;          // where the output began in `file`
};

// Opens the output. On failure returns false with one line in `error` and
// leaves nothing behind.
bool render_output_open(const char* path, RenderOutput& output, std::string& error);

// Moves to where the output began, for rewriting the header.
bool render_output_rewind(RenderOutput& output);

// Flushes and closes; a temporary file is renamed into place. On failure
// returns false with one line in `error`, and a temporary file is gone.
bool render_output_finish(RenderOutput& output, std::string& error);

// Closes after a failure and removes a temporary file.
void render_output_abandon(RenderOutput& output);

// From now until the output is finished or abandoned, the signals that end a
// render (interrupt, terminate, hang-up, quit, broken pipe, the user and alarm
// signals) remove the temporary file, then end the process as they would have.
// A signal ignored when the process started stays ignored.
void render_output_watch_signals();
