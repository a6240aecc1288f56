// The real program on SDL's disk driver, which "plays" into a file at
// real-time pace: what it hands the device, and when it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_process.h"

namespace {

using Clock = std::chrono::steady_clock;
// 44100 frames a second at 4 bytes a frame: 176400 bytes a second.
constexpr std::size_t bytes_per_second = 44100 * 4;

// A temporary directory made by mkdtemp, with the path the device file is written to inside it;
// the destructor removes both files it may hold before the directory itself.
struct Capture {
    std::string directory;
    std::string file;
    Capture() {
        char pattern[] = "/tmp/quillamoro-e2e-XXXXXX";
        directory = mkdtemp(pattern);
        file = directory + "/device.raw";
    }
    ~Capture() {
        std::remove(file.c_str());
        std::remove((directory + "/render.wav").c_str());
        rmdir(directory.c_str());
    }
};

// Reads the whole file; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed stat counts as size 0, so a capture file not yet created reads as empty.
std::size_t file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// The program on a pseudo-terminal of its own, playing into the capture file.
struct RunningProgram {
    pid_t pid = -1;
    int terminal = -1;
    Clock::time_point started;

    // The child sets SDL's disk driver to write to the capture file and then runs the program,
    // exiting with 127 if exec fails; the parent makes the terminal non-blocking so drain returns
    // once nothing is left to read.
    RunningProgram(const std::string& program, const Capture& capture) {
        started = Clock::now();
        pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", capture.file.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(terminal, F_SETFL, O_NONBLOCK);
    }
    // Kills and reaps a child still running; after wait_exit has reaped it, pid is -1 and nothing
    // is sent.
    ~RunningProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0) close(terminal);
    }
    // Empties what the program printed so a full terminal buffer cannot stall its writes.
    void drain() {
        char buffer[1024];
        while (read(terminal, buffer, sizeof buffer) > 0) {
        }
    }
    // Waits up to `seconds` for the program to end; its exit code, or -1.
    int wait_exit(double seconds, Clock::time_point* ended = nullptr) {
        // Polls every 5 ms without blocking, draining the terminal each time; a signal death or
        // the deadline both give -1.
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            drain();
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                if (ended) *ended = Clock::now();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    // Sends a single escape byte, as a key press on the program's terminal.
    void press_escape() const { (void)!write(terminal, "\x1b", 1); }
};

// Waits until the capture holds `bytes` bytes after its leading silence; the
// moment it got there, or nothing on time-out.
bool wait_for_sound_bytes(RunningProgram& program, const Capture& capture, std::size_t bytes, double seconds,
                          Clock::time_point* reached) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The start of sound is searched for only until it is found; it is rounded down to a frame, so
    // a first nonzero byte at 4099 gives 4096.
    std::size_t silence = std::string::npos;
    while (Clock::now() < deadline) {
        program.drain();
        if (silence == std::string::npos) {
            std::vector<unsigned char> data = read_bytes(capture.file);
            for (std::size_t i = 0; i < data.size(); ++i) {
                if (data[i] != 0) {
                    silence = i & ~std::size_t{3};
                    break;
                }
            }
        }
        if (silence != std::string::npos && file_size(capture.file) >= silence + bytes) {
            if (reached) *reached = Clock::now();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Zero bytes counted from `from`, rounded down to a whole frame of 4 bytes so the comparison
// starts on a frame boundary.
std::size_t leading_zeros(const std::vector<unsigned char>& data, std::size_t from) {
    std::size_t i = from;
    while (i < data.size() && data[i] == 0) ++i;
    return (i - from) & ~std::size_t{3};
}

}  // namespace

TEST(PlaybackEndToEnd, TheDeviceGetsExactlyWhatXmrenderWrites) {
    Capture capture;
    RunningProgram program(std::string(QUILL_BIN_DIR) + "/quillamoro", capture);
    // The extra 4096 bytes past 10 seconds of sound make sure the device file holds every byte
    // compared below, since at most 10 seconds are compared.
    ASSERT_TRUE(wait_for_sound_bytes(program, capture, 10 * bytes_per_second + 4096, 40, nullptr));
    program.press_escape();
    EXPECT_EQ(program.wait_exit(5), 0);

    const std::string render = capture.directory + "/render.wav";
    // Renders the same 10 seconds to a WAV file, with up to 120 seconds allowed for the run.
    ProcessResult result = run_process({std::string(QUILL_BIN_DIR) + "/xmrender", "--seconds", "10", render}, 120);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;

    // The device plays silence before the ring is handed over; from the first
    // sound on, both must agree byte for byte.
    std::vector<unsigned char> device = read_bytes(capture.file);
    std::vector<unsigned char> rendered = read_bytes(render);
    // The 44 bytes are the WAV header, followed by exactly 10 seconds of samples.
    ASSERT_EQ(rendered.size(), 44 + 10 * bytes_per_second);
    const std::size_t device_start = leading_zeros(device, 0);
    const std::size_t render_start = 44 + leading_zeros(rendered, 44);
    const std::size_t compared = rendered.size() - render_start;
    // At least 9 seconds compared means the render's leading silence is under one second.
    ASSERT_GE(compared, 9 * bytes_per_second);
    ASSERT_GE(device.size(), device_start + compared);
    std::size_t first_difference = compared;
    for (std::size_t i = 0; i < compared; ++i) {
        if (device[device_start + i] != rendered[render_start + i]) {
            first_difference = i;
            break;
        }
    }
    // The offset of the first difference is reported in seconds of audio.
    EXPECT_EQ(first_difference, compared) << "first difference at second "
                                          << static_cast<double>(first_difference) / bytes_per_second;
}

// The short song: 108 order positions of 3 x 882 frames each.
constexpr std::size_t order_107_bytes = std::size_t{107} * 3 * 882 * 4;

// Waits until the device has been given the sound of orders 0 to 106, 107 × 3 × 882 × 4 = 1133496
// bytes after the silence, that is, the moment order 107 starts, and times the exit from there.
TEST(PlaybackEndToEnd, ASongThatReachesOrder107EndsTheProgramFourSecondsLater) {
    Capture capture;
    RunningProgram program(std::string(QUILL_BIN_DIR) + "/quillamoro_short_song", capture);
    Clock::time_point heard;
    ASSERT_TRUE(wait_for_sound_bytes(program, capture, order_107_bytes, 40, &heard));
    Clock::time_point ended;
    EXPECT_EQ(program.wait_exit(10, &ended), 0);
    const double after = std::chrono::duration<double>(ended - heard).count();
    // Four seconds of polling passes, plus the device's own buffer and the
    // 5 ms polls of the output thread.
    EXPECT_GE(after, 3.9);
    // The upper bound leaves 1.1 seconds over the four for the device's buffer and the polling.
    EXPECT_LE(after, 5.1);
}

// One second past the start of order 107, the program is already counting down; escape must end it
// with code 0 in under a second.
TEST(PlaybackEndToEnd, EscapeDuringTheCountdownEndsAtOnce) {
    Capture capture;
    RunningProgram program(std::string(QUILL_BIN_DIR) + "/quillamoro_short_song", capture);
    ASSERT_TRUE(wait_for_sound_bytes(program, capture, order_107_bytes + bytes_per_second, 40, nullptr));
    const auto pressed = Clock::now();
    program.press_escape();
    Clock::time_point ended;
    EXPECT_EQ(program.wait_exit(3, &ended), 0);
    EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 1.0);
}
