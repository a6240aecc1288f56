// Replays the fuzzer's seeds (tests/fuzz/seeds, XM and MOD) and the inputs that once made
// a fuzz target or a test fail (tests/fuzz/regressions), asking of each, under
// each replay, what both fuzz targets ask: a loaded module keeps the module
// rules and holds the cells a byte-at-a-time reading finds; played
// through the fuzzer's own path (load, playback reset, ring blocks, stop,
// free; here three seconds of them), its orders stay in the song and a second
// play sounds as the first did. Under the sanitizer builds any fault on the
// way stops the test. A missing or empty folder fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/pattern_reference.h"
#include "tests/support/play_bytes.h"

namespace {

PlayBytesResult expect_what_the_fuzzers_expect(const std::vector<std::uint8_t>& bytes, Replay replay) {
    SCOPED_TRACE(replay_name(replay));
    Module* module = memory_stream_load(bytes, nullptr, replay);
    if (module) {
        expect_playable(module);
        EXPECT_EQ(pattern_cells_differ(bytes, module), "");
        module_release(module);
    }
    const PlayBytesResult result = play_bytes(bytes.data(), bytes.size(), PLAY_LONG, replay);
    EXPECT_TRUE(result.orders_in_song);
    EXPECT_EQ(memory_stream_open_count(), 0);
    if (result.prepared) {
        EXPECT_EQ(play_bytes(bytes.data(), bytes.size(), {PLAY_LONG.early_blocks, PLAY_LONG.early_blocks}, replay)
                      .early_hash,
                  result.early_hash);
    }
    return result;
}

// Every replay, as the fuzz targets try them; what `mine` made of the bytes.
PlayBytesResult expect_under_every_replay(const std::vector<std::uint8_t>& bytes, Replay mine) {
    PlayBytesResult result{};
    for (Replay replay : all_replays) {
        const PlayBytesResult played = expect_what_the_fuzzers_expect(bytes, replay);
        if (replay == mine) result = played;
    }
    return result;
}

TEST(FuzzInputs, SeedsPlay) {
    const std::string folder = std::string(QUILL_SOURCE_DIR) + "/tests/fuzz/seeds";
    // XM seeds for the compact replay (which loads fewer files than tracker), MOD seeds for protracker.
    for (const auto& [extension, replay] : {std::pair{".xm", Replay::compact}, {".mod", Replay::protracker}}) {
        const std::vector<std::string> seeds = folder_files(folder, extension);
        ASSERT_FALSE(seeds.empty()) << extension;
        for (const std::string& path : seeds) {
            SCOPED_TRACE(path);
            // A seed that does not load would lead the fuzzer nowhere.
            EXPECT_TRUE(expect_under_every_replay(read_file_bytes(path.c_str()), replay).loaded);
        }
    }
}

TEST(FuzzInputs, FormerFailuresPlay) {
    // Until a fuzz target finds a fault, the folder holds only its README.
    const std::string folder = std::string(QUILL_SOURCE_DIR) + "/tests/fuzz/regressions";
    for (const char* extension : {".xm", ".mod"}) {
        for (const std::string& path : folder_files(folder, extension)) {
            SCOPED_TRACE(path);
            expect_under_every_replay(read_file_bytes(path.c_str()), Replay::compact);
        }
    }
}

}  // namespace
