// The real program with a command line: a song file to play on a terminal
// (status line and all), song files it must refuse, --help, --version and
// usage errors, and no status line when standard output is not a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/banner_reference.h"
#include "tests/support/on_terminal.h"
#include "tests/support/run_process.h"
#include "tests/support/status_lines.h"
#include "xm_writer/xm_writer.h"

namespace {
using Clock = std::chrono::steady_clock;

const std::string program_path = std::string(QUILL_BIN_DIR) + "/quillamoro";

// 50 order positions of one row at speed 3 (3 x 882 frames, 60 ms each),
// patterns 0 and 1 in turn: 3 s of song, where a file song ends.
constexpr int fixture_orders = 50;
std::vector<std::uint8_t> fixture_song() {
    XmSong song = xm_song_basic(2);
    song.name = "short song";
    song.speed = 3;
    song.patterns = {xm_pattern(1), xm_pattern(1)};
    xm_cell(song, 0, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(song, 1, 0, 0) = {56, 1, 0, 0, 0};
    song.orders.clear();
    for (int i = 0; i < fixture_orders; ++i) song.orders.push_back(static_cast<std::uint8_t>(i % 2));
    song.instruments[0].samples[0] = xm_sample_8bit({0, 90, 127, 90, 0, -90, -127, -90}, XM_LOOP_FORWARD, 0, 8);
    return xm_write(song);
}

struct TemporaryDirectory {
    std::string path;
    std::vector<std::string> files;
    TemporaryDirectory() {
        char pattern[] = "/tmp/quillamoro-song-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TemporaryDirectory() {
        for (const std::string& file : files) std::remove(file.c_str());
        rmdir(path.c_str());
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        files.push_back(file);
        return file;
    }
    std::string name(const std::string& name) {
        files.push_back(path + "/" + name);
        return files.back();
    }
};

std::size_t nonzero_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t count = 0;
    for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it)
        count += *it != 0;
    return count;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::vector<std::string> base_environment(const std::vector<std::string>& more) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// The line under the banner for the fixture: its own name and tracker.
const std::string fixture_credit = "Song: short song   Tracker: quillamoro xm_writer\n";

std::string title_and_banner() {
    return std::string(title_push) + "\x1B]0;" + reference_title() + "\a" +
           with_carriage_returns(reference_banner_utf8() + fixture_credit);
}

class SongArgument : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(program_path.c_str(), X_OK) != 0) FAIL() << program_path << " is missing: build the program";
    }
};
}  // namespace

// The frames of xmrender's render of a song under its default replay: its natural end.
std::int64_t natural_render_frames(const std::string& song) {
    const ProcessResult render = run_process({std::string(QUILL_BIN_DIR) + "/xmrender", "--song", song, "-"}, 60);
    EXPECT_EQ(render.exit_code, 0) << render.standard_error;
    return (static_cast<std::int64_t>(render.standard_output.size()) - 44) / 4;
}

// SDL hands the device 1024 frames a callback; the count the program stops
// by moves in those steps, and one more may be under way when it stops.
constexpr std::int64_t device_callback_frames = 1024;
// The disk driver goes on writing at real-time pace until the device is
// stopped; on a loaded machine (sanitizer builds, other jobs) the main loop's
// 10 ms poll and the stop can lag by a few hundred milliseconds (0.3 s seen
// under ThreadSanitizer beside two fuzzers). Far below the four seconds of a
// song that runs on past its end.
constexpr std::int64_t stop_lag_frames = 44100 / 2;

