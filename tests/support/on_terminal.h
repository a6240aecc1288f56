// A program of ours on a pseudo-terminal of its own (standard input and
// output), as a person runs it; standard error on a pipe of its own, so that
// the terminal shows only what the program writes to standard output.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

struct OnTerminal {
    pid_t pid = -1;
    int terminal = -1;
    int terminal_slave = -1;
    int error_pipe = -1;
    std::string said;    // what reached the terminal
    std::string errors;  // standard error
    int status = 0;
    termios settings_at_start{};

    // `environment` is the whole environment; `columns` the terminal's width
    // (0: it tells none, as a new pseudo-terminal).
    OnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               unsigned short columns = 0);
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;
    ~OnTerminal();

    // Takes what arrived within `timeout_ms`.
    void collect(int timeout_ms);
    // Collects for `seconds`.
    void collect_for(double seconds);
    // Types `bytes` into the terminal.
    void send(const std::string& bytes) const;
    // Waits up to `seconds` for the program to end, collecting what it says.
    bool wait_end(double seconds, std::chrono::steady_clock::time_point* ended = nullptr);
    termios settings() const;
};
