// Console output over standard output: the window title as the terminal's
// title escape sequence (where the terminal can give its own back), and text in code page 437 (what a Windows console
// shows) as UTF-8 where the locale speaks UTF-8, or as raw bytes; UTF-8 text
// and the cursor's move up a line for lines redrawn in place.
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console_lines.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace {
struct StandardStream {
    int descriptor;
};
StandardStream standard_output{STDOUT_FILENO};

// The console's last line has no line feed yet (a status line rewritten in
// place): the ways out end it, so that the shell's prompt starts on a line
// of its own.
std::atomic<bool> line_open{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in signal handlers");

bool name_says_utf8(const char* name) {
    std::string lower;
    for (const char* c = name; *c; ++c) lower += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The character set of the user's locale (LC_ALL, else LC_CTYPE, else LANG),
// asked without changing the program's own locale.
bool locale_speaks_utf8() {
    locale_t user_locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user_locale) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user_locale), "UTF-8") == 0;
        freelocale(user_locale);
        return utf8;
    }
    // A locale that is named but not installed here (common in containers):
    // its name still says what the terminal expects.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return name_says_utf8(value);
    }
    return false;
}

// Bytes of `text` that reached the descriptor.
std::size_t write_all(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = write(descriptor, text.data() + done, text.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count == -1 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

// Terminals that keep a stack of titles (xterm's "push title" and "pop
// title", CSI 22 t and CSI 23 t), by the TERM names they go by. Elsewhere a
// title we set would outlive the program, so none is set.
constexpr const char* title_stack_terminals[] = {"xterm", "foot", "alacritty", "wezterm", "contour"};

bool terminal_keeps_titles() {
    const char* term = std::getenv("TERM");
    if (!term) return false;
    for (const char* name : title_stack_terminals) {
        const std::size_t length = std::strlen(name);
        if (std::strncmp(term, name, length) == 0 && (term[length] == '\0' || term[length] == '-')) return true;
    }
    return false;
}

// The terminal's own title is pushed on its stack before ours is set, and
// popped back on the way out.
std::atomic<bool> title_pushed{false};
constexpr char push_title[] = "\x1B[22;0t";
constexpr char pop_title[] = "\x1B[23;0t";
}  // namespace

HANDLE GetStdHandle(DWORD which) { return which == STD_OUTPUT_HANDLE ? &standard_output : nullptr; }

BOOL SetConsoleTitleA(const char* title) {
    if (!title || !isatty(STDOUT_FILENO) || !terminal_keeps_titles()) return 0;
    terminal_watch_ways_out();
    std::string sequence;
    if (!title_pushed.exchange(true)) sequence = push_title;
    sequence += "\x1B]0;";
    for (const char* c = title; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // Control bytes (C0, DEL, C1) would end or escape the sequence.
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) continue;
        sequence += *c;
    }
    sequence += '\a';
    return write_all(STDOUT_FILENO, sequence) == sequence.size();
}

BOOL WriteConsoleA(HANDLE output, const void* buffer, DWORD count, LPDWORD written, LPVOID) {
    if (written) *written = 0;
    if (output != &standard_output || (!buffer && count > 0)) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    const bool utf8 = locale_speaks_utf8();
    const std::string text = utf8 ? cp437_to_utf8(bytes, count) : std::string(bytes, count);
    // Noted before the write: a signal that comes as soon as the text is out
    // must find the line open.
    if (count > 0) line_open.store(bytes[count - 1] != '\n');
    const std::size_t sent = write_all(standard_output.descriptor, text);
    if (sent == text.size()) {
        if (written) *written = count;
        return 1;
    }
    // Count the characters that got out whole.
    if (written) {
        std::size_t end = 0;
        DWORD characters = 0;
        while (characters < count) {
            end += utf8 ? cp437_to_utf8(bytes + characters, 1).size() : 1;
            if (end > sent) break;
            ++characters;
        }
        *written = characters;
    }
    return 0;
}

bool console_speaks_utf8(HANDLE) { return locale_speaks_utf8(); }

bool console_write_utf8(HANDLE output, const char* text, DWORD count) {
    if (output != &standard_output || (!text && count > 0)) return false;
    if (count == 0) return true;
    line_open.store(text[count - 1] != '\n');
    return write_all(standard_output.descriptor, std::string(text, count)) == count;
}

bool console_cursor_up(HANDLE output) {
    if (output != &standard_output) return false;
    constexpr char up[] = "\x1B[A";
    return write_all(standard_output.descriptor, up) == sizeof up - 1;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
    if (mode) *mode = 0;
    if (console != &standard_output) return 0;
    return isatty(standard_output.descriptor) == 1;
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (!info || console != &standard_output) return 0;
    *info = CONSOLE_SCREEN_BUFFER_INFO{};
    winsize size{};
    if (ioctl(standard_output.descriptor, TIOCGWINSZ, &size) != 0) return 0;
    const auto columns = static_cast<SHORT>(size.ws_col < 0x7FFF ? size.ws_col : 0x7FFF);
    const auto rows = static_cast<SHORT>(size.ws_row < 0x7FFF ? size.ws_row : 0x7FFF);
    info->dwSize = {columns, rows};
    info->srWindow = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    info->dwMaximumWindowSize = info->dwSize;
    return 1;
}

void console_restore_title() {
    if (!title_pushed.exchange(false)) return;
    const int saved_errno = errno;
    const ssize_t ignored = write(STDOUT_FILENO, pop_title, sizeof pop_title - 1);
    (void)ignored;
    errno = saved_errno;
}

void console_end_line() {
    if (!line_open.exchange(false)) return;
    const int saved_errno = errno;
    while (write(standard_output.descriptor, "\n", 1) == -1 && errno == EINTR) {
    }
    errno = saved_errno;
}
