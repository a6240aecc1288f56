// The keys of the console over a terminal: the decoder of its bytes, and the
// reader on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_keys.h"
#include "platform/key_decoder.h"

// gtest calls this PrintTo when an EXPECT_EQ on keys fails, so the failure shows key names rather
// than raw bytes.
void PrintTo(const ConsoleKey& key, std::ostream* out) {
    // Indexed by the enum's integer value, so the order here must follow the declaration order of
    // ConsoleKeyName.
    static const char* const names[] = {"character", "escape", "left", "right", "up", "down"};
    *out << names[static_cast<int>(key.name)];
    // A typed character also shows its code point in hex, e.g. é as "character U+e9".
    if (key.name == ConsoleKeyName::character) *out << " U+" << std::hex << static_cast<unsigned>(key.character);
}

namespace {
using Keys = std::vector<ConsoleKey>;

// Named keys carry character 0; these are the values the expectations below are written in.
constexpr ConsoleKey escape{ConsoleKeyName::escape, 0};
constexpr ConsoleKey left{ConsoleKeyName::left, 0};
constexpr ConsoleKey right{ConsoleKeyName::right, 0};
constexpr ConsoleKey up{ConsoleKeyName::up, 0};
constexpr ConsoleKey down{ConsoleKeyName::down, 0};
constexpr ConsoleKey typed(char32_t character) { return {ConsoleKeyName::character, character}; }

// Reads given to the decoder one after another; an empty one: no byte came
// within the wait. The wait runs out after the last read too.
Keys decode(const std::vector<std::string>& reads) {
    // A fresh decoder per call, so no partial sequence from one case reaches the next.
    KeyDecoder decoder;
    Keys keys;
    // Filled by the decoder only when a call returns true.
    ConsoleKey key{};
    for (const std::string& read : reads) {
        for (char byte : read) {
            // The cast keeps bytes of 0x80 and above from turning negative before they reach the
            // decoder.
            if (key_decoder_take(decoder, static_cast<unsigned char>(byte), key)) keys.push_back(key);
        }
        // An empty read stands for a wait that ran out: the decoder may then give out what it
        // held, e.g. a pending ESC as escape.
        if (read.empty() && key_decoder_wait_over(decoder, key)) keys.push_back(key);
    }
    // The final flush: without it a lone "\x1B" would yield no key at all.
    if (key_decoder_wait_over(decoder, key)) keys.push_back(key);
    return keys;
}

TEST(KeyDecoder, TurnsTheTerminalsBytesIntoKeys) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        Keys keys;
    };
    const Case cases[] = {
        {"a lone ESC, once the wait runs out", {"\x1B"}, {escape}},
        {"ESC ESC: two Escapes", {"\x1B\x1B"}, {escape, escape}},
        {"ESC, the wait, then [A typed", {"\x1B", "", "[A"}, {escape, typed('['), typed('A')}},
        {"arrows", {"\x1B[A\x1B[B\x1B[C\x1B[D"}, {up, down, right, left}},
        {"arrows in application cursor mode", {"\x1BOA\x1BOB\x1BOC\x1BOD"}, {up, down, right, left}},
        {"Ctrl+right, Shift+up, Alt+left", {"\x1B[1;5C\x1B[1;2A\x1B[1;3D"}, {right, up, left}},
        {"a modified arrow in application mode", {"\x1BO5B"}, {down}},
        {"F5, F1, Home, End, Ctrl+F5 dropped whole", {"\x1B[15~\x1BOP\x1B[H\x1BOF\x1B[15;5~x"}, {typed('x')}},
        {"the Linux console's F1", {"\x1B[[Ay"}, {typed('y')}},
        {"Alt+x dropped", {"\x1Bxy"}, {typed('y')}},
        {"Alt+e-acute dropped", {"\x1B\xC3\xA9z"}, {typed('z')}},
        {"ESC cuts a sequence short", {"\x1B[1;\x1B[A"}, {up}},
        {"a control byte cuts a sequence short", {"\x1B[1\x03q"}, {typed('q')}},
        {"printable ASCII", {" ~aZ0"}, {typed(' '), typed('~'), typed('a'), typed('Z'), typed('0')}},
        {"control bytes dropped", {"\t\r\n\x01\x08\x7F"}, {}},
        {"UTF-8 of two, three and four bytes",
         {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
         {typed(U'\u00E9'), typed(U'\u20AC'), typed(U'\U0001F3B5')}},
        {"invalid UTF-8 dropped: a stray continuation, overlong forms, a surrogate, beyond U+10FFFF",
         {"\x80\xC0\xAF\xE0\x81\x81\xED\xA0\x80\xF4\x90\x80\x80\xF5\x80" "a"},
         {typed('a')}},
        {"a character cut short by the next", {"\xE2\x82" "b"}, {typed('b')}},
        {"a character cut short by ESC", {"\xE2\x1B"}, {escape}},
        {"a C1 control dropped", {"\xC2\x85"}, {}},
        {"an arrow split across reads", {"\x1B", "[1;", "5", "D"}, {left}},
        {"a character split across reads", {"\xF0\x9F", "\x8E", "\xB5"}, {typed(U'\U0001F3B5')}},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.reads), c.keys);
    }
}

