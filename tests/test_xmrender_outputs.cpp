// Where xmrender writes: regular files through a temporary file and a rename,
// links followed, devices and FIFOs and standard output written in place;
// failures and signals leave no partial file; the command line's own rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/version.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "xm_writer/xm_writer.h"

namespace {

namespace fs = std::filesystem;

// Every test runs this binary, taken from the build's binary folder through QUILL_BIN_DIR.
const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";


// The render of the embedded song every output here is compared with.
std::vector<unsigned char> reference_render(const TempDir& dir, const char* frames) {
    // Without --song xmrender renders its embedded song, so this file is the reference that the
    // other outputs of the same frame count are compared with, byte for byte or past the header.
    const std::string path = dir.file("reference.wav");
    ProcessResult result = run_process({xmrender, "--frames", frames, path}, 60);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    std::vector<unsigned char> bytes = read_file_bytes(path);
    // Removed at once, so that later checks of dir.entries() see only what the test itself and
    // xmrender left behind.
    fs::remove(path);
    return bytes;
}

// A header whose sizes could not be corrected: the largest value in both.
void expect_streamed_wav(const std::vector<unsigned char>& wav, const std::vector<unsigned char>& reference) {
    ASSERT_EQ(wav.size(), reference.size());
    // In the 44-byte header the RIFF size sits at byte 4 and the data size at byte 40; an output
    // that cannot be seeked back keeps both at 0xFFFFFFFF, while every other byte must match the
    // reference.
    EXPECT_EQ(u32_at(wav, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(wav, 40), 0xFFFFFFFFu);
    EXPECT_TRUE(std::equal(wav.begin(), wav.begin() + 4, reference.begin()));
    EXPECT_TRUE(std::equal(wav.begin() + 8, wav.begin() + 40, reference.begin() + 8));
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), reference.begin() + 44)) << "the sound differs";
}

// Runs xmrender in a child prepared by `setup` (after fork, before exec);
// standard error goes to a file. Returns the wait status.
int run_prepared(const std::vector<std::string>& arguments, const std::function<void()>& setup,
                 const std::string& error_file, pid_t* started = nullptr,
                 const std::function<void(pid_t)>& while_running = {}) {
    // The child sends standard error to error_file and reads standard input from /dev/null, then
    // runs setup and execs. The parent runs while_running and only then waits.
    const pid_t child = fork();
    if (child == 0) {
        const int error = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error >= 0) dup2(error, STDERR_FILENO);
        const int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, STDIN_FILENO);
        setup();
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit skips the atexit handlers and stdio flushing that the
        // forked copy of the test process would otherwise run a second time.
        _exit(127);
    }
    if (started) *started = child;
    // Runs in the parent while the child may still be rendering, which is where tests send
    // signals. waitpid is not called until this returns.
    if (while_running) while_running(child);
    int status = 0;
    // The raw wait status is returned, so callers can tell a normal exit (WIFEXITED) from death by
    // a signal (WIFSIGNALED).
    waitpid(child, &status, 0);
    return status;
}

