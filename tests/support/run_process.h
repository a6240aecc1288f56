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

ProcessResult run_process(const std::vector<std::string>& arguments, double timeout_seconds,
                          const std::vector<std::string>& extra_environment = {});