// Where the child reading the keys has its standard input.
enum class Input { own_terminal, background_on_terminal, pipe };

using Clock = std::chrono::steady_clock;
// Smaller than the six keys typed, so they must arrive over several calls.
constexpr std::size_t capacity = 2;
// How long the child keeps calling console_keys_read; the last ESC needs its wait to run out
// within this.
constexpr auto reading_time = std::chrono::milliseconds(600);
// A call waits 50 ms at most; the slack is for a loaded machine.
constexpr auto longest_call = std::chrono::milliseconds(400);

// In the child: reads keys for a while and reports them, after a byte 0
// when every call kept to its capacity and its time (1 otherwise).
void read_and_report(int ready, int report) {
    // One slot beyond capacity, so the count > capacity check below can catch a call that gives
    // too many.
    ConsoleKey keys[capacity + 1];
    // Called before signalling ready, so the parent types only after the reader has set up the
    // terminal; any keys this call gives are dropped.
    console_keys_read(keys, capacity);  // takes the terminal
    const char go = 0;
    // _exit skips the forked copy's atexit handlers and static destructors; status 2 marks a
    // failed pipe write.
    if (write(ready, &go, 1) != 1) _exit(2);
    Keys all;
    bool kept_limits = true;
    const auto end = Clock::now() + reading_time;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const std::size_t count = console_keys_read(keys, capacity);
        // A call fails the limits by giving more than asked for or by taking longer than
        // longest_call.
        if (count > capacity || Clock::now() - start > longest_call) kept_limits = false;
        // Clamped to capacity, so a bad count never copies past what the reader may have filled.
        all.insert(all.end(), keys, keys + (count > capacity ? capacity : count));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The report is this verdict byte, then each ConsoleKey as raw bytes; the parent is the same
    // program, so the layout matches on both ends.
    const char verdict = kept_limits ? 0 : 1;
    if (write(report, &verdict, 1) != 1) _exit(2);
    for (const ConsoleKey& key : all) {
        if (write(report, &key, sizeof key) != static_cast<ssize_t>(sizeof key)) _exit(2);
    }
    _exit(0);
}

struct Reading {
    bool kept_limits = false;
    Keys keys;
};

