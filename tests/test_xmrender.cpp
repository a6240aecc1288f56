// The render tool's command line: good renders, and every kind of bad input
// ending with one line on standard error, status 2 and no output file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"

namespace {

const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";


// Two seconds bound every render on damaged input; the time limit is generous
// for sanitizer builds on a busy machine, far below what a hang would take.
constexpr const char* RENDER_FRAMES = "88200";
constexpr double RENDER_TIME_LIMIT = 60;

// Renders `song` and checks what every input must give: status 0 with a
// complete WAV of the asked length (and, for a file cut short, one warning
// line that says where it ends), or status 2 with one line on standard error
// and no file. Never a signal, never the time limit, never a leftover.
// `cut`: the song is a whole file cut short, which the render must say.
void expect_clean_outcome(const TempDir& dir, const std::string& song, const std::string& what, bool cut = false) {
    const std::string out = dir.file("out.wav");
    ProcessResult result = run_process({xmrender, "--song", song, "--frames", RENDER_FRAMES, out}, RENDER_TIME_LIMIT);
    ASSERT_FALSE(result.timed_out) << what;
    ASSERT_EQ(result.signal, 0) << what << "\n" << result.standard_error;
    ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 2) << what << ": status " << result.exit_code << "\n"
                                                                << result.standard_error;
    const std::string song_name = std::filesystem::path(song).filename().string();
    std::vector<std::string> expected_entries = {song_name};
    if (result.exit_code == 0) {
        const std::string warning = "xmrender: warning: '" + song + "' is cut short at byte " +
                                    std::to_string(std::filesystem::file_size(song)) + ", inside ";
        if (cut || !result.standard_error.empty()) {
            EXPECT_EQ(result.standard_error.rfind(warning, 0), 0u) << what << "\n" << result.standard_error;
            EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - 1) << what;
        }
        EXPECT_EQ(read_file_bytes(out).size(), 44u + 88200u * 4) << what;
        expected_entries.push_back("out.wav");
    } else {
        EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - 1) << what;
        EXPECT_EQ(result.standard_error.rfind("xmrender: ", 0), 0u) << what;
    }
    std::vector<std::string> entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    std::sort(expected_entries.begin(), expected_entries.end());
    EXPECT_EQ(entries, expected_entries) << what;
    std::remove(out.c_str());
}

// Where a song file's parts begin, walked from its own header fields: the
// cut points land inside the header, the order table, the patterns, the
// instrument headers, the sample headers and the sample data.
std::vector<std::size_t> cut_points(const std::vector<unsigned char>& file) {
    std::set<std::size_t> cuts = {0, 1, 16, 17, 40, 60, 62, 70, 79, 80, 200, 335, 336};
    std::size_t at = 60 + u32_at(file, 60);
    const std::uint32_t pattern_count = u16_at(file, 70);
    const std::uint32_t instrument_count = u16_at(file, 72);
    const std::size_t patterns_start = at;
    for (std::uint32_t i = 0; i < pattern_count && at + 9 <= file.size(); ++i) {
        if (i == 0 || i == pattern_count / 2) {
            cuts.insert(at + 4);                   // inside the pattern header
            cuts.insert(at + 9 + u16_at(file, at + 7) / 2);  // inside the packed data
        }
        at += u32_at(file, at) + u16_at(file, at + 7);
    }
    cuts.insert(patterns_start + (at - patterns_start) * 3 / 4);
    for (std::uint32_t i = 0; i < instrument_count && at + 29 <= file.size(); ++i) {
        const std::uint32_t samples = u16_at(file, at + 27);
        const std::size_t headers = at + u32_at(file, at);
        std::size_t data = headers + 40 * samples;
        std::size_t data_bytes = 0;
        for (std::uint32_t j = 0; j < samples && headers + 40 * j + 4 <= file.size(); ++j)
            data_bytes += u32_at(file, headers + 40 * j);
        if (i == 0 || i == instrument_count - 1) {
            cuts.insert(at + 2);           // the instrument header size
            cuts.insert(at + 28);          // the number of samples
            cuts.insert(at + 150);         // the envelopes
            cuts.insert(headers + 6);      // the first sample header
            cuts.insert(data + 1);         // the first value
            cuts.insert(data + data_bytes / 2);
        }
        at = data + data_bytes;
    }
    cuts.insert(file.size() - 1);
    std::vector<std::size_t> inside;
    for (std::size_t cut : cuts)
        if (cut < file.size()) inside.push_back(cut);
    return inside;
}

}  // namespace