// Reads the whole file as text; used for the captured standard error.
std::string text_of(const std::string& path) {
    std::vector<unsigned char> bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Polls every 5 ms until a name outside known shows up in the folder, such as xmrender's temporary
// file. Returns false once the deadline passes without one.
bool wait_for_entry_other_than(const TempDir& dir, const std::vector<std::string>& known, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : dir.entries())
            if (std::find(known.begin(), known.end(), name) == known.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(XmRenderOutputs, AFifoIsWrittenInPlaceAndStaysAFifo) {
    TempDir dir;
    const std::vector<unsigned char> reference = reference_render(dir, "3000");
    const std::string fifo = dir.file("pipe.wav");
    // The FIFO takes the output's name, so xmrender finds an existing FIFO where a regular file
    // would be replaced.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opened before xmrender starts, without waiting for a writer; read until
    // the render has ended and nothing is left.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Set by the render thread only after run_process has returned, that is, after xmrender has
    // exited.
    std::atomic<bool> ended{false};
    ProcessResult result{};
    std::thread render([&] {
        result = run_process({xmrender, "--frames", "3000", fifo}, 60);
        ended = true;
    });
    std::vector<unsigned char> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // The flag is read before the read. If it was already set and the read then gives nothing,
        // everything written before the exit has been drained. Checking after the read could stop
        // while data is still queued.
        const bool was_ended = ended.load();
        pollfd wait_for{reader, POLLIN, 0};
        // Waits at most 50 ms for data; the non-blocking read below returns 0 or -1 whenever
        // nothing is there, including before xmrender has opened its end.
        poll(&wait_for, 1, 50);
        unsigned char buffer[65536];
        const ssize_t count = read(reader, buffer, sizeof buffer);
        if (count > 0) got.insert(got.end(), buffer, buffer + count);
        if (count <= 0 && was_ended) break;
    }
    render.join();
    close(reader);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    // lstat looks at the name itself: a temporary file renamed over it would show up here as a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    // A FIFO cannot be seeked, so the header keeps the streamed sizes.
    expect_streamed_wav(got, reference);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe.wav"});
}

TEST(XmRenderOutputs, ACharacterDeviceIsWrittenInPlaceAndStaysADevice) {
    TempDir dir;
    // A private node of the null device (1, 3): the same kind of output as
    // /dev/null, without putting the machine's own at stake.
    const std::string device = dir.file("null.wav");
    // Making a device node needs privilege and a folder not mounted nodev; without them the test
    // is skipped rather than failed.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    ProcessResult result = run_process({xmrender, "--frames", "3000", device}, 60);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    struct stat info {};
    ASSERT_EQ(lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
    // The same device numbers show that the node is the one made here, not a new one.
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"null.wav"});
}

