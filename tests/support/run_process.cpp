#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

ProcessResult run_process(const std::vector<std::string>& arguments, double timeout_seconds,
                          const ProcessOptions& options) {
    ProcessResult result{-1, 0, false, {}, {}};
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    // Built before the fork: the child only calls what is safe there.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.only_this_environment) {
        for (const std::string& setting : options.environment) envp.push_back(const_cast<char*>(setting.c_str()));
        envp.push_back(nullptr);
    }
    const pid_t child = fork();
    if (child == 0) {
        if (options.own_group) setpgid(0, 0);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, STDIN_FILENO);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
        if (!options.only_this_environment)
            for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
        execve(argv[0], argv.data(), options.only_this_environment ? envp.data() : environ);
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (child < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    if (options.own_group) setpgid(child, child);  // also here: no race with a kill of the group
    const pid_t to_kill = options.own_group ? -child : child;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    int status = 0;
    bool reaped = false;
    // The group is killed before the child is reaped: until then its id
    // cannot pass to another process.
    auto end = [&] {
        kill(to_kill, SIGKILL);
        waitpid(child, &status, 0);
        reaped = true;
    };
    // With a group of its own, the child's exit is waited for too: it may
    // close its output and run on.
    while (open_count > 0 || (options.own_group && !reaped)) {
        // Closed pipes do not mean the child is done, nor open ones that it
        // is not: with a group of its own, its exit ends what it left behind.
        siginfo_t info{};
        if (options.own_group && !reaped && waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            end();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (!reaped) {
                result.timed_out = true;
                end();
            }
            break;
        }
        const int wait_ms = options.own_group ? 20 : static_cast<int>(left.count());
        if (poll(fds, 2, wait_ms) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.standard_output : result.standard_error).append(buffer, static_cast<size_t>(got));
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    if (!reaped) waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProcessResult run_process(const std::vector<std::string>& arguments, double timeout_seconds,
                          const std::vector<std::string>& extra_environment) {
    ProcessOptions options;
    options.environment = extra_environment;
    return run_process(arguments, timeout_seconds, options);
}