TEST_F(SongArgument, PlaysTheFileToItsNaturalEndWithAnAdvancingStatusLine) {
    TemporaryDirectory directory;
    const std::string song = directory.write("short.xm", fixture_song());
    const std::string capture = directory.name("device.raw");
    OnTerminal program({program_path, song},
                       base_environment({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture}));
    ASSERT_GT(program.pid, 0);
    const auto started = Clock::now();
    Clock::time_point ended;
    // The song is 3 s: it stops there, not four seconds after its last order
    // position is heard (and not two seconds early, when that position is
    // mixed).
    ASSERT_TRUE(program.wait_end(20, &ended)) << "did not end by itself";
    ASSERT_TRUE(WIFEXITED(program.status)) << "status " << program.status;
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
    EXPECT_GE(std::chrono::duration<double>(ended - started).count(), 3.0);
    EXPECT_LT(std::chrono::duration<double>(ended - started).count(), 6.0);
    EXPECT_EQ(program.errors, "");
    EXPECT_GT(nonzero_bytes(capture), 44100u) << "the device was given the song";
    // It stops at once at the natural end: the device got what the render
    // holds, up to the callbacks under way and the time the stop takes.
    const std::int64_t natural = natural_render_frames(song);
    EXPECT_EQ(natural, fixture_orders * 3 * 882);
    struct stat captured {};
    ASSERT_EQ(stat(capture.c_str(), &captured), 0);
    const std::int64_t captured_frames = static_cast<std::int64_t>(captured.st_size) / 4;
    EXPECT_GE(captured_frames, natural);
    EXPECT_LT(captured_frames, natural + 2 * device_callback_frames + stop_lag_frames);
    EXPECT_TRUE(same_settings(program.settings_at_start, program.settings()));

    const std::string banner = title_and_banner();
    ASSERT_EQ(program.said.compare(0, banner.size(), banner), 0) << "title and banner first";
    const StatusLines status = parse_status_lines(program.said.substr(banner.size()));
    ASSERT_TRUE(status.well_formed) << "not a status line: '" << status.problem << "'";
    EXPECT_TRUE(status.closed);
    EXPECT_TRUE(status.title_given_back) << "the terminal gets its own title back";
    // About ten looks a second for 5 s, rewritten only when the text changes.
    EXPECT_GE(status.texts.size(), 10u);
    EXPECT_LE(status.texts.size(), 70u);

    std::set<int> orders;
    std::string last_elapsed;
    for (const std::string& text : status.texts) {
        const StatusFields fields = status_fields(text);
        EXPECT_EQ(fields.song_length, fixture_orders) << text;
        EXPECT_EQ(fields.total, "00:03") << text;  // 3 s, from the song's own timing
        EXPECT_EQ(fields.pattern, fields.order % 2) << text;
        EXPECT_GE(fields.elapsed, last_elapsed) << text;  // mm:ss compares as text
        last_elapsed = fields.elapsed;
        orders.insert(fields.order);
    }
    EXPECT_GE(orders.size(), 5u) << "the position advances";
    EXPECT_GE(last_elapsed, "00:02") << "the time advances with the device";
}