TEST(XmRenderOutputs, ALinkIsFollowedAndKept) {
    TempDir dir;
    const std::vector<unsigned char> reference = reference_render(dir, "3000");
    fs::create_directory(dir.path / "real");
    struct Case {
        const char* what;
        std::string link_target;  // as written in the link
        std::string written;      // the file that must hold the render
    };
    // Ten bytes of 'x' that the render must fully overwrite; a leftover tail would make the
    // comparison with the reference fail.
    write_file_bytes(dir.file("real/old.wav"), std::vector<unsigned char>(10, 'x'));
    // The third case points at a file that does not exist yet, so following the link must create
    // the target.
    const Case cases[] = {
        {"relative link to a file", "real/old.wav", dir.file("real/old.wav")},
        {"absolute link to a file", dir.file("real/old.wav"), dir.file("real/old.wav")},
        {"link to a new file", "real/new.wav", dir.file("real/new.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = dir.file("link.wav");
        // The link is made anew in each case and removed at the end of the loop, so every case
        // starts from the same folder.
        fs::create_symlink(c.link_target, link);
        ProcessResult result = run_process({xmrender, "--frames", "3000", link}, 60);
        EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        // ASSERT ends this case at once: if the link became a regular file, the checks below would
        // read the wrong file.
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced";
        // The text of the link is unchanged, so a relative link stays relative.
        EXPECT_EQ(fs::read_symlink(link).string(), c.link_target);
        EXPECT_EQ(read_file_bytes(c.written), reference);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.wav", "real"}));
        fs::remove(link);
    }
    // After all cases only the two targets may be in real; a temporary file made beside a target
    // and never renamed would appear here.
    std::vector<std::string> real;
    for (const auto& entry : fs::directory_iterator(dir.path / "real")) real.push_back(entry.path().filename().string());
    std::sort(real.begin(), real.end());
    EXPECT_EQ(real, (std::vector<std::string>{"new.wav", "old.wav"})) << "no temporary file left beside the target";
}

TEST(XmRenderOutputs, ARegularFileKeepsItsPermissions) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    write_file_bytes(out, {1, 2, 3});
    // Mode 0640, which is unlikely to be the mode of a newly made file.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ProcessResult result = run_process({xmrender, "--frames", "100", out}, 60);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    // 444 bytes is the 44-byte header plus 100 frames of 4 bytes each.
    EXPECT_EQ(read_file_bytes(out).size(), 444u);
    // Masked with perms::all so that only the permission bits are compared, not the set-id or
    // sticky bits.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(XmRenderOutputs, StandardOutputGetsTheSameSound) {
    TempDir dir;
    const std::vector<unsigned char> reference = reference_render(dir, "5000");
    // "-" selects standard output, and the test expects the streamed header for it, as for the
    // FIFO.
    ProcessResult result = run_process({xmrender, "--frames", "5000", "-"}, 60);
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    expect_streamed_wav({result.standard_output.begin(), result.standard_output.end()}, reference);
    // The reference file was already removed, so an empty folder means no file was made for "-".
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// With standard output redirected to a regular file, that file can be seeked, so the whole output
// must equal the reference, real sizes included.
TEST(XmRenderOutputs, StandardOutputToAFileGetsTheRealSizes) {
    TempDir dir;
    const std::vector<unsigned char> reference = reference_render(dir, "5000");
    const std::string out = dir.file("redirected.wav");
    const int status = run_prepared({xmrender, "--frames", "5000", "-"},
                                    [&] {
                                        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                        // The child's standard output becomes the file before
                                        // exec, so xmrender inherits a seekable descriptor for
                                        // "-".
                                        dup2(file, STDOUT_FILENO);
                                    },
                                    dir.file("errors"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text_of(dir.file("errors"));
    EXPECT_EQ(read_file_bytes(out), reference);
}

TEST(XmRenderOutputs, TemporaryFileThatCannotBeMadeNamesTheFolder) {
    TempDir dir;
    const std::string folder = dir.file("missing");
    ProcessResult result = run_process({xmrender, "--frames", "10", folder + "/out.wav"}, 60);
    // Exit status 2 marks every failure in these tests, whether a usage error, an unloadable song
    // or a write that fails.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.standard_error, "xmrender: cannot create a temporary file in the folder '" + folder + "' for '" +
                                         folder + "/out.wav': No such file or directory\n");
    // An existing directory given as the output is refused with its own message, before any
    // temporary file is made.
    result = run_process({xmrender, "--frames", "10", dir.path.string()}, 60);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.standard_error, "xmrender: cannot write '" + dir.path.string() + "': it is a directory\n");
}

// The song is freed once whatever fails; run under AddressSanitizer this
// catches a second free after the render.
TEST(XmRenderOutputs, AWriteThatFailsAfterTheRenderLeavesNoFile) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    // Both lengths pass the limit: 8000 frames give 44 + 8000 * 4 = 32044 bytes and 100000 frames
    // give 400044 bytes, while the limit is 28 * 1024 = 28672.
    for (const char* frames : {"8000", "100000"}) {
        SCOPED_TRACE(frames);
        const int status = run_prepared({xmrender, "--frames", frames, out},
                                        [] {
                                            // With SIGXFSZ ignored, a write past RLIMIT_FSIZE
                                            // fails with EFBIG ("File too large") instead of
                                            // killing the process, so xmrender's own error path
                                            // runs.
                                            signal(SIGXFSZ, SIG_IGN);
                                            const rlimit limit{28 * 1024, 28 * 1024};
                                            setrlimit(RLIMIT_FSIZE, &limit);
                                        },
                                        dir.file("errors"));
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << text_of(dir.file("errors"));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(text_of(dir.file("errors")), "xmrender: cannot write '" + out + "': File too large\n");
        // Only the error file is left, so the temporary file was removed after the failed write.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"errors"});
    }
}

TEST(XmRenderOutputs, EachEndingSignalLeavesNoPartialFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM}) {
        // Each signal gets a fresh TempDir, so a leftover from one case cannot pass or fail the
        // next.
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        bool partial_seen = false;
        const int status = run_prepared(
            {xmrender, "--seconds", "1800", dir.file("long.wav")},
            [] {
                // SIGQUIT's default action dumps core; a core limit of 0 keeps that case from
                // writing a core file.
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
            },
            dir.file("errors"), nullptr,
            [&](pid_t child) {
                // Half an hour takes seconds to render: the temporary file is there long before.
                partial_seen = wait_for_entry_other_than(dir, {"errors"}, 20);
                // Sent once the temporary file exists, or after 20 seconds if it never appeared;
                // in that case partial_seen fails the test.
                kill(child, signal_number);
            });
        EXPECT_TRUE(partial_seen);
        // xmrender must die by the same signal, not exit with a status, so that its parent sees
        // the real cause of death.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"errors"});
    }
}

