// Every real song of the corpus plays a minute through the fill path: tick
// handler, mixer and PCM conversion. Meant to run under the sanitizers too,
// where any out-of-bounds read or overflow on real data stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "module/module.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"

namespace {

constexpr std::int64_t SONG_SECONDS = 60;

// What a minute of one song sounded like, and where it went.
struct MinuteOfPlay {
    std::uint64_t pcm_hash;  // FNV-1a over every PCM value filled
    std::int64_t loudest;
    std::set<std::int32_t> orders_heard;
};

MinuteOfPlay play_a_minute(Player* player) {
    MinuteOfPlay play{14695981039346656037ull, 0, {}};
    const std::int64_t frames = SONG_SECONDS * player->mix_rate;
    const std::int32_t block_frames = player->block_frames;
    for (std::int64_t done = 0; done < frames; done += block_frames) {
        const std::vector<std::int16_t> pcm = test_render(player, block_frames);
        for (std::int32_t i = 0; i < block_frames * 2; ++i) {
            const std::int64_t level = pcm[i] < 0 ? -std::int64_t{pcm[i]} : pcm[i];
            if (level > play.loudest) play.loudest = level;
            play.pcm_hash = (play.pcm_hash ^ static_cast<std::uint16_t>(pcm[i])) * 1099511628211ull;
        }
        play.orders_heard.insert(player->sequencer.order_position);
    }
    return play;
}

TEST(CorpusPlay, EverySongPlaysAMinute) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    // One player for every song, as the program has.
    TestPlayer player = test_player(nullptr, mix_rate);
    ASSERT_NE(player, nullptr);
    std::vector<std::uint64_t> first_hashes;
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        Module* module = memory_stream_load(read_file_bytes(path.c_str()));
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(output_prepare(player.get(), module), 1);
        ASSERT_GT(player->block_frames, 0);
        const MinuteOfPlay play = play_a_minute(player.get());
        EXPECT_GT(play.loudest, 1000);  // real music, not silence
        EXPECT_GT(play.orders_heard.size(), 1u);
        for (std::int32_t order : play.orders_heard) EXPECT_LT(order, module->song_length);
        first_hashes.push_back(play.pcm_hash);
        module_free(player.get(), module);
    }

    // Played again in the other order, each after a different song: nothing
    // of an earlier playback (voices, tracks, sequencer fields) may carry over.
    for (std::size_t k = songs.size(); k-- > 0;) {
        SCOPED_TRACE(songs[k]);
        Module* module = memory_stream_load(read_file_bytes(songs[k].c_str()));
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(output_prepare(player.get(), module), 1);
        EXPECT_EQ(play_a_minute(player.get()).pcm_hash, first_hashes[k]);
        module_free(player.get(), module);
    }
}

}  // namespace
