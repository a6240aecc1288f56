#include "tools/render_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t temporary_ready = 0;

constexpr int MAX_LINK_HOPS = 40;

std::string in_quotes(const std::string& path) { return "'" + path + "'"; }

#ifdef _WIN32
constexpr char path_separators[] = "/\\";
#else
constexpr char path_separators[] = "/";
#endif

// What a path names, for choosing how to write it.
enum class PathKind { missing, regular, directory, link, other };

// --- The system's own calls -------------------------------------------------
#ifdef _WIN32

// Ctrl+C, Ctrl+Break and termination: what the C runtime turns into signals.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGBREAK};

// The temporary file, for the signal handler: written before the flag is set,
// read only while it is set. Names go to the system in UTF-16.
wchar_t temporary_path[4096];

void remove_temporary_file() { DeleteFileW(temporary_path); }

void on_ending_signal(int signal_number) {
    if (temporary_ready) remove_temporary_file();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_signal(int signal_number) {
    // std::signal reports what was there: an ignored signal is put back.
    if (std::signal(signal_number, on_ending_signal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
}

// Symbolic links are not followed (they need a privilege to make on
// Windows): a link is replaced like a file.
PathKind path_kind(const std::string& path, int& error) {
    struct _stat64 info {};
    if (_wstat64(wide_from_utf8(path).c_str(), &info) != 0) {
        error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return PathKind::missing;
    }
    error = 0;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::directory;
    return (info.st_mode & _S_IFMT) == _S_IFREG ? PathKind::regular : PathKind::other;
}

std::string link_target(const std::string&, int& error) {
    error = EINVAL;
    return {};
}

std::FILE* open_for_writing(const std::string& path) { return _wfopen(wide_from_utf8(path).c_str(), L"wb"); }

// A new file at temporary_path (target + ".partial-" + six characters) that
// nobody else has; returns errno's value on failure.
int create_temporary(const std::string& target, std::FILE*& file) {
    static unsigned counter = 0;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const unsigned tag = (GetTickCount() ^ (GetCurrentProcessId() << 12) ^ (++counter * 2654435761u)) & 0xFFFFFF;
        static constexpr char digits[] = "0123456789abcdef";
        char suffix[] = ".partial-000000";
        for (int i = 0; i < 6; ++i) suffix[sizeof suffix - 2 - i] = digits[(tag >> (4 * i)) & 15];
        const std::wstring path = wide_from_utf8(target + suffix);
        if (path.size() >= sizeof temporary_path / sizeof temporary_path[0]) return ENAMETOOLONG;
        std::memcpy(temporary_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        const int descriptor =
            _wopen(temporary_path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0) {
            error = errno;
            continue;
        }
        temporary_ready = 1;
        file = _fdopen(descriptor, "wb");
        if (file) return 0;
        error = errno;
        _close(descriptor);
        remove_temporary_file();
        temporary_ready = 0;
        return error;
    }
    return error;
}

int replace_with_temporary(const std::string& target) {
    if (MoveFileExW(temporary_path, wide_from_utf8(target).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

std::FILE* standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

// Only a disk file can go back to rewrite the header.
bool find_start(std::FILE* file, std::int64_t& start) {
    const int descriptor = _fileno(file);
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK) return false;
    start = _telli64(descriptor);
    return start >= 0;
}

#else

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

// The temporary file, for the signal handler: written before the flag is set,
// read only while it is set.
char temporary_path[4096];

void remove_temporary_file() { unlink(temporary_path); }

void on_ending_signal(int signal_number) {
    if (temporary_ready) remove_temporary_file();
    // The action went back to the default on entry (SA_RESETHAND): raised
    // again, the signal ends the process as soon as the handler returns.
    raise(signal_number);
}

void watch_signal(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
}

// A name that is missing, or has a non-folder on its way, is a new file.
PathKind path_kind(const std::string& path, int& error) {
    struct stat info {};
    error = 0;
    if (lstat(path.c_str(), &info) != 0) {
        error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return PathKind::missing;
    }
    if (S_ISLNK(info.st_mode)) return PathKind::link;
    if (S_ISDIR(info.st_mode)) return PathKind::directory;
    return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
}

std::string link_target(const std::string& path, int& error) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0 || length == static_cast<ssize_t>(sizeof target)) {
        error = length < 0 ? errno : ENAMETOOLONG;
        return {};
    }
    error = 0;
    return std::string(target, static_cast<std::size_t>(length));
}

std::FILE* open_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

// The finished file gets the mode a plain write would give it: the target's
// own when it exists, else what the umask leaves of rw-rw-rw-.
mode_t finished_mode(const std::string& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) return info.st_mode & 0777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int create_temporary(const std::string& target, std::FILE*& file) {
    const std::string pattern = target + ".partial-XXXXXX";
    if (pattern.size() >= sizeof temporary_path) return ENAMETOOLONG;
    const mode_t mode = finished_mode(target);
    std::memcpy(temporary_path, pattern.c_str(), pattern.size() + 1);
    // Set first: a signal during mkstemp then removes what it may have made.
    temporary_ready = 1;
    const int descriptor = mkstemp(temporary_path);
    if (descriptor < 0) {
        temporary_ready = 0;
        return errno;
    }
    file = fdopen(descriptor, "wb");
    if (file && fchmod(descriptor, mode) == 0) return 0;
    const int error = errno;
    if (file) std::fclose(file);
    else close(descriptor);
    file = nullptr;
    remove_temporary_file();
    temporary_ready = 0;
    return error;
}

int replace_with_temporary(const std::string& target) {
    return std::rename(temporary_path, target.c_str()) == 0 ? 0 : errno;
}

std::FILE* standard_output() { return stdout; }

// Pipes, terminals and FIFOs cannot go back; a file opened for appending
// would put the rewritten header at its end.
bool find_start(std::FILE* file, std::int64_t& start) {
    const int descriptor = fileno(file);
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_APPEND)) return false;
    start = lseek(descriptor, 0, SEEK_CUR);
    return start >= 0;
}

#endif
// ----------------------------------------------------------------------------

// The folder a path is in, as the messages show it.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(path_separators);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Follows symbolic links to the path that is finally written.
bool final_target(const std::string& path, std::string& target, PathKind& kind, std::string& error) {
    target = path;
    for (int hops = 0;; ++hops) {
        int code = 0;
        kind = path_kind(target, code);
        if (code != 0) {
            error = "cannot write " + in_quotes(path) + ": " + std::strerror(code);
            return false;
        }
        if (kind != PathKind::link) return true;
        if (hops == MAX_LINK_HOPS) {
            error = "cannot write " + in_quotes(path) + ": too many levels of symbolic links";
            return false;
        }
        const std::string next = link_target(target, code);
        if (code != 0) {
            error = "cannot write " + in_quotes(path) + ": " + std::strerror(code);
            return false;
        }
        const std::size_t slash = target.find_last_of(path_separators);
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
}

void open_direct(RenderOutput& output, std::FILE* file) {
    output.file = file;
    output.final_path.clear();
    output.start = 0;
    // fseek takes a long: a start beyond it counts as not seekable.
    output.seekable = find_start(file, output.start) && output.start <= LONG_MAX;
}

}  // namespace

bool render_output_open(const char* path, RenderOutput& output, std::string& error) {
    const bool standard = std::strcmp(path, "-") == 0;
    output = RenderOutput{nullptr, standard ? "standard output" : in_quotes(path), {}, false, 0};
    if (standard) {
        open_direct(output, standard_output());
        return true;
    }
    std::string target;
    PathKind kind = PathKind::missing;
    if (!final_target(path, target, kind, error)) return false;
    if (kind == PathKind::directory) {
        error = "cannot write " + in_quotes(path) + ": it is a directory";
        return false;
    }
    if (kind == PathKind::other) {
        // A device, FIFO or socket: written where it is, never replaced.
        std::FILE* file = open_for_writing(path);
        if (!file) {
            error = "cannot write " + in_quotes(path) + ": " + std::strerror(errno);
            return false;
        }
        open_direct(output, file);
        return true;
    }
    const int created = create_temporary(target, output.file);
    if (created != 0) {
        error = "cannot create a temporary file in the folder " + in_quotes(folder_of(target)) + " for " +
                in_quotes(path) + ": " + std::strerror(created);
        return false;
    }
    output.final_path = target;
    output.seekable = true;
    output.start = 0;
    return true;
}

bool render_output_rewind(RenderOutput& output) {
    if (!output.seekable) return false;
    return std::fseek(output.file, static_cast<long>(output.start), SEEK_SET) == 0;
}

bool render_output_finish(RenderOutput& output, std::string& error) {
    std::FILE* file = output.file;
    output.file = nullptr;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    const int close_error = errno;
    if (!flushed || !closed) {
        error = "cannot write " + output.shown_name + ": " + std::strerror(!flushed ? flush_error : close_error);
        if (!output.final_path.empty()) {
            remove_temporary_file();
            temporary_ready = 0;
        }
        return false;
    }
    if (output.final_path.empty()) return true;
    const int replaced = replace_with_temporary(output.final_path);
    if (replaced != 0) remove_temporary_file();
    temporary_ready = 0;
    if (replaced != 0) {
        error = "cannot write " + output.shown_name + ": " + std::strerror(replaced);
        return false;
    }
    return true;
}

void render_output_abandon(RenderOutput& output) {
    if (output.file) std::fclose(output.file);
    output.file = nullptr;
    if (!output.final_path.empty() && temporary_ready) {
        remove_temporary_file();
        temporary_ready = 0;
    }
}

void render_output_watch_signals() {
    for (int signal_number : ending_signals) watch_signal(signal_number);
}
