// The exact replay once had a four-letter name that told a user nothing. It
// is `compact` now, with no alias: both programs refuse the old name, and no
// file in the tree uses it as a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;

namespace {

// Put together here so that this file does not hold the word either.
const std::string old_name = std::string("sp") + "ec";

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

// Lines holding the old name in any case as a word of its own: not inside a
// longer run of letters (SDL_AudioSpec, timespec and spectral pass), as a
// case-blind `git grep` for it between non-letters finds them.
std::vector<int> lines_with_old_name(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<int> lines;
    for (std::size_t at = lower.find(old_name); at != std::string::npos; at = lower.find(old_name, at + 1)) {
        if (at > 0 && is_lower_letter(lower[at - 1])) continue;
        const std::size_t after = at + old_name.size();
        if (after < lower.size() && is_lower_letter(lower[after])) continue;
        const int line = 1 + static_cast<int>(std::count(lower.begin(), lower.begin() + static_cast<long>(at), '\n'));
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return lines;
}

// The source tree's text files, without build folders, Git's own files and
// binary files (songs, fuzz inputs).
std::vector<std::string> tree_text_files(const fs::path& root) {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && it.depth() == 0 && (name.rfind("build", 0) == 0 || name == ".git")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        const std::vector<std::uint8_t> bytes = read_file_bytes(it->path().string());
        if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) continue;
        files.push_back(fs::relative(it->path(), root).generic_string());
    }
    return files;
}

}  // namespace

TEST(ReplayName, FindsTheOldNameAsAWordOnly) {
    const std::string upper = "SP" "EC";
    const struct {
        std::string text;
        std::vector<int> lines;
    } cases[] = {
        {"--replay " + old_name, {1}},
        {"QUILL_REPLAY_" + upper + " = 0", {1}},
        {"a\nb " + old_name + "_note\nS" + old_name.substr(1), {2, 3}},
        {"SDL_Audio" + upper + " time" + old_name + " " + old_name + "tral __decl" + old_name, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_with_old_name(c.text), c.lines) << c.text;
}

TEST(ReplayName, NoFileUsesTheOldName) {
    const fs::path root = QUILL_SOURCE_DIR;
    const std::vector<std::string> files = tree_text_files(root);
    ASSERT_GT(files.size(), 100u) << "the walk found the tree";
    for (const std::string& file : files) {
        const std::vector<std::uint8_t> bytes = read_file_bytes((root / file).string());
        const std::vector<int> lines = lines_with_old_name(std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(lines.empty()) << file << ":" << lines.front() << " uses the old name of the compact replay";
    }
}

TEST(ReplayName, BothProgramsRefuseTheOldName) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{std::string(QUILL_BIN_DIR) + "/xmrender", "--replay", old_name, "--seconds", "1", out},
         "xmrender: --replay wants compact, tracker or protracker, not '" + old_name + "'\nTry 'xmrender --help'.\n"},
        {{std::string(QUILL_BIN_DIR) + "/quillamoro", "--replay", old_name},
         "quillamoro: --replay wants compact, tracker or protracker, not '" + old_name + "'\nTry 'quillamoro --help'.\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_process(c.arguments, 30, {"SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(result.exit_code, 2) << c.arguments[0];
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error, c.error);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}