// Starts a child whose standard input is `input`, types `bytes` once it is
// reading, and takes its report.
testing::AssertionResult read_in_child(Input input, const std::string& bytes, Reading& reading) {
    // Descriptors left at -1 are the ones this input does not use; the close loop at the end skips
    // them.
    int terminal = -1, terminal_slave = -1, to_child[2] = {-1, -1}, ready[2], report[2];
    if (pipe(ready) != 0 || pipe(report) != 0) return testing::AssertionFailure() << "no pipes";
    if (input == Input::pipe ? pipe(to_child) != 0
                             : openpty(&terminal, &terminal_slave, nullptr, nullptr, nullptr) != 0)
        return testing::AssertionFailure() << "no input";
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(report[0]);
        // A new session has no controlling terminal, which TIOCSCTTY needs before it can make the
        // slave one.
        setsid();
        if (input == Input::pipe) {
            dup2(to_child[0], STDIN_FILENO);
        } else {
            ioctl(terminal_slave, TIOCSCTTY, 0);
            dup2(terminal_slave, STDIN_FILENO);
        }
        // Here the reader is in a background group, so the expected result is a normal report with
        // no keys.
        if (input == Input::background_on_terminal) {
            // The session leader keeps the terminal in front, its keys
            // readable one by one as a shell's; a process of another group
            // reads.
            termios settings{};
            tcgetattr(STDIN_FILENO, &settings);
            // Without ICANON the terminal hands over bytes without waiting for a newline.
            settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            tcsetattr(STDIN_FILENO, TCSANOW, &settings);
            const pid_t reader = fork();
            if (reader == 0) {
                // Its own process group puts the reader behind the session leader's foreground
                // group.
                setpgid(0, 0);
                read_and_report(ready[1], report[1]);
            }
            int status = 0;
            waitpid(reader, &status, 0);
            // Passes the reader's exit status up; 3 when it ended by a signal.
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
        }
        read_and_report(ready[1], report[1]);
    }
    // Dropping the parent's write ends lets the reads of the report see end of file once the child
    // exits.
    close(ready[1]);
    close(report[1]);
    if (input == Input::pipe) close(to_child[0]);
    char go = 1;
    // If the child fails before writing the ready byte, this read returns 0 and nothing is typed.
    const bool started = read(ready[0], &go, 1) == 1;
    // For a terminal the bytes go into the master side, as if typed on a keyboard.
    const int typing = input == Input::pipe ? to_child[1] : terminal;
    if (started && write(typing, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return testing::AssertionFailure() << "cannot type";
    // A child stopped for reading a terminal from the background never
    // reports: it is ended (with the session, the terminal hangs up on it).
    pollfd report_ready{report[0], POLLIN, 0};
    // After 10 s the child is killed; its report pipe then closes and the read below finds
    // nothing.
    if (poll(&report_ready, 1, 10000) != 1) kill(child, SIGKILL);
    char verdict = 1;
    const bool reported = read(report[0], &verdict, 1) == 1;
    ConsoleKey key{};
    while (read(report[0], &key, sizeof key) == static_cast<ssize_t>(sizeof key)) reading.keys.push_back(key);
    reading.kept_limits = verdict == 0;
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {terminal, terminal_slave, to_child[1], ready[0], report[0]}) {
        if (fd >= 0) close(fd);
    }
    // Passing also needs the ready byte, the verdict byte and a zero exit status of the child.
    if (!started || !reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "the child did not report (status " << status << ")";
    return testing::AssertionSuccess();
}

TEST(ConsoleKeysRead, TakesTheKeysOfItsOwnTerminalOnly) {
    // Decodes to a, b, right (ESC[C), é, F5 (ESC[15~, dropped), z and a trailing ESC that becomes
    // escape only after its wait.
    const std::string bytes = "ab\x1B[C\xC3\xA9\x1B[15~z\x1B";
    struct Case {
        const char* what;
        Input input;
        Keys keys;
    };
    const Case cases[] = {
        {"its own terminal, in front: every key in order, the last ESC once its wait ran out",
         Input::own_terminal,
         {typed('a'), typed('b'), right, typed(U'\u00E9'), typed('z'), escape}},
        {"a terminal where another process group is in front", Input::background_on_terminal, {}},
        {"a pipe", Input::pipe, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reading reading;
        ASSERT_TRUE(read_in_child(c.input, bytes, reading));
        // Checked apart from the keys, so a reader that gives the right keys but breaks a limit
        // still fails.
        EXPECT_TRUE(reading.kept_limits) << "a call gave more keys than asked for, or waited too long";
        EXPECT_EQ(reading.keys, c.keys);
    }
}
}  // namespace
