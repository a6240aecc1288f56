// Runs a program of ours with arguments (no shell) and collects what it said.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exit_code;       // -1 when it did not exit normally
    int signal;          // the signal that ended it, or 0
    bool timed_out;      // killed after the time limit
    std::string standard_output;
    std::string standard_error;
};

// How the process starts; the defaults are those of run_process.
struct ProcessOptions {
    std::vector<std::string> environment;  // NAME=value settings added to the test's own
    bool only_this_environment = false;    // the settings above are all it gets
    std::string working_directory;         // empty: the test's own
    // In a process group of its own, which ends with it: what it left running
    // in the background, and the whole group at the time limit.
    bool own_group = false;
};

ProcessResult run_process(const std::vector<std::string>& arguments, double timeout_seconds,
                          const ProcessOptions& options);
ProcessResult run_process(const std::vector<std::string>& arguments, double timeout_seconds,
                          const std::vector<std::string>& extra_environment = {});