TEST(XmRender, WritesTheRequestedFramesAsA16BitStereoWav) {
    TempDir dir;
    ProcessResult result = run_process({xmrender, "--frames", "1000", dir.file("a.wav")}, 60);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    std::vector<unsigned char> wav = read_file_bytes(dir.file("a.wav"));
    ASSERT_EQ(wav.size(), 44u + 4000u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32_at(wav, 4), 36u + 4000u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 24), 44100u);   // frames per second
    EXPECT_EQ(u32_at(wav, 28), 176400u);  // bytes per second
    EXPECT_EQ(wav[22], 2);                // channels
    EXPECT_EQ(wav[34], 16);               // bits
    EXPECT_EQ(u32_at(wav, 40), 4000u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.wav"});  // no leftovers

    // Seconds count frames at 44,100 Hz, and a shorter render is a prefix of a longer one.
    result = run_process({xmrender, "--seconds", "0.5", dir.file("b.wav")}, 60);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    std::vector<unsigned char> longer = read_file_bytes(dir.file("b.wav"));
    ASSERT_EQ(longer.size(), 44u + 22050u * 4);
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), longer.begin() + 44));
}

// Bad lengths are usage errors, with a second line (test_xmrender_outputs).
TEST(XmRender, BadInputEndsWithOneLineStatus2AndNoFile) {
    TempDir dir;
    write_file_bytes(dir.file("noise.xm"), std::vector<unsigned char>(5000, 0x5A));
    write_file_bytes(dir.file("empty.xm"), {});
    const std::string out = dir.file("out.wav");
    const std::vector<std::vector<std::string>> cases = {
        {xmrender, "--song", dir.file("missing.xm"), out},            // missing file
        {xmrender, "--song", dir.path.string(), out},                          // a directory
        {xmrender, "--song", dir.file("noise.xm"), out},              // not an XM file
        {xmrender, "--song", dir.file("empty.xm"), out},
        {xmrender, "--frames", "10", dir.file("no/such/dir/out.wav")},  // unwritable output
    };
    for (const auto& arguments : cases) {
        ProcessResult result = run_process(arguments, 60);
        std::string shown;
        for (const auto& argument : arguments) shown += argument + " ";
        EXPECT_EQ(result.exit_code, 2) << shown;
        ASSERT_FALSE(result.standard_error.empty()) << shown;
        EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - 1) << shown;
        EXPECT_EQ(result.standard_error.rfind("xmrender: ", 0), 0u) << shown;
        EXPECT_EQ(access(out.c_str(), F_OK), -1) << shown;
        EXPECT_EQ(dir.entries().size(), 2u) << shown;  // only the two inputs
    }
}

TEST(XmRender, AReplayItDoesNotKnowIsAUsageError) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    struct Case {
        std::vector<std::string> arguments;
        std::string first_line;
    };
    const Case cases[] = {
        {{"--replay", "ft2", out}, "xmrender: --replay wants compact, tracker or protracker, not 'ft2'\n"},
        {{"--replay", "compact", "--replay", "compact", out}, "xmrender: --replay given more than once\n"},
        {{out, "--replay"}, "xmrender: --replay needs a value\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {xmrender};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = run_process(arguments, 60);
        EXPECT_EQ(result.exit_code, 2) << c.first_line;
        EXPECT_EQ(result.standard_error, c.first_line + "Try 'xmrender --help'.\n");
        EXPECT_EQ(access(out.c_str(), F_OK), -1) << c.first_line;
    }
}

// A song from a file plays by its format unless --replay says otherwise: a
// MOD renders with protracker, and a replay of the other format is refused
// with the loader's reason.
TEST(XmRender, AFileRendersByItsFormatsReplay) {
    TempDir dir;
    const std::string corpus = QUILL_CORPUS_DIR;
    const std::string mod = corpus + "/gemdropx--citron.mod";
    const std::string xm = corpus + "/bomberclone-data--zb-tnt.xm";
    const auto render = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {xmrender, "--frames", "20000"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("-");
        return run_process(command, 60);
    };
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> same_as;  // empty: refused
    } cases[] = {
        {{"--song", mod}, {"--song", mod, "--replay", "protracker"}},
        {{"--song", xm}, {"--song", xm, "--replay", "tracker"}},
        {{"--song", mod, "--replay", "tracker"}, {}},
        {{"--song", mod, "--replay", "compact"}, {}},
        {{"--song", xm, "--replay", "protracker"}, {}},
    };
    for (const auto& c : cases) {
        const ProcessResult result = render(c.arguments);
        SCOPED_TRACE(c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[3] : ""));
        if (c.same_as.empty()) {
            EXPECT_EQ(result.exit_code, 2);
            EXPECT_EQ(result.standard_output, "");
            EXPECT_NE(result.standard_error.find(std::string("the ") + c.arguments[3] + " replay"), std::string::npos)
                << result.standard_error;
            continue;
        }
        EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        EXPECT_EQ(result.standard_output.size(), 44u + 20000u * 4);
        EXPECT_EQ(result.standard_output, render(c.same_as).standard_output);
    }
}

