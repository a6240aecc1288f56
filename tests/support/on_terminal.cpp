#include "tests/support/on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

OnTerminal::OnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       unsigned short columns) {
    winsize size{};
    size.ws_row = columns ? 24 : 0;
    size.ws_col = columns;
    if (openpty(&terminal, &terminal_slave, nullptr, nullptr, &size) != 0) return;
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(terminal_slave, &settings_at_start);
    int errors_to[2];
    if (pipe2(errors_to, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(terminal_slave, TIOCSCTTY, 0);
        dup2(terminal_slave, STDIN_FILENO);
        dup2(terminal_slave, STDOUT_FILENO);
        dup2(errors_to[1], STDERR_FILENO);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(errors_to[1]);
    error_pipe = errors_to[0];
}

OnTerminal::~OnTerminal() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {terminal, terminal_slave, error_pipe}) {
        if (fd >= 0) close(fd);
    }
}

void OnTerminal::collect(int timeout_ms) {
    pollfd ready[2] = {{terminal, POLLIN, 0}, {error_pipe, POLLIN, 0}};
    if (poll(ready, 2, timeout_ms) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if (!(ready[i].revents & POLLIN)) continue;
        const ssize_t count = read(ready[i].fd, buffer, sizeof buffer);
        if (count > 0) (i == 0 ? said : errors).append(buffer, static_cast<std::size_t>(count));
    }
}

void OnTerminal::collect_for(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) collect(5);
}

void OnTerminal::send(const std::string& bytes) const {
    // A pseudo-terminal takes a few bytes at once.
    [[maybe_unused]] const ssize_t written = write(terminal, bytes.data(), bytes.size());
}

bool OnTerminal::wait_end(double seconds, Clock::time_point* ended) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        collect(5);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (ended) *ended = Clock::now();
            pid = -1;
            for (int i = 0; i < 20; ++i) collect(5);
            return true;
        }
    }
    return false;
}

termios OnTerminal::settings() const {
    termios now{};
    tcgetattr(terminal_slave, &now);
    return now;
}
