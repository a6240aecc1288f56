// Replays, through the fuzzer's own path (load, playback reset, three seconds
// of ring blocks, stop, free), the inputs that once made it fail
// (tests/fuzz/regressions) and its seeds (tests/fuzz/seeds). Under the
// sanitizer builds any fault on the way stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/memory_stream.h"
#include "tests/support/play_bytes.h"

namespace {

std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> files;
    if (!std::filesystem::is_directory(directory)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// What the fuzz target asks of every input: orders inside the song, and a
// second play that sounds as the first did.
PlayBytesResult expect_what_the_fuzzer_expects(const std::vector<std::uint8_t>& bytes) {
    const PlayBytesResult result = play_bytes(bytes.data(), bytes.size(), PLAY_LONG);
    EXPECT_TRUE(result.orders_in_song);
    EXPECT_EQ(memory_stream_open_count(), 0);
    if (result.prepared) {
        EXPECT_EQ(play_bytes(bytes.data(), bytes.size(), {PLAY_LONG.early_blocks, PLAY_LONG.early_blocks}).early_hash, result.early_hash);
    }
    return result;
}

TEST(FuzzInputs, SeedsPlay) {
    const std::vector<std::string> seeds = files_in(std::string(QUILL_SOURCE_DIR) + "/tests/fuzz/seeds");
    ASSERT_FALSE(seeds.empty());
    for (const std::string& path : seeds) {
        SCOPED_TRACE(path);
        // A seed that does not load would lead the fuzzer nowhere.
        EXPECT_TRUE(expect_what_the_fuzzer_expects(read_file_bytes(path.c_str())).loaded);
    }
}

TEST(FuzzInputs, FormerFailuresPlay) {
    for (const std::string& path : files_in(std::string(QUILL_SOURCE_DIR) + "/tests/fuzz/regressions")) {
        SCOPED_TRACE(path);
        expect_what_the_fuzzer_expects(read_file_bytes(path.c_str()));
    }
}

}  // namespace
