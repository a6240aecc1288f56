// -DQUILL_SONG=FILE: a file that is not a song this player loads stops the
// build with a clear message, checked on the build host, also for the
// Windows builds, instead of building a program that plays nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "xm_writer/xm_writer.h"

namespace {
const std::string source_dir = QUILL_SOURCE_DIR;
const std::string xmrender = std::string(QUILL_BIN_DIR) + "/xmrender";

// CMake's message, its wrapped lines joined.
std::string one_line(std::string text) {
    std::string joined;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') {
            joined += text[at];
            continue;
        }
        joined += ' ';
        while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    }
    return joined;
}

// Configures a scratch build with the song; returns what CMake said.
ProcessResult configure_with_song(const TempDir& dir, const std::string& song, const std::string& toolchain = "") {
    std::vector<std::string> arguments = {"/usr/bin/cmake", "-S", source_dir, "-B", dir.file("build"),
                                          "-DQUILL_TESTS=OFF", "-DQUILL_BENCH=OFF", "-DQUILL_AUDIO=OFF",
                                          "-DQUILL_SONG=" + song};
    if (!toolchain.empty()) arguments.push_back("-DCMAKE_TOOLCHAIN_FILE=" + source_dir + "/cmake/" + toolchain);
    return run_process(arguments, 120);
}
}  // namespace

TEST(SongOption, AFileWithoutTheXmSignatureStopsTheConfigure) {
    for (const char* toolchain : {"", "toolchain-mingw-x86.cmake"}) {
        SCOPED_TRACE(*toolchain ? toolchain : "this machine");
        TempDir dir;
        const ProcessResult result = configure_with_song(dir, source_dir + "/README.md", toolchain);
        EXPECT_NE(result.exit_code, 0);
        const std::string said = one_line(result.standard_error);
        EXPECT_NE(said.find("QUILL_SONG:"), std::string::npos) << said;
        EXPECT_NE(said.find("is not an XM song"), std::string::npos) << said;
    }
}

TEST(SongOption, ASongThatDoesNotLoadStopsTheBuildAndOneThatLoadsPasses) {
    TempDir dir;
    write_file_bytes(dir.file("wide.xm"), xm_write(xm_song_basic(33)));
    write_file_bytes(dir.file("fine.xm"), xm_write(xm_song_basic()));
    const auto check = [&](const std::string& song) {
        return run_process({"/usr/bin/cmake", "-DXMRENDER=" + xmrender, "-DSONG=" + song,
                            "-P", source_dir + "/cmake/check_song.cmake"},
                           60);
    };
    const ProcessResult wide = check(dir.file("wide.xm"));
    EXPECT_NE(wide.exit_code, 0);
    const std::string said = one_line(wide.standard_error);
    EXPECT_NE(said.find("QUILL_SONG:"), std::string::npos) << said;
    EXPECT_NE(said.find("it has 33 tracks, this player plays 1 to 32"), std::string::npos) << said;
    const ProcessResult fine = check(dir.file("fine.xm"));
    EXPECT_EQ(fine.exit_code, 0) << fine.standard_error;
}