TEST(XmRenderOutputs, ASignalIgnoredAtStartStaysIgnored) {
    for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        const int status = run_prepared(
            {xmrender, "--seconds", "40", dir.file("out.wav")}, [&] { signal(signal_number, SIG_IGN); },
            dir.file("errors"), nullptr, [&](pid_t child) {
                // The signal arrives mid-render, after the temporary file exists.
                wait_for_entry_other_than(dir, {"errors"}, 20);
                kill(child, signal_number);
            });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // The render finished despite the signal: 40 s * 44100 frames/s * 4 bytes = 7056000 bytes,
        // plus the 44-byte header, gives 7056044.
        EXPECT_EQ(read_file_bytes(dir.file("out.wav")).size(), 44u + 40u * 44100 * 4);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"errors", "out.wav"}));
    }
}

TEST(XmRenderOutputs, LengthsArePlainDecimal) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    // 79380001 is one frame over 1800 s * 44100 = 79380000, and "1800.01" is just over the same
    // 1800-second ceiling; the others are signs, spaces, other bases, exponents, special values
    // and malformed decimals.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"--frames", "0x10"}, {"--frames", " 5"},  {"--frames", "+5"},   {"--frames", "-0"},
        {"--frames", "1e3"},  {"--frames", "5 "},  {"--frames", ""},     {"--frames", "79380001"},
        {"--frames", "99999999999999999999999"}, {"--frames", "1.0"}, {"--frames", "-5"}, {"--frames", "12x"},
        {"--seconds", "0x10"}, {"--seconds", " 5"}, {"--seconds", "+5"}, {"--seconds", "-0"},
        {"--seconds", "1e3"},  {"--seconds", "inf"}, {"--seconds", ".5"}, {"--seconds", "5."},
        {"--seconds", "1800.01"}, {"--seconds", ""}, {"--seconds", "1,5"}, {"--seconds", "nan"},
    };
    for (const auto& [option, value] : refused) {
        ProcessResult result = run_process({xmrender, option, value, out}, 60);
        EXPECT_EQ(result.exit_code, 2) << option << " '" << value << "'";
        // A usage error: the reason, naming the value, then the pointer to --help.
        const std::string pointer = "\nTry 'xmrender --help'.\n";
        // The first newline must be the one that starts the pointer, so the reason takes exactly
        // one line.
        EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - pointer.size()) << result.standard_error;
        EXPECT_EQ(result.standard_error.find(pointer), result.standard_error.size() - pointer.size());
        EXPECT_NE(result.standard_error.find(std::string("'") + value + "'"), std::string::npos)
            << result.standard_error;
        // A refused length makes no output file at all.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << option << " '" << value << "'";
    }
    // Leading zeros are allowed ("0012" is 12 frames), and 0.01 s maps to 0.01 * 44100 = 441
    // frames.
    const std::vector<std::tuple<const char*, const char*, std::size_t>> accepted = {
        {"--frames", "0", 0}, {"--frames", "0012", 12}, {"--seconds", "0", 0},
        {"--seconds", "0.01", 441}, {"--seconds", "1", 44100},
    };
    for (const auto& [option, value, frames] : accepted) {
        ProcessResult result = run_process({xmrender, option, value, out}, 60);
        EXPECT_EQ(result.exit_code, 0) << option << " '" << value << "': " << result.standard_error;
        // The size is 44 header bytes plus 4 bytes per frame; 0 frames leave just the header.
        EXPECT_EQ(read_file_bytes(out).size(), 44 + 4 * frames) << option << " '" << value << "'";
        // Removed so that each case's size is that of its own render.
        fs::remove(out);
    }
}

