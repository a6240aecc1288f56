// The real program on a pseudo-terminal of its own, and on pipes: what it
// shows, which keys end it, and the terminal's settings afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/banner_reference.h"
#include "tests/support/status_lines.h"

namespace {
using Clock = std::chrono::steady_clock;

const std::string program_path = std::string(QUILL_BIN_DIR) + "/quillamoro";

// The terminal's own title is pushed first (xterm's title stack), and popped
// at the very end.
std::string title_sequence() { return std::string(title_push) + "\x1B]0;" + reference_title() + "\a"; }

// What the program shows on a terminal: title, then banner with the
// terminal's carriage returns.
std::string terminal_output(bool utf8) {
    return title_sequence() + with_carriage_returns(utf8 ? reference_banner_utf8() : reference_banner_cp437());
}

// The child's whole environment, nothing inherited; `settings` add to or
// replace the defaults.
std::vector<std::string> environment(const std::vector<std::string>& settings) {
    std::vector<std::string> result = {"PATH=/usr/bin:/bin", "TERM=xterm", "SDL_AUDIODRIVER=dummy"};
    for (const std::string& setting : settings) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(result, [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; });
        result.push_back(setting);
    }
    return result;
}

struct Program {
    pid_t pid = -1;
    int terminal = -1;        // our side of the pseudo-terminal
    int terminal_slave = -1;  // its side, kept open here to read its settings
    int input = -1;           // its standard input, when on pipes
    int output = -1;          // where what it writes arrives
    std::string said;
    int status = 0;
    termios settings_at_start{};  // the terminal's settings before the program ran

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0 && output != terminal) close(output);
        for (int fd : {terminal, terminal_slave, input}) {
            if (fd >= 0) close(fd);
        }
    }
};

void exec_program(const std::vector<std::string>& settings) {
    std::vector<std::string> env = environment(settings);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program_path.c_str()), nullptr};
    // No core files from SIGQUIT.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execve(program_path.c_str(), argv, envp.data());
    _exit(127);
}

// On a new pseudo-terminal that becomes its controlling terminal, with its
// process group in front.
// `columns`: the terminal's width (0: it tells none, as a new pseudo-terminal).
bool start_on_terminal(Program& program, const std::vector<std::string>& settings = {}, unsigned short columns = 0) {
    winsize size{};
    size.ws_row = columns ? 24 : 0;
    size.ws_col = columns;
    if (openpty(&program.terminal, &program.terminal_slave, nullptr, nullptr, &size) != 0) return false;
    fcntl(program.terminal, F_SETFD, FD_CLOEXEC);
    fcntl(program.terminal_slave, F_SETFD, FD_CLOEXEC);
    // Read before the fork: once it runs, the program may change them any moment.
    tcgetattr(program.terminal_slave, &program.settings_at_start);
    program.output = program.terminal;
    program.pid = fork();
    if (program.pid == 0) {
        setsid();
        ioctl(program.terminal_slave, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(program.terminal_slave, fd);
        exec_program(settings);
    }
    return program.pid > 0;
}

// Standard input, output and error on pipes; no terminal at all.
bool start_on_pipes(Program& program, const std::vector<std::string>& settings = {}) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return false;
    if (pipe2(from_child, O_CLOEXEC) != 0) return false;
    program.pid = fork();
    if (program.pid == 0) {
        setsid();  // no controlling terminal either
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        dup2(from_child[1], STDERR_FILENO);
        exec_program(settings);
    }
    close(to_child[0]);
    close(from_child[1]);
    program.input = to_child[1];
    program.output = from_child[0];
    return program.pid > 0;
}

// Takes what the program wrote within `timeout_ms`; false when nothing came.
bool collect(Program& program, int timeout_ms) {
    pollfd ready{program.output, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) != 1 || !(ready.revents & POLLIN)) return false;
    char buffer[4096];
    const ssize_t count = read(program.output, buffer, sizeof buffer);
    if (count <= 0) return false;
    program.said.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// Takes what the program writes during the next `milliseconds`.
void collect_for(Program& program, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) collect(program, 10);
}

bool collect_until(Program& program, const std::string& wanted, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (program.said.find(wanted) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        collect(program, 10);
    }
    return true;
}

