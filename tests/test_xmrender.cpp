// The render tool's command line: good renders, and every kind of bad input
// ending with one line on standard error, status 2 and no output file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/xmrender-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        for (const std::string& name : entries()) std::remove((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t u32_at(const std::vector<unsigned char>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

TEST(XmRender, WritesTheRequestedFramesAsA16BitStereoWav) {
    TempDir dir;
    ProcessResult result = run_process({xmrender, "--frames", "1000", dir.file("a.wav")}, 60);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    std::vector<unsigned char> wav = read_bytes(dir.file("a.wav"));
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
    std::vector<unsigned char> longer = read_bytes(dir.file("b.wav"));
    ASSERT_EQ(longer.size(), 44u + 22050u * 4);
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), longer.begin() + 44));
}

TEST(XmRender, BadInputEndsWithOneLineStatus2AndNoFile) {
    TempDir dir;
    write_bytes(dir.file("noise.xm"), std::vector<unsigned char>(5000, 0x5A));
    write_bytes(dir.file("empty.xm"), {});
    const std::string out = dir.file("out.wav");
    const std::vector<std::vector<std::string>> cases = {
        {xmrender},                                                   // no output named
        {xmrender, "--bogus", out},                                   // unknown option
        {xmrender, "--frames", "-5", out},                            // negative length
        {xmrender, "--frames", "12x", out},                           // not a number
        {xmrender, "--seconds", "nan", out},
        {xmrender, "--seconds", "1", "--frames", "10", out},          // two lengths
        {xmrender, "--song", out},                                    // option without value... and no output
        {xmrender, "--song", dir.file("missing.xm"), out},            // missing file
        {xmrender, "--song", dir.path, out},                          // a directory
        {xmrender, "--song", dir.file("noise.xm"), out},              // not an XM file
        {xmrender, "--song", dir.file("empty.xm"), out},
        {xmrender, "--frames", "10", dir.file("no/such/dir/out.wav")},  // unwritable output
        {xmrender, "--frames", "10", "a.wav", "b.wav"},               // two outputs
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