// --stereo 100 is the render without it, bit for bit (the built-in song's
// compact render above all); 0 makes left and right the same, and between
// them the sides come closer while the sum stays.
TEST(XmRender, StereoNarrowsTheRenderAndLeavesFullWidthAlone) {
    const std::string song = std::string(QUILL_CORPUS_DIR) + "/bomberclone-data--zb-tnt.xm";
    const auto samples = [](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {xmrender, "--frames", "44100"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("-");
        const ProcessResult result = run_process(command, 60);
        EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        std::vector<std::int16_t> values((result.standard_output.size() - 44) / 2);
        std::memcpy(values.data(), result.standard_output.data() + 44, values.size() * 2);
        return values;
    };
    const auto sides_apart = [](const std::vector<std::int16_t>& values) {
        std::int64_t apart = 0;
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) apart += std::abs(values[i] - values[i + 1]);
        return apart;
    };
    for (const std::vector<std::string>& song_arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--song", song}}) {
        SCOPED_TRACE(song_arguments.empty() ? "the built-in song" : song);
        std::vector<std::string> arguments = song_arguments;
        const std::vector<std::int16_t> plain = samples(arguments);
        ASSERT_GT(sides_apart(plain), 0) << "a render with both sides alike would prove nothing";
        arguments.insert(arguments.end(), {"--stereo", "100"});
        EXPECT_EQ(samples(arguments), plain);
        arguments.back() = "0";
        EXPECT_EQ(sides_apart(samples(arguments)), 0);
        arguments.back() = "50";
        const std::vector<std::int16_t> half = samples(arguments);
        const std::int64_t apart = sides_apart(half);
        EXPECT_GT(apart, sides_apart(plain) * 45 / 100);
        EXPECT_LT(apart, sides_apart(plain) * 55 / 100);
        for (std::size_t i = 0; i < plain.size(); i += 2)
            ASSERT_LE(std::abs((half[i] + half[i + 1]) - (plain[i] + plain[i + 1])), 2) << "frame " << i / 2;
    }
}

TEST(XmRender, TruncatedRealSongsLoadOrFailCleanly) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    TempDir dir;
    const std::string cut_song = dir.file("cut.xm");
    for (const std::string& path : songs) {
        const std::vector<unsigned char> file = read_file_bytes(path);
        const std::vector<std::size_t> cuts = cut_points(file);
        EXPECT_GE(cuts.size(), 20u) << path;
        for (std::size_t cut : cuts) {
            write_file_bytes(cut_song, std::vector<unsigned char>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
            expect_clean_outcome(dir, cut_song, path + " cut at " + std::to_string(cut), true);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(XmRender, RandomBytesLoadOrFailCleanly) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    TempDir dir;
    const std::string song = dir.file("random.xm");
    std::mt19937 random(20240611);  // fixed: the same bytes on every run
    auto byte = [&random] { return static_cast<unsigned char>(random() & 0xFF); };
    const std::string id = "Extended Module: ";
    for (int round = 0; round < 24; ++round) {
        std::vector<unsigned char> bytes(random() % 6000);
        for (unsigned char& b : bytes) b = byte();
        if (round % 3 == 1 && bytes.size() >= id.size()) {
            // Past the ID check: random header, patterns and instruments.
            std::copy(id.begin(), id.end(), bytes.begin());
        } else if (round % 3 == 2) {
            // A real song's header and order table, then noise.
            const std::vector<unsigned char> real = read_file_bytes(songs[static_cast<std::size_t>(round) % songs.size()]);
            const std::size_t kept = std::min<std::size_t>(real.size(), 336 + random() % 400);
            bytes.insert(bytes.begin(), real.begin(), real.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        write_file_bytes(song, bytes);
        expect_clean_outcome(dir, song, "round " + std::to_string(round) + ", " + std::to_string(bytes.size()) + " bytes");
        if (HasFatalFailure()) return;
    }
}

TEST(XmRender, StoppedBySignalLeavesNoFile) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        TempDir dir;
        const std::string out = dir.file("long.wav");
        const pid_t child = fork();
        if (child == 0) {
            execl(xmrender.c_str(), xmrender.c_str(), "--seconds", "1800", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Half an hour of sound takes a few seconds to render: stop it well before.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(child, signal_number);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_TRUE(dir.entries().empty());
    }
}