// Waits up to `seconds` for the program to end; keeps what it wrote.
bool wait_end(Program& program, double seconds, Clock::time_point* ended = nullptr) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        collect(program, 2);
        if (waitpid(program.pid, &program.status, WNOHANG) == program.pid) {
            if (ended) *ended = Clock::now();
            program.pid = -1;
            while (collect(program, 0)) {
            }
            return true;
        }
    }
    return false;
}

bool still_running(Program& program) {
    int status = 0;
    return waitpid(program.pid, &status, WNOHANG | WUNTRACED) == 0;
}

void send(const Program& program, const std::string& bytes) {
    const int fd = program.terminal >= 0 ? program.terminal : program.input;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

termios settings_of(const Program& program) {
    termios settings{};
    tcgetattr(program.terminal_slave, &settings);
    return settings;
}

bool in_key_mode(const termios& settings) { return !(settings.c_lflag & ICANON) && !(settings.c_lflag & ECHO); }

testing::AssertionResult same_settings(const termios& before, const termios& after) {
    if (before.c_iflag != after.c_iflag || before.c_oflag != after.c_oflag || before.c_cflag != after.c_cflag ||
        before.c_lflag != after.c_lflag || std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) != 0) {
        return testing::AssertionFailure() << std::hex << "lflag before 0x" << before.c_lflag << ", after 0x"
                                           << after.c_lflag << "; iflag 0x" << before.c_iflag << " / 0x"
                                           << after.c_iflag << "; VMIN " << int{before.c_cc[VMIN]} << " / "
                                           << int{after.c_cc[VMIN]};
    }
    return testing::AssertionSuccess();
}

bool wait_for_key_mode(const Program& program, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!in_key_mode(settings_of(program))) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Title and banner, then nothing but the status line (if the main loop got
// to show it), closed with a line feed on the way out, and last the
// terminal's own title given back (`titled`: the program set one).
testing::AssertionResult banner_then_status_line(const std::string& said, const std::string& banner,
                                                 bool titled = true) {
    if (said.compare(0, banner.size(), banner) != 0) return testing::AssertionFailure() << "no banner first";
    const StatusLines status = parse_status_lines(said.substr(banner.size()));
    if (!status.well_formed) return testing::AssertionFailure() << "not a status line: '" << status.problem << "'";
    if (!status.texts.empty() && !status.closed) return testing::AssertionFailure() << "the status line was left open";
    if (status.title_given_back != titled)
        return testing::AssertionFailure() << (titled ? "the terminal's title was not given back"
                                                      : "a title was given back that was never taken");
    return testing::AssertionSuccess();
}

constexpr char status_line_start[] = "\rOrder ";

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Escape, then exit code 0 within a second.
void escape_ends_it(Program& program) {
    send(program, "\x1B");
    const auto pressed = Clock::now();
    Clock::time_point ended;
    ASSERT_TRUE(wait_end(program, 5, &ended)) << "still running 5 s after Escape";
    EXPECT_LT(seconds_between(pressed, ended), 1.0);
    ASSERT_TRUE(WIFEXITED(program.status)) << "status " << program.status;
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
}

class TerminalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(program_path.c_str(), X_OK) != 0) FAIL() << program_path << " is missing: build the program";
    }
};
}  // namespace

TEST_F(TerminalEndToEnd, ShowsTitleAndBannerAndEndsWithinASecondOfEscape) {
    struct Case {
        std::vector<std::string> settings;
        bool utf8;
    };
    const Case cases[] = {
        {{"LANG=C.UTF-8"}, true},
        {{"LANG=C"}, false},
        {{"LC_ALL=xx_XX.UTF-8"}, true},  // not installed: the name says UTF-8
        {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front());
        Program program;
        ASSERT_TRUE(start_on_terminal(program, c.settings));
        const termios before = program.settings_at_start;
        const std::string expected = terminal_output(c.utf8);
        ASSERT_TRUE(collect_until(program, expected, 20)) << program.said;
        EXPECT_TRUE(in_key_mode(settings_of(program)));
        escape_ends_it(program);
        EXPECT_TRUE(banner_then_status_line(program.said, expected)) << "nothing but title, banner and status";
        EXPECT_TRUE(same_settings(before, settings_of(program)));
    }
}