// Two orders: one row, then a pattern of 256 rows that each last 496 ticks
// at 32 BPM (speed 31, EEF), hours of song. Its natural end is beyond 30
// minutes, so the program ends by the last-order rule: four seconds after
// order position 1 is heard, 2.4 s of sound in. The four seconds are the
// program's own (400 passes of at least 10 ms); when position 1 is heard is
// the sound device's pace, and SDL's dummy device, run beside other work
// under ThreadSanitizer, was seen to get there in well under 2.4 s of the
// clock. So the bound is the countdown's, and the last status line must
// show position 1.
TEST_F(SongArgument, AFileSongWithoutANaturalEndInThirtyMinutesEndsAfterItsLastOrder) {
    XmSong endless = xm_song_basic(2);
    endless.name = "short song";  // the credit line the banner is checked with
    endless.speed = 31;
    endless.bpm = 32;
    endless.patterns = {xm_pattern(1), xm_pattern(256)};
    endless.orders = {0, 1};
    xm_cell(endless, 0, 0, 0) = {49, 1, 0, 0, 0};
    for (int row = 0; row < 256; ++row) xm_cell(endless, 1, row, 1) = {0, 0, 0, 0xE, 0xEF};
    TemporaryDirectory directory;
    const std::string song = directory.write("endless.xm", xm_write(endless));
    OnTerminal program({program_path, song}, base_environment({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_GT(program.pid, 0);
    const auto started = Clock::now();
    Clock::time_point ended;
    ASSERT_TRUE(program.wait_end(30, &ended)) << "did not end by itself";
    ASSERT_TRUE(WIFEXITED(program.status)) << "status " << program.status;
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
    EXPECT_GE(std::chrono::duration<double>(ended - started).count(), 4.0);
    const std::string banner = title_and_banner();
    ASSERT_EQ(program.said.compare(0, banner.size(), banner), 0) << "title and banner first";
    const StatusLines status = parse_status_lines(program.said.substr(banner.size()));
    ASSERT_TRUE(status.well_formed) << status.problem;
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status_fields(status.texts.back()).total, "--:--");
    EXPECT_EQ(status_fields(status.texts.back()).order, 1) << "ended before the last order position was heard";
}

TEST_F(SongArgument, FilesItCannotPlayGetOneLineAndExitCode2WithTheTerminalUntouched) {
    TemporaryDirectory directory;
    std::vector<std::uint8_t> cut = fixture_song();
    cut.resize(100);
    struct Case {
        const char* what;
        std::string path;
        const char* reason;  // a word the line gives
    };
    const Case cases[] = {
        {"missing", directory.path + "/no-such-song.xm", "no such file"},
        {"garbage", directory.write("garbage.xm", std::vector<std::uint8_t>(4000, 0x5A)), "not a song"},
        {"empty", directory.write("empty.xm", {}), "not a song"},
        {"cut short", directory.write("cut.xm", cut), "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnTerminal program({program_path, c.path}, base_environment({"SDL_AUDIODRIVER=dummy"}));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.wait_end(10));
        ASSERT_TRUE(WIFEXITED(program.status)) << "status " << program.status;
        EXPECT_EQ(WEXITSTATUS(program.status), 2);
        EXPECT_EQ(program.said, "") << "nothing on the terminal";
        EXPECT_TRUE(same_settings(program.settings_at_start, program.settings()));
        ASSERT_FALSE(program.errors.empty());
        EXPECT_EQ(program.errors.find('\n'), program.errors.size() - 1) << "one line: " << program.errors;
        EXPECT_EQ(program.errors.rfind("quillamoro: ", 0), 0u) << program.errors;
        EXPECT_NE(program.errors.find(c.path), std::string::npos) << "names the file: " << program.errors;
        EXPECT_NE(program.errors.find(c.reason), std::string::npos) << program.errors;
    }
}

TEST_F(SongArgument, HelpVersionAndUsageErrors) {
    const ProcessResult help = run_process({program_path, "--help"}, 10);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.standard_output.rfind(
                  "usage: quillamoro [--replay compact|tracker|protracker] [--stereo PERCENT]\n", 0),
              0u)
        << help.standard_output;
    EXPECT_EQ(help.standard_error, "");

    const ProcessResult version = run_process({program_path, "--version"}, 10);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.standard_output, "quillamoro 1.3.0\n");
    EXPECT_EQ(version.standard_error, "");

    struct Case {
        std::vector<std::string> arguments;
        std::string first_line;
    };
    const Case cases[] = {
        {{"--bogus"}, "quillamoro: unknown option '--bogus'\n"},
        {{"-x", "song.xm"}, "quillamoro: unknown option '-x'\n"},
        {{"--seed", "7", "one.xm", "two.xm"}, "quillamoro: --seed needs --shuffle\n"},
        {{"--loop"}, "quillamoro: --loop needs a song, folder or playlist\n"},
        {{"--replay", "ft2", "song.xm"}, "quillamoro: --replay wants compact, tracker or protracker, not 'ft2'\n"},
        {{"--stereo", "200"}, "quillamoro: --stereo wants a percentage from 0 to 100, not '200'\n"},
        {{"--replay", "compact", "--replay", "tracker"}, "quillamoro: --replay given more than once\n"},
        {{"song.xm", "--replay"}, "quillamoro: --replay needs a value\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {program_path};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = run_process(arguments, 10, {"SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(result.exit_code, 2) << c.first_line;
        EXPECT_EQ(result.standard_output, "") << c.first_line;
        EXPECT_EQ(result.standard_error, c.first_line + "Try 'quillamoro --help'.\n") << "the reason and a pointer";
    }
}

TEST_F(SongArgument, NoStatusLineWhenStandardOutputIsNotATerminal) {
    TemporaryDirectory directory;
    const std::string song = directory.write("short.xm", fixture_song());
    const ProcessResult result =
        run_process({program_path, song}, 20, {"SDL_AUDIODRIVER=dummy", "LC_ALL=C"});
    ASSERT_FALSE(result.timed_out) << "did not end by itself";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_output, reference_banner_cp437() + fixture_credit)
        << "the banner, the song's own line and nothing else";
    EXPECT_EQ(result.standard_error, "");
}

// With no sound device and no terminal to press Escape in, nothing could end
// the program: it says why on standard error and exits with status 1, for a
// song from a file and for its own song alike.
TEST_F(SongArgument, NoSoundDeviceAndNoTerminalSaysSoAndExits1) {
    TemporaryDirectory directory;
    const std::string song = directory.write("short.xm", fixture_song());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{program_path, song}, std::vector<std::string>{program_path}}) {
        SCOPED_TRACE(arguments.size() == 2 ? "a song file" : "its own song");
        const ProcessResult result =
            run_process(arguments, 20, {"SDL_AUDIODRIVER=nosuchdriver", "LC_ALL=C"});
        ASSERT_FALSE(result.timed_out) << "still running: nothing could have ended it";
        EXPECT_EQ(result.exit_code, 1);
        const std::string& line = result.standard_error;
        EXPECT_EQ(line.rfind("quillamoro: no sound device (", 0), 0u) << line;
        EXPECT_NE(line.find("nosuchdriver"), std::string::npos) << "SDL's reason: " << line;
        EXPECT_TRUE(line.ends_with("); nothing will be heard\n")) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    }
}