TEST(XmRenderOutputs, HelpVersionAndUsageErrors) {
    ProcessResult help = run_process({xmrender, "--help"}, 60);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.standard_error, "");
    // rfind with position 0 matches only at the start, so the help text must begin with these two
    // usage lines.
    EXPECT_EQ(help.standard_output.rfind("usage: xmrender [--song FILE] [--replay compact|tracker|protracker]\n"
                                         "                [--stereo PERCENT] [--seconds S | --frames N] OUT.wav\n",
                                         0),
              0u)
        << help.standard_output;
    // --check appears elsewhere in the help text, not in the usage lines.
    EXPECT_NE(help.standard_output.find("--check FILE"), std::string::npos);

    ProcessResult version = run_process({xmrender, "--version"}, 60);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.standard_output, std::string("xmrender ") + quill_version + "\n");
    EXPECT_EQ(version.standard_error, "");
    // The short spellings quillamoro takes too.
    ProcessResult short_help = run_process({xmrender, "-h"}, 60);
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_EQ(short_help.standard_output, help.standard_output);
    ProcessResult short_version = run_process({xmrender, "-V"}, 60);
    EXPECT_EQ(short_version.exit_code, 0);
    EXPECT_EQ(short_version.standard_output, version.standard_output);

    TempDir dir;
    const std::string out = dir.file("out.wav");
    // Each case is a usage error: exit 2, nothing on standard output, one reason line, then the
    // --help pointer.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{xmrender, "--bogus", out}, "unknown option '--bogus'"},
        {{xmrender, "-x", out}, "unknown option '-x'"},
        {{xmrender}, "no output file given"},
        {{xmrender, "--song"}, "--song needs a value"},
        {{xmrender, "--seconds", "1", "--frames", "10", out}, "give at most one of --seconds and --frames"},
        {{xmrender, "--frames", "10", out, out + "2"}, "more than one output file given"},
        {{xmrender, "--check", out, out}, "--check takes only the song and --replay, no other option or output"},
        {{xmrender, "--seconds", "1", ""}, "the output file name is empty"},
        {{xmrender, "--check", out, "--check", out}, "--check given more than once"},
        {{xmrender, "--song", out, "--song", out, out}, "--song given more than once"},
        {{xmrender, "--stereo", "101", out}, "--stereo wants a percentage from 0 to 100, not '101'"},
        {{xmrender, "--stereo", "+5", out}, "--stereo wants a percentage from 0 to 100, not '+5'"},
        {{xmrender, "--stereo", "", out}, "--stereo wants a percentage from 0 to 100, not ''"},
        {{xmrender, "--stereo", "5", "--stereo", "5", out}, "--stereo given more than once"},
        {{xmrender, out, "--stereo"}, "--stereo needs a value"},
        {{xmrender, "--check", out, "--stereo", "50"},
         "--check takes only the song and --replay, no other option or output"},
    };
    for (const auto& [arguments, line] : cases) {
        ProcessResult result = run_process(arguments, 60);
        EXPECT_EQ(result.exit_code, 2) << line;
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, "xmrender: " + line + "\nTry 'xmrender --help'.\n");
        // No case creates the output, even those that name a usable path.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
}