TEST_F(TerminalEndToEnd, OtherKeysSequencesDoNotEndIt) {
    Program program;
    ASSERT_TRUE(start_on_terminal(program, {"LANG=C.UTF-8"}));
    const termios before = program.settings_at_start;
    ASSERT_TRUE(collect_until(program, terminal_output(true), 20)) << program.said;
    const char* keys[] = {
        "\x1B[A",     // up
        "\x1B[D",     // left
        "\x1BOP",     // F1
        "\x1B[15~",   // F5
        "\x1B[1;5C",  // Ctrl+right
        "\x1Bx",      // Alt+x
        "q",
    };
    for (const char* key : keys) {
        send(program, key);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    collect_for(program, 300);
    ASSERT_TRUE(still_running(program));
    escape_ends_it(program);
    EXPECT_TRUE(banner_then_status_line(program.said, terminal_output(true))) << "keys are not echoed";
    EXPECT_TRUE(same_settings(before, settings_of(program)));
}

TEST_F(TerminalEndToEnd, DeadlySignalsLeaveTheTerminalAsItWas) {
    struct Case {
        int signal_number;
        const char* key;  // sent on the terminal; null: sent with kill
    };
    const Case cases[] = {
        {SIGINT, "\x03"},   // Ctrl+C
        {SIGQUIT, "\x1C"},  // Ctrl+backslash
        {SIGTERM, nullptr},
        {SIGHUP, nullptr},
        {SIGUSR1, nullptr},
        {SIGUSR2, nullptr},
        {SIGALRM, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal_number));
        Program program;
        ASSERT_TRUE(start_on_terminal(program, {"LANG=C.UTF-8"}));
        const termios before = program.settings_at_start;
        ASSERT_TRUE(collect_until(program, terminal_output(true), 20)) << program.said;
        ASSERT_TRUE(collect_until(program, status_line_start, 20)) << program.said;
        ASSERT_TRUE(in_key_mode(settings_of(program)));
        if (c.key) {
            send(program, c.key);
        } else {
            kill(program.pid, c.signal_number);
        }
        ASSERT_TRUE(wait_end(program, 5));
        ASSERT_TRUE(WIFSIGNALED(program.status)) << "status " << program.status;
        EXPECT_EQ(WTERMSIG(program.status), c.signal_number);
        EXPECT_TRUE(same_settings(before, settings_of(program)));
        EXPECT_TRUE(banner_then_status_line(program.said, terminal_output(true)))
            << "the status line is closed: ..." << program.said.substr(program.said.size() - 60);
    }
}

// A shell takes its terminal back while a job is stopped; continued, the
// program sets key mode again.
TEST_F(TerminalEndToEnd, ContinuedAfterAStopItTakesTheKeysAgain) {
    Program program;
    ASSERT_TRUE(start_on_terminal(program, {"LANG=C.UTF-8"}));
    const termios before = program.settings_at_start;
    ASSERT_TRUE(collect_until(program, terminal_output(true), 20)) << program.said;
    kill(program.pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(program.pid, &status, WUNTRACED), program.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(tcsetattr(program.terminal_slave, TCSANOW, &before), 0);
    kill(program.pid, SIGCONT);
    EXPECT_TRUE(wait_for_key_mode(program, 3));
    escape_ends_it(program);
    EXPECT_TRUE(same_settings(before, settings_of(program)));
}

// Ctrl+Z: the terminal is put back before stopping. Here the program's process
// group has no parent in its session, so the kernel does not stop it: it goes
// on, takes the keys again and still ends on Escape.
TEST_F(TerminalEndToEnd, SuspendKeyKeepsTheTerminalUsable) {
    Program program;
    ASSERT_TRUE(start_on_terminal(program, {"LANG=C.UTF-8"}));
    const termios before = program.settings_at_start;
    ASSERT_TRUE(collect_until(program, terminal_output(true), 20)) << program.said;
    send(program, "\x1A");
    collect_for(program, 200);
    ASSERT_TRUE(still_running(program));
    EXPECT_TRUE(wait_for_key_mode(program, 3));
    escape_ends_it(program);
    EXPECT_TRUE(same_settings(before, settings_of(program)));
}

// Without a terminal: no title, Escape ends nothing, and the usual signals
// still end it (the audio library must not have taken them over).
TEST_F(TerminalEndToEnd, OnPipesThereIsNoTitleAndNoEscape) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        Program program;
        ASSERT_TRUE(start_on_pipes(program, {"LC_ALL=C"}));
        const std::string banner = reference_banner_cp437();
        ASSERT_TRUE(collect_until(program, banner, 20)) << program.said;
        send(program, "\x1B");
        collect_for(program, 500);
        ASSERT_TRUE(still_running(program)) << "Escape without a terminal ends nothing";
        EXPECT_EQ(program.said, banner) << "the raw 396 bytes and nothing else";
        kill(program.pid, signal_number);
        ASSERT_TRUE(wait_end(program, 5));
        EXPECT_TRUE(WIFSIGNALED(program.status) && WTERMSIG(program.status) == signal_number)
            << "status " << program.status;
    }
}

