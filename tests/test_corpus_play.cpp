// Every real song of the corpus plays a minute through the fill path: tick
// handler, mixer and PCM conversion. Meant to run under the sanitizers too,
// where any out-of-bounds read or overflow on real data stops the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "module/module.h"
#include "output/config.h"
#include "output/player.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::int64_t SONG_SECONDS = 60;

std::vector<std::string> corpus_songs() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(QUILL_CORPUS_DIR)) {
        if (entry.path().extension() == ".xm") paths.push_back(entry.path().string());
    }
    return paths;
}

TEST(CorpusPlay, EverySongPlaysAMinute) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        Module* module = memory_stream_load(read_file_bytes(path.c_str()));
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(output_prepare(module), 1);
        ASSERT_GT(block_frames, 0);

        std::set<std::int32_t> orders_heard;
        std::int64_t loudest = 0;
        const std::int64_t frames = SONG_SECONDS * mix_rate;
        for (std::int64_t done = 0; done < frames; done += block_frames) {
            const std::int32_t block = fill_block.load();
            output_fill_block();
            const std::int16_t* pcm = pcm_ring + static_cast<std::int64_t>(block) * block_frames * 2;
            for (std::int32_t i = 0; i < block_frames * 2; ++i) {
                const std::int64_t level = pcm[i] < 0 ? -std::int64_t{pcm[i]} : pcm[i];
                if (level > loudest) loudest = level;
            }
            orders_heard.insert(module->order_position);
        }
        EXPECT_GT(loudest, 1000);  // real music, not silence
        EXPECT_GT(orders_heard.size(), 1u);
        for (std::int32_t order : orders_heard) EXPECT_LT(order, module->song_length);
        module_free(module);
    }
}

}  // namespace