// An empty output name once made a complete temporary file in the current
// folder, named after nothing, and exited 0.
TEST(XmRenderOutputs, AnEmptyOutputNameWritesNothingAnywhere) {
    TempDir dir;
    // The working folder moves into dir so that anything made relative to an empty name would land
    // in dir where it can be seen; it is restored right after the run.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    ProcessResult result = run_process({xmrender, "--seconds", "1", ""}, 60);
    fs::current_path(before);
    EXPECT_EQ(result.exit_code, 2);
    // Exit 2 alone is not enough: the folder must also stay empty.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(XmRenderOutputs, SongsThatCannotBeLoadedSayWhy) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const std::vector<std::uint8_t> song = xm_write(xm_song_basic());
    write_file_bytes(dir.file("empty.xm"), {});
    write_file_bytes(dir.file("garbage.xm"), std::vector<unsigned char>(3000, 0x5A));
    // The first 100 bytes of a valid XM, below the 336 bytes the message gives for the XM header.
    write_file_bytes(dir.file("cut.xm"), std::vector<unsigned char>(song.begin(), song.begin() + 100));
    { std::ofstream(dir.file("huge.xm")); }
    // Sparse: no disk is used for the 2 GiB.
    fs::resize_file(dir.file("huge.xm"), (std::uintmax_t{1} << 31) + 1);
    const std::string d = dir.path.string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {d + "/missing.xm", "cannot read '" + d + "/missing.xm': no such file"},
        {d, "'" + d + "' is a directory, not a song file"},
        {d + "/empty.xm", "'" + d + "/empty.xm' is not a song (neither XM nor MOD)"},
        {d + "/garbage.xm", "'" + d + "/garbage.xm' is not a song (neither XM nor MOD)"},
        {d + "/cut.xm", "'" + d + "/cut.xm' is cut short: 100 bytes, the XM header alone takes 336"},
        {d + "/huge.xm", "'" + d + "/huge.xm' is too large: 2147483649 bytes, a song file holds at most 2147483647"},
    };
    // Taken after all inputs are made, so each case checks that no output appeared and no input
    // was removed.
    const std::vector<std::string> inputs = dir.entries();
    for (const auto& [path, line] : cases) {
        ProcessResult result = run_process({xmrender, "--song", path, "--frames", "10", out}, 60);
        EXPECT_EQ(result.exit_code, 2) << path;
        EXPECT_EQ(result.standard_error, "xmrender: " + line + "\n");
        EXPECT_EQ(dir.entries(), inputs);
    }
}

// Root reads any file, so the unreadable one is read as the unprivileged user.
TEST(XmRenderOutputs, AnUnreadableSongSaysWhatTheSystemSaid) {
    // Skipped where setpriv is missing, since a root run cannot otherwise drop to an unprivileged
    // user.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    TempDir dir;
    // Mode 0777 on the folder lets user 65534 reach the file, so the refusal comes from the file's
    // own mode.
    fs::permissions(dir.path, fs::perms::all);
    const std::string song = dir.file("locked.xm");
    write_file_bytes(song, xm_write(xm_song_basic()));
    // Mode 000: no one but root may read it.
    fs::permissions(song, fs::perms::none);
    std::vector<std::string> arguments = {xmrender, "--song", song, "--frames", "10", dir.file("out.wav")};
    // As root, setpriv runs xmrender as user and group 65534 with no extra groups, so the
    // permission check applies.
    if (geteuid() == 0)
        arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ProcessResult result = run_process(arguments, 60);
    EXPECT_EQ(result.exit_code, 2);
    // The text after the colon is the system's error text for EACCES.
    EXPECT_EQ(result.standard_error, "xmrender: cannot read '" + song + "': Permission denied\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"locked.xm"});
}

// A reader that goes away: SIGPIPE ends the render as it ends any pipeline;
// with SIGPIPE ignored, the failed write is one error line and status 2.
TEST(XmRenderOutputs, StandardOutputWhoseReaderIsGone) {
    TempDir dir;
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
        const int status = run_prepared({xmrender, "--frames", "100000", "-"},
                                        [&] {
                                            // The write end becomes standard output and both
                                            // original ends are closed before exec, so the pipe
                                            // has no reader at all.
                                            int ends[2];
                                            if (pipe(ends) != 0) _exit(126);
                                            dup2(ends[1], STDOUT_FILENO);
                                            close(ends[0]);
                                            close(ends[1]);
                                            // Set explicitly in both cases, so a disposition
                                            // inherited from whatever runs the tests cannot change
                                            // the result.
                                            signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
                                        },
                                        dir.file("errors"));
        if (ignored) {
            // With SIGPIPE ignored the write fails with EPIPE, which xmrender reports as one line
            // with status 2.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
            EXPECT_EQ(text_of(dir.file("errors")), "xmrender: cannot write standard output: Broken pipe\n");
        } else {
            // Death by SIGPIPE with nothing on standard error, as for any program in a pipeline
            // whose reader has quit.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
            EXPECT_EQ(text_of(dir.file("errors")), "");
        }
        // Standard output was a pipe, so nothing but the error file may appear in the folder.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"errors"});
    }
}