// On a terminal without a sound device, a song from a file gets the same
// line on standard error, the status line says that nothing is heard, and
// Escape still ends the program with status 0.
TEST_F(SongArgument, NoSoundDeviceOnATerminalSaysSoAndWaitsForEscape) {
    TemporaryDirectory directory;
    const std::string song = directory.write("short.xm", fixture_song());
    OnTerminal program({program_path, song}, base_environment({"SDL_AUDIODRIVER=nosuchdriver"}));
    ASSERT_GT(program.pid, 0);
    const std::string banner = title_and_banner();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (program.said.find(no_sound_status) == std::string::npos && Clock::now() < deadline) program.collect(10);
    // Past the song's end and its countdown (5.2 s), it still waits.
    for (const auto until = Clock::now() + std::chrono::milliseconds(6000); Clock::now() < until;) program.collect(10);
    ASSERT_FALSE(program.wait_end(0.1)) << "ended without Escape";
    ASSERT_EQ(write(program.terminal, "\x1B", 1), 1);
    ASSERT_TRUE(program.wait_end(5));
    ASSERT_TRUE(WIFEXITED(program.status));
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
    EXPECT_EQ(program.errors.rfind("quillamoro: no sound device (", 0), 0u) << program.errors;
    EXPECT_EQ(program.errors.find('\n'), program.errors.size() - 1) << program.errors;
    ASSERT_EQ(program.said.compare(0, banner.size(), banner), 0) << "title, banner and the song's line first";
    const StatusLines status = parse_status_lines(program.said.substr(banner.size()));
    ASSERT_TRUE(status.well_formed) << status.problem;
    EXPECT_EQ(status.texts, std::vector<std::string>{no_sound_status});
}

// A file cut short plays (its missing bytes as silence) after one warning
// line that says where it ends.
TEST_F(SongArgument, ACutFileGetsOneWarningLineAndPlays) {
    TemporaryDirectory directory;
    std::vector<std::uint8_t> cut = fixture_song();
    cut.resize(cut.size() - 4);  // half of the sample's data
    const std::string song = directory.write("cut.xm", cut);
    const ProcessResult result = run_process({program_path, song}, 20, {"SDL_AUDIODRIVER=dummy", "LC_ALL=C"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_error, "quillamoro: warning: '" + song + "' is cut short at byte " +
                                         std::to_string(cut.size()) +
                                         ", inside sample 0 of instrument 1: at least 4 bytes are missing and play "
                                         "as silence: the rest of sample 0 of instrument 1\n");
}

namespace {

// Two songs on a terminal: the credit line of each as it starts, each on a
// line of its own above the status line, and the status line's song k of N.
TEST_F(SongArgument, AListShowsEachSongsCreditAndItsNumberInTheList) {
    TemporaryDirectory directory;
    const std::string first = directory.write("first.xm", fixture_song());
    const std::string second = directory.write("second.xm", fixture_song());
    OnTerminal program({program_path, first, second}, base_environment({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.wait_end(20)) << "both songs end, then the program";
    ASSERT_TRUE(WIFEXITED(program.status));
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
    EXPECT_EQ(program.errors, "");
    EXPECT_TRUE(same_settings(program.settings_at_start, program.settings()));

    // Title, banner and the first song's credit; the terminal turns each
    // line feed into CR LF.
    const std::string banner = title_and_banner();
    ASSERT_EQ(program.said.compare(0, banner.size(), banner), 0) << "title, banner and the first credit first";
    const std::string credit = "Song: short song   Tracker: quillamoro xm_writer\r\n";
    const std::size_t second_credit = program.said.find(credit, banner.size());
    ASSERT_NE(second_credit, std::string::npos) << program.said.substr(banner.size());
    // Before the second credit the status line is wiped: a carriage return,
    // spaces, a carriage return; the credit then starts at the line's start.
    ASSERT_GE(second_credit, 2u);
    EXPECT_EQ(program.said[second_credit - 1], '\r');
    EXPECT_EQ(program.said[second_credit - 2], ' ');

    // The status line's versions: each after a carriage return, padded with spaces.
    const auto versions = [](const std::string& said) {
        std::vector<std::string> texts;
        std::size_t at = 0;
        while ((at = said.find('\r', at)) != std::string::npos) {
            std::size_t end = said.find_first_of("\r\n", at + 1);
            if (end == std::string::npos) end = said.size();
            std::string text = said.substr(at + 1, end - at - 1);
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty()) texts.push_back(text);
            at = end;
        }
        return texts;
    };
    const std::vector<std::string> before = versions(program.said.substr(banner.size(), second_credit - banner.size()));
    const std::string rest = program.said.substr(second_credit + credit.size());
    const std::vector<std::string> after = versions(rest.substr(0, rest.find(title_pop)));
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const std::string& text : before) EXPECT_EQ(text.rfind("Song 1/2  Order ", 0), 0u) << text;
    for (const std::string& text : after) EXPECT_EQ(text.rfind("Song 2/2  Order ", 0), 0u) << text;
    EXPECT_EQ(rest.substr(rest.find(title_pop) - 2, 2), "\r\n") << "the line is closed";
    // The second song's clock starts again from 0.
    EXPECT_EQ(after.front().find("00:00 / 00:03"), after.front().size() - 13) << after.front();
}

}  // namespace
