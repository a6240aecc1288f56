// Key mode on the terminal of standard input, and getting the terminal's own
// settings back however the program ends.
#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {
termios original_settings;                  // the terminal as we found it; written once
std::atomic<bool> original_saved{false};    // set only after original_settings is written
std::atomic<bool> key_mode_on{false};
std::atomic<bool> key_mode_lost{false};     // after a stop: the terminal may not be in key mode any more

// Signals whose default action ends the process: the handler puts the
// terminal back and lets the signal end us as it would have.
constexpr int deadly_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

static_assert(std::atomic<bool>::is_always_lock_free, "flags read in signal handlers");

termios key_mode_of(const termios& settings) {
    termios key = settings;
    // Keys arrive byte by byte and are not shown. ISIG stays: Ctrl+C still interrupts.
    key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    key.c_cc[VMIN] = 0;
    key.c_cc[VTIME] = 0;
    return key;
}

void set_settings(const termios& settings) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == -1 && errno == EINTR) {
    }
}

void on_deadly_signal(int signal_number) {
    console_end_line();
    console_restore_title();
    terminal_restore();
    // The handler was reset to the default on entry (SA_RESETHAND): raised
    // again, the signal ends the process with its own status once we return.
    raise(signal_number);
}

void on_stop_signal(int) {
    const int saved_errno = errno;
    console_end_line();
    terminal_restore();
    struct sigaction stop_action {};
    stop_action.sa_handler = SIG_DFL;
    sigemptyset(&stop_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop_action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    raise(SIGTSTP);
    // Unblocking delivers it: the process stops here until continued.
    pthread_sigmask(SIG_UNBLOCK, &stop_set, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // Continued, or never stopped (an orphaned process group ignores the
    // stop): either way the keys want key mode again.
    key_mode_lost.store(true);
    errno = saved_errno;
}

void on_continue_signal(int) { key_mode_lost.store(true); }

// Leaves alone any signal that someone already handles or ignores (nohup, a
// sanitizer's fault handler, a shell that ignores SIGINT for background jobs).
void watch_signal(int signal_number, void (*handler)(int), int flags) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void terminal_watch_ways_out() {
    static bool watched = false;
    if (watched) return;
    watched = true;
    for (int signal_number : deadly_signals) watch_signal(signal_number, on_deadly_signal, SA_RESETHAND);
    watch_signal(SIGTSTP, on_stop_signal, SA_RESTART);
    watch_signal(SIGCONT, on_continue_signal, SA_RESTART);
    // Run in the other order: the line is ended, then the title given back.
    std::atexit(terminal_restore);
    std::atexit(console_restore_title);
    std::atexit(console_end_line);
}

// Standard input stays what it was at start: asked once, so that the key
// poll costs nothing when it is not a terminal.
bool terminal_present() {
    static const bool present = isatty(STDIN_FILENO) == 1;
    return present;
}

bool terminal_in_foreground() {
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    return group != -1 && group == getpgrp();
}

bool terminal_take_keyboard() {
    // From the background, tcsetattr would stop the process (SIGTTOU): wait
    // until we are in front.
    if (!terminal_present() || !terminal_in_foreground()) return false;
    if (!original_saved.load()) {
        termios current;
        if (tcgetattr(STDIN_FILENO, &current) != 0) return false;
        original_settings = current;
        original_saved.store(true);
        terminal_watch_ways_out();
    }
    // The settings are taken once: a stop signal handled on another thread
    // while this runs must never make key mode pass for the original.
    if (key_mode_on.load() && !key_mode_lost.exchange(false)) return true;
    key_mode_on.store(true);
    set_settings(key_mode_of(original_settings));
    return true;
}

void terminal_restore() {
    // Always the original once taken, so that no interleaving with a signal
    // handler can leave key mode behind at the end.
    if (!original_saved.load()) return;
    key_mode_on.store(false);
    const int saved_errno = errno;
    // Restoring from the background would otherwise stop us with SIGTTOU.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    sigaction(SIGTTOU, &ignore, &previous);
    set_settings(original_settings);
    sigaction(SIGTTOU, &previous, nullptr);
    errno = saved_errno;
}
