// Players share nothing: the render call gives the same bits however it is
// chunked and whatever the ring does, and two songs (or two players of one
// song) played at once on two threads each sound exactly as alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/embedded_module.h"
#include "device/device.h"
#include "module/module.h"
#include "module/song_file.h"
#include "platform/host.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "tests/support/files.h"
#include "tests/support/test_player.h"

namespace {

constexpr std::int32_t RATE = 44100;
// Three seconds at 44,100 Hz, 132,300 frames; the int16 and float buffers hold two values a frame,
// so they are twice this long.
constexpr std::int32_t FRAMES = RATE * 3;

// Owns the module of one load and releases it when it goes out of scope; copying is deleted so
// that no module is released by two Songs.
struct Song {
    Module* module = nullptr;
    // Only the module is kept from the load result.
    explicit Song(SongLoad load) : module(load.module) {}
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    ~Song() { module_release(module); }
};

// The tick handler passed is the one the same replay names, so the loaded song and its handler
// agree.
SongLoad load_embedded(Replay replay) {
    return song_load_memory(embedded_module, embedded_module_size, "the embedded song", replay,
                            replay_tick_handler(replay));
}

// Corpus songs are read by path under QUILL_CORPUS_DIR.
SongLoad load_corpus(const char* name, Replay replay) {
    const std::string path = std::string(QUILL_CORPUS_DIR) + "/" + name;
    return song_load_file(path.c_str(), replay, replay_tick_handler(replay));
}

// A fresh player for each call, so every render starts from the song's start; an empty result on a
// failed player makes any comparison with a real render fail.
std::vector<std::int16_t> whole_render(const Module* module, std::int32_t frames, std::int32_t rate = RATE) {
    TestPlayer player = test_player(module, rate);
    if (!player) return {};
    return test_render(player.get(), frames);
}

template <typename Value, typename Render>
std::vector<Value> chunked(Player* player, std::int32_t frames, std::int32_t chunk, Render render) {
    std::vector<Value> values(static_cast<std::size_t>(frames) * 2);
    for (std::int32_t done = 0; done < frames; done += chunk) {
        const std::int32_t count = frames - done < chunk ? frames - done : chunk;
        // Each call must report every frame it was asked for; values are interleaved stereo, hence
        // the offset of two per frame.
        EXPECT_EQ(render(player, values.data() + static_cast<std::size_t>(done) * 2, count), count);
    }
    return values;
}

// The name becomes the suffix of the instantiated test's name.
struct ChunkCase {
    const char* name;
    Replay replay;
};

class RenderChunks : public ::testing::TestWithParam<ChunkCase> {
protected:
    // The compact replay plays the embedded song, and the tracker replay plays a corpus XM file.
    SongLoad load() const {
        return GetParam().replay == Replay::compact ? load_embedded(Replay::compact)
                                                 : load_corpus("bomberclone-data--zb-tnt.xm", Replay::tracker);
    }
};

TEST_P(RenderChunks, AnyChunkingGivesTheBitsOfOneWholeRender) {
    Song song(load());
    ASSERT_NE(song.module, nullptr);
    TestPlayer whole = test_player(song.module);
    ASSERT_TRUE(whole);
    std::vector<float> whole_float(static_cast<std::size_t>(FRAMES) * 2);
    // The float reference comes from one call over all the frames; the int16 reference comes from
    // whole_render, also in one call.
    ASSERT_EQ(player_render_float(whole.get(), whole_float.data(), FRAMES), FRAMES);
    const std::vector<std::int16_t> whole_pcm = whole_render(song.module, FRAMES);
    bool sound = false;
    for (std::int16_t value : whole_pcm) sound = sound || value != 0;
    ASSERT_TRUE(sound) << "a silent render would prove nothing";

    // A chunk of 1 frame, an odd 7 frames, and 441 frames all divide 132,300 evenly, while 4,096
    // leaves a short last chunk.
    for (const std::int32_t chunk : {1, 7, 441, 4096}) {
        // Rendering advances a player, so each format and each chunk size needs players of its own
        // started from the top.
        TestPlayer pcm_player = test_player(song.module);
        TestPlayer float_player = test_player(song.module);
        ASSERT_TRUE(pcm_player && float_player);
        EXPECT_EQ(chunked<std::int16_t>(pcm_player.get(), FRAMES, chunk, player_render_pcm16), whole_pcm)
            << "16-bit, chunks of " << chunk;
        const std::vector<float> floats = chunked<float>(float_player.get(), FRAMES, chunk, player_render_float);
        // memcmp compares the floats bit for bit, so even -0.0 against 0.0 counts as a difference,
        // which == on floats would miss.
        EXPECT_EQ(std::memcmp(floats.data(), whole_float.data(), floats.size() * sizeof(float)), 0)
            << "float, chunks of " << chunk;
    }
}

// The name lambda turns the case names into the instances' names, compact and tracker.
INSTANTIATE_TEST_SUITE_P(BothReplays, RenderChunks,
                         ::testing::Values(ChunkCase{"compact", Replay::compact},
                                           ChunkCase{"tracker", Replay::tracker}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ring on the device is filled by the render call: after the pre-fill it
// holds the first ring length of the render, block for block.
TEST(RenderAndRing, ThePrefilledRingIsTheRender) {
    Song song(load_embedded(Replay::compact));
    ASSERT_NE(song.module, nullptr);
    // The test clock backend lets play run without a sound device, with its position set to frame
    // 0 here.
    wave_backend_select(WaveBackend::test_clock);
    test_device_set_position(0);
    TestPlayer player(player_create(RATE));
    ASSERT_TRUE(player);
    ASSERT_EQ(player_play(player.get(), song.module), 1);
    const std::int32_t ring_frames = player->ring_frames;
    // The ring is copied before player_stop, which leaves pcm_ring null.
    const std::vector<std::int16_t> ring(player->pcm_ring, player->pcm_ring + static_cast<std::size_t>(ring_frames) * 2);
    player_stop(player.get());
    wave_backend_select(WaveBackend::sdl);
    // The whole ring, 88,400 frames at 44,100 Hz, must match one render of the same length from a
    // fresh player.
    EXPECT_EQ(ring, whole_render(song.module, ring_frames));
}

// What a player renders alone, against the same render on a thread of its
// own while another player renders beside it.
struct Job {
    const Module* module;
    // The render of the module by a player on its own, made before any threads start.
    std::vector<std::int16_t> alone;
    // The same render made on a thread while the other jobs render too; it stays empty if the
    // player cannot be made.
    std::vector<std::int16_t> together;
};

// One thread and one player per job; each lambda holds a reference to its job, so the jobs vector
// must keep its elements in place until every join returns.
void render_on_threads(std::vector<Job>& jobs) {
    std::vector<std::thread> threads;
    for (Job& job : jobs)
        threads.emplace_back([&job] {
            // In pieces, so that the threads interleave within the render.
            TestPlayer player = test_player(job.module);
            if (!player) return;
            // Chunks of 1,000 frames (132 full ones and a last of 300) give the threads many
            // points to interleave.
            job.together = chunked<std::int16_t>(player.get(), FRAMES, 1000, player_render_pcm16);
        });
    for (std::thread& thread : threads) thread.join();
}

TEST(TwoPlayers, TwoSongsOnTwoThreadsEachSoundAsAlone) {
    Song first(load_embedded(Replay::compact));
    Song second(load_corpus("vor--mph.xm", Replay::tracker));
    ASSERT_NE(first.module, nullptr);
    ASSERT_NE(second.module, nullptr);
    std::vector<Job> jobs = {{first.module, whole_render(first.module, FRAMES), {}},
                             {second.module, whole_render(second.module, FRAMES), {}}};
    // The two songs must sound different, or a player that played the wrong song would pass.
    ASSERT_NE(jobs[0].alone, jobs[1].alone);
    render_on_threads(jobs);
    EXPECT_EQ(jobs[0].together, jobs[0].alone) << "the embedded song";
    EXPECT_EQ(jobs[1].together, jobs[1].alone) << "vor";
}

TEST(TwoPlayers, OneSongSharedByTwoPlayersOnTwoThreads) {
    Song song(load_corpus("heroes-sound-tracks--endscroll.xm", Replay::tracker));
    ASSERT_NE(song.module, nullptr);
    const std::vector<std::int16_t> alone = whole_render(song.module, FRAMES);
    // Both jobs point at one Module, so two players read the same song at once.
    std::vector<Job> jobs = {{song.module, alone, {}}, {song.module, alone, {}}};
    render_on_threads(jobs);
    EXPECT_EQ(jobs[0].together, alone);
    EXPECT_EQ(jobs[1].together, alone);
}

// Loading reads through a stream table and memory file of its own: a load on
// one thread while another loads gets its own song.
TEST(TwoPlayers, SongsLoadedOnTwoThreadsAtOnce) {
    // Each file is read once into memory, and every load below parses the same bytes.
    const std::vector<std::uint8_t> vor = read_file_bytes(std::string(QUILL_CORPUS_DIR) + "/vor--mph.xm");
    const std::vector<std::uint8_t> gems = read_file_bytes(std::string(QUILL_CORPUS_DIR) + "/gemdropx--2force.xm");
    ASSERT_FALSE(vor.empty());
    ASSERT_FALSE(gems.empty());
    const auto load = [](const std::vector<std::uint8_t>& bytes) {
        return song_load_memory(bytes.data(), static_cast<std::int32_t>(bytes.size()), "song", Replay::tracker,
                                replay_tick_handler(Replay::tracker));
    };
    Song vor_alone(load(vor));
    Song gems_alone(load(gems));
    ASSERT_NE(vor_alone.module, nullptr);
    ASSERT_NE(gems_alone.module, nullptr);
    // Eight rounds of two loads started together, giving the two loads several chances to overlap.
    for (int round = 0; round < 8; ++round) {
        SongLoad vor_load{};
        SongLoad gems_load{};
        // The threads write the load results, which are read only after both joins.
        std::thread vor_thread([&] { vor_load = load(vor); });
        std::thread gems_thread([&] { gems_load = load(gems); });
        vor_thread.join();
        gems_thread.join();
        Song vor_song(vor_load);
        Song gems_song(gems_load);
        ASSERT_NE(vor_song.module, nullptr);
        ASSERT_NE(gems_song.module, nullptr);
        // Half a second, 22,050 frames, of each song loaded under contention must equal that of
        // its copy loaded alone.
        EXPECT_EQ(whole_render(vor_song.module, RATE / 2), whole_render(vor_alone.module, RATE / 2));
        EXPECT_EQ(whole_render(gems_song.module, RATE / 2), whole_render(gems_alone.module, RATE / 2));
    }
}

// The ring's sizes at the rates other programs use, and a song that lasts as
// long at each of them.
TEST(PlayerRates, OtherRatesPlayTheSongAtItsLength) {
    struct RateCase {
        std::int32_t rate;
        std::int32_t block_frames;
        std::int32_t ring_frames;
        std::int32_t ramp_frames;
    };
    // A block is 884 frames at 44,100 Hz and scales with the rate (960 at 48,000, 444 at 22,050),
    // the ring holds 100 blocks, and the ramp is 64, 128 or 139 frames.
    const RateCase cases[] = {{22050, 444, 44400, 64}, {44100, 884, 88400, 128}, {48000, 960, 96000, 139}};
    Song song(load_corpus("gemdropx--2force.xm", Replay::tracker));
    ASSERT_NE(song.module, nullptr);
    // Thirty minutes of frames at each rate (79,380,000 at 44,100 Hz) is passed as the limit on
    // the song's length.
    const std::int64_t frames_44100 = output_song_frames(song.module, 44100, std::int64_t{30} * 60 * 44100);
    ASSERT_GT(frames_44100, 0);
    for (const RateCase& c : cases) {
        TestPlayer player = test_player(song.module, c.rate);
        ASSERT_TRUE(player) << c.rate;
        EXPECT_EQ(player->block_frames, c.block_frames) << c.rate;
        EXPECT_EQ(player->ring_frames, c.ring_frames) << c.rate;
        EXPECT_EQ(player->mixer.ramp_frames, c.ramp_frames) << c.rate;
        // Two seconds at each rate; a peak above 1000 shows the rate really sounds.
        const std::vector<std::int16_t> pcm = test_render(player.get(), c.rate * 2);
        std::int32_t loudest = 0;
        for (std::int16_t value : pcm) loudest = std::max(loudest, std::abs(std::int32_t{value}));
        EXPECT_GT(loudest, 1000) << c.rate;
        // Tick lengths are whole frames, so the length scales with the rate
        // to within a frame a tick.
        const std::int64_t frames = output_song_frames(song.module, c.rate, std::int64_t{30} * 60 * c.rate);
        const double seconds = static_cast<double>(frames) / c.rate;
        // At each rate the song must last within half a second of its length at 44,100 Hz.
        EXPECT_NEAR(seconds, static_cast<double>(frames_44100) / 44100, 0.5) << c.rate;
    }
    EXPECT_EQ(player_create(LOWEST_MIX_RATE - 1), nullptr);
    EXPECT_EQ(player_create(HIGHEST_MIX_RATE + 1), nullptr);
}

// Muted tracks keep playing unheard: all of them muted is silence after the
// ramps, and unmuting none changes nothing.
TEST(PlayerMute, MutedTracksAreNotHeard) {
    Song song(load_corpus("gemdropx--2force.xm", Replay::tracker));
    ASSERT_NE(song.module, nullptr);
    const std::vector<std::int16_t> plain = whole_render(song.module, RATE);
    TestPlayer all_muted = test_player(song.module);
    TestPlayer first_muted = test_player(song.module);
    ASSERT_TRUE(all_muted && first_muted);
    // Bit t mutes track t: all 32 bits set mutes every track, and 1 mutes track 0 alone.
    all_muted->muted_tracks = 0xFFFFFFFFu;
    first_muted->muted_tracks = 1;
    const std::vector<std::int16_t> silent = test_render(all_muted.get(), RATE);
    for (std::int16_t value : silent) ASSERT_EQ(value, 0);
    // Muting track 0 alone must change the render, so the mute mask really reaches the mix.
    EXPECT_NE(test_render(first_muted.get(), RATE), plain);
}

}  // namespace