// However the audio library fares (no such device, the disk writer, no such
// driver), what it has to say stays off the console.
TEST_F(TerminalEndToEnd, AudioLibraryMessagesStayOffTheConsole) {
    char pattern[] = "/tmp/quillamoro-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    const std::string disk_file = directory + "/device.raw";
    const std::vector<std::string> cases[] = {
        {"SDL_AUDIODRIVER=alsa", "AUDIODEV=quillamoro_no_such_device"},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk_file},
        {"SDL_AUDIODRIVER=quillamoro_no_such_driver"},
    };
    for (const std::vector<std::string>& settings : cases) {
        SCOPED_TRACE(settings.front());
        Program program;
        ASSERT_TRUE(start_on_terminal(program, settings));
        ASSERT_TRUE(collect_until(program, terminal_output(false), 20)) << program.said;
        collect_for(program, 1500);
        escape_ends_it(program);
        EXPECT_TRUE(banner_then_status_line(program.said, terminal_output(false)));
        // Without a device the line says so, instead of a clock at 00:00.
        const StatusLines status = parse_status_lines(program.said.substr(terminal_output(false).size()));
        const bool no_device = settings.front() != "SDL_AUDIODRIVER=disk";
        for (const std::string& text : status.texts)
            EXPECT_EQ(text == no_sound_status, no_device) << text;
    }
    std::remove(disk_file.c_str());
    rmdir(directory.c_str());
}

// Where the terminal cannot give its own title back (no title stack), the
// program sets none: the title would outlive it.
TEST_F(TerminalEndToEnd, NoTitleWhereTheTerminalCannotGiveItsOwnBack) {
    for (const char* term : {"TERM=linux", "TERM=screen", "TERM=vt100", "TERM=dumb"}) {
        SCOPED_TRACE(term);
        Program program;
        ASSERT_TRUE(start_on_terminal(program, {term, "LANG=C.UTF-8"}));
        const std::string banner = with_carriage_returns(reference_banner_utf8());
        ASSERT_TRUE(collect_until(program, banner, 20)) << program.said;
        escape_ends_it(program);
        EXPECT_EQ(program.said.rfind(banner, 0), 0u) << "the banner comes first, no title before it";
        EXPECT_TRUE(banner_then_status_line(program.said, banner, false));
    }
}

// A terminal 30 columns wide: the status line takes a shorter form that
// fits, and never wraps onto a new line while the song plays.
TEST_F(TerminalEndToEnd, TheStatusLineFitsANarrowTerminal) {
    constexpr unsigned short columns = 30;
    Program program;
    ASSERT_TRUE(start_on_terminal(program, {"LANG=C.UTF-8"}, columns));
    ASSERT_TRUE(collect_until(program, terminal_output(true), 20)) << program.said;
    collect_for(program, 2500);
    escape_ends_it(program);
    const std::string after = program.said.substr(terminal_output(true).size());
    const std::size_t feed = after.find('\n');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_EQ(after.substr(feed + 1), title_pop) << "one line feed, when the line is closed";
    std::size_t pieces = 0;
    for (std::size_t at = after.find('\r'); at < feed; at = after.find('\r', at + 1)) {
        const std::size_t end = std::min(after.find('\r', at + 1), feed);
        const std::string piece = after.substr(at + 1, end - at - 1);
        if (piece.empty()) continue;  // the terminal's CR before the closing LF
        ++pieces;
        EXPECT_LT(piece.size(), columns) << "'" << piece << "'";
        EXPECT_NE(piece.find(':'), std::string::npos) << "still shows the time: '" << piece << "'";
    }
    EXPECT_GE(pieces, 2u);
}
