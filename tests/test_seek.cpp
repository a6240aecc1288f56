// Seeking: after a seek to a frame the player gives, bit for bit, what a
// render from the start gives from that frame on, under every replay, on
// songs whose position does not simply grow (pattern loops, breaks, speed and
// tempo changes, jumps back); a seek to an order lands on the frame where
// the song first gets there; and on the device the seek's state is taken
// between two blocks.
#include "quillamoro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/embedded_module.h"
#include "device/device.h"
#include "module/song_file.h"
#include "platform/host.h"
#include "player/player.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_commands.h"

namespace {

// Two patterns of moving notes: a pattern loop played twice, speed and tempo
// changes, a break into the next order, and at the end a jump back to order
// 1, so that the song never ends and order 1 comes round again.
std::vector<std::uint8_t> loops_and_jumps_song() {
    XmSong song = xm_song_basic(4);
    std::vector<std::int16_t> wave;
    for (int i = 0; i < 64; ++i) wave.push_back(static_cast<std::int16_t>((i * 37 % 64 - 32) * 3));
    song.instruments[0].samples[0] = xm_sample_8bit(wave, XM_LOOP_FORWARD, 0, 64);
    song.patterns = {xm_pattern(32), xm_pattern(32)};
    song.orders = {0, 1, 0, 1};
    for (std::size_t pattern = 0; pattern < 2; ++pattern)
        for (std::size_t row = 0; row < 32; row += 2)
            xm_cell(song, pattern, row, row / 2 % 4) =
                xm_note_cell(static_cast<std::uint8_t>(40 + (row * 5 + pattern * 7) % 24), 1);
    xm_cell(song, 0, 2, 3).effect = pattern_loop_start().effect;
    xm_cell(song, 0, 2, 3).param = pattern_loop_start().param;
    xm_cell(song, 0, 5, 3).effect = pattern_loop(2).effect;
    xm_cell(song, 0, 5, 3).param = pattern_loop(2).param;
    xm_cell(song, 0, 8, 2) = xm_effect_cell(speed(3));
    xm_cell(song, 0, 12, 2) = xm_effect_cell(tempo(150));
    xm_cell(song, 0, 20, 2) = xm_effect_cell(pattern_break(4));
    xm_cell(song, 1, 6, 2) = xm_effect_cell(speed(5));
    xm_cell(song, 1, 16, 2) = xm_effect_cell(tempo(97));
    xm_cell(song, 1, 30, 3) = xm_effect_cell(command_effect(Command::fx_Bxx, 1));
    return xm_write(song);
}

struct Song {
    quill_song* song = nullptr;
    explicit Song(const std::vector<std::uint8_t>& bytes) {
        EXPECT_EQ(quill_song_load_memory(bytes.data(), bytes.size(), &song, nullptr, 0), QUILL_OK);
    }
    explicit Song(const std::string& path) {
        EXPECT_EQ(quill_song_load_file(path.c_str(), &song, nullptr, 0), QUILL_OK) << path;
    }
    ~Song() { quill_song_free(song); }
};

struct PlayerOf {
    quill_player* player = nullptr;
    PlayerOf(const quill_song* song, quill_replay replay) {
        EXPECT_EQ(quill_player_create(song, 44100, replay, &player), QUILL_OK);
    }
    ~PlayerOf() { quill_player_free(player); }
};

std::vector<float> render(quill_player* player, std::int64_t frames) {
    std::vector<float> sound(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(quill_render_float(player, sound.data(), static_cast<std::int32_t>(frames)), QUILL_OK);
    return sound;
}

std::vector<float> slice(const std::vector<float>& sound, std::int64_t from, std::int64_t frames) {
    return std::vector<float>(sound.begin() + from * 2, sound.begin() + (from + frames) * 2);
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct SongCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // or a corpus file
    std::string path;
};

std::vector<SongCase> seek_songs() {
    const std::string corpus = QUILL_CORPUS_DIR;
    return {
        {"loops and jumps", loops_and_jumps_song(), ""},
        {"embedded", std::vector<std::uint8_t>(embedded_module, embedded_module + embedded_module_size), ""},
        {"2force", {}, corpus + "/gemdropx--2force.xm"},
        {"frozen mainzik", {}, corpus + "/fb-music-high--frozen-mainzik-2p.xm"},
    };
}

// Block edges (884 frames), a tick edge, odd frames, and seconds in.
constexpr std::int64_t seek_frames[] = {0, 1, 883, 884, 885, 882 * 7, 44100 * 3 + 17, 44100 * 11 + 500};
constexpr std::int64_t compared_frames = 5000;

TEST(Seek, ToAFrameGivesTheRenderFromTheStartUnderEveryReplay) {
    for (const SongCase& c : seek_songs()) {
        Song song = c.path.empty() ? Song(c.bytes) : Song(c.path);
        ASSERT_NE(song.song, nullptr) << c.name;
        for (const quill_replay replay : {QUILL_REPLAY_COMPACT, QUILL_REPLAY_TRACKER}) {
            PlayerOf whole(song.song, replay);
            const std::vector<float> from_start = render(whole.player, 44100 * 11 + 500 + compared_frames);
            PlayerOf seeker(song.song, replay);
            render(seeker.player, 2000);  // somewhere else first: a seek starts from anywhere
            for (const std::int64_t frame : seek_frames) {
                ASSERT_EQ(quill_seek_frame(seeker.player, frame), QUILL_OK);
                EXPECT_EQ(quill_player_frame(seeker.player), frame);
                // In two uneven chunks: any chunking gives the same bits.
                std::vector<float> after = render(seeker.player, 1234);
                const std::vector<float> rest = render(seeker.player, compared_frames - 1234);
                after.insert(after.end(), rest.begin(), rest.end());
                EXPECT_TRUE(same_bits(after, slice(from_start, frame, compared_frames)))
                    << c.name << ", replay " << replay << ", frame " << frame;
                EXPECT_EQ(quill_player_frame(seeker.player), frame + compared_frames);
            }
        }
    }
}

TEST(Seek, ToAnOrderLandsWhereTheSongFirstGetsThere) {
    const std::vector<std::uint8_t> bytes = loops_and_jumps_song();
    Song song(bytes);
    struct Case {
        quill_replay replay;
        std::vector<std::int32_t> orders;  // those the song reaches
    };
    // The compact replay ignores the jump back, so it goes through the whole
    // order list; the tracker replay never leaves orders 0 and 1.
    const Case cases[] = {{QUILL_REPLAY_COMPACT, {1, 2, 3}}, {QUILL_REPLAY_TRACKER, {1}}};
    for (const Case& c : cases) {
        const quill_replay replay = c.replay;
        PlayerOf whole(song.song, replay);
        const std::int64_t total = 44100 * 40;
        const std::vector<float> from_start = render(whole.player, total);
        for (const std::int32_t order : c.orders) {
            PlayerOf seeker(song.song, replay);
            ASSERT_EQ(quill_seek(seeker.player, order), QUILL_OK);
            const std::int64_t frame = quill_player_frame(seeker.player);
            ASSERT_GT(frame, 0) << replay << " order " << order;
            ASSERT_LT(frame + compared_frames, total);
            EXPECT_TRUE(same_bits(render(seeker.player, compared_frames), slice(from_start, frame, compared_frames)))
                << replay << " order " << order;
            EXPECT_EQ(quill_player_position(seeker.player).order, order) << replay;

            // Rendered block by block from the start, the song is first at
            // that order at the end of the block that holds the frame (a row
            // here is longer than a block).
            PlayerOf walker(song.song, replay);
            std::int64_t block = 0;
            for (; block < total / 884; ++block) {
                render(walker.player, 884);
                if (quill_player_position(walker.player).order == order) break;
            }
            EXPECT_EQ(frame / 884, block) << replay << " order " << order;
        }
    }
    // An order the song never reaches: row 0 of that position at once, with
    // the speed and tempo of the song's start.
    PlayerOf jumper(song.song, QUILL_REPLAY_TRACKER);
    ASSERT_EQ(quill_seek(jumper.player, 2), QUILL_OK);
    EXPECT_EQ(quill_player_frame(jumper.player), 0);
    render(jumper.player, 884);
    EXPECT_EQ(quill_player_position(jumper.player).order, 2);
    // Past the order list: the first position, at its start.
    PlayerOf outside(song.song, QUILL_REPLAY_TRACKER);
    ASSERT_EQ(quill_seek(outside.player, 200), QUILL_OK);
    PlayerOf fresh(song.song, QUILL_REPLAY_TRACKER);
    EXPECT_TRUE(same_bits(render(outside.player, 3000), render(fresh.player, 3000)));
}

TEST(Seek, BadArgumentsAreRefused) {
    Song song(loops_and_jumps_song());
    PlayerOf player(song.song, QUILL_REPLAY_TRACKER);
    EXPECT_EQ(quill_seek_frame(player.player, -1), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_seek_frame(nullptr, 0), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_seek(nullptr, 0), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_frame(nullptr), -1);
    EXPECT_EQ(quill_pause(nullptr, 1), QUILL_ERROR_ARGUMENT);
    float levels[33];
    EXPECT_EQ(quill_track_levels(player.player, levels, 33), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_track_levels(player.player, nullptr, 1), QUILL_ERROR_ARGUMENT);
}

// On the test device: a seek's state reaches the ring at its next block, and
// from there the ring holds the render from the seek point; pause fills
// silence and holds the position.
TEST(Seek, OnTheDeviceTheRingGoesOnFromTheSeekPoint) {
    wave_backend_select(WaveBackend::test_clock);
    test_device_set_position(0);
    const std::vector<std::uint8_t> bytes = loops_and_jumps_song();
    const SongLoad load = song_load_memory(bytes.data(), static_cast<std::int32_t>(bytes.size()), "the song",
                                           Replay::tracker, replay_tick_handler(Replay::tracker));
    ASSERT_NE(load.module, nullptr);
    constexpr std::int64_t seek_to = 44100 * 5 + 123;
    std::vector<std::int16_t> expected;
    {
        TestPlayer reference = test_player(load.module);
        player_render_skip(reference.get(), seek_to);
        expected = test_render(reference.get(), 884);
    }
    Player* live = player_create(44100);
    ASSERT_EQ(player_play(live, load.module), 1);
    Player* work = player_create(44100);
    ASSERT_EQ(output_prepare(work, load.module), 1);
    player_seek_frame(work, seek_to);
    // The device moves into block 1: block 0 is refilled, from the seek point.
    std::thread move_device([] {
        Sleep(30);
        test_device_set_position(885 * 4);
    });
    ASSERT_TRUE(player_hand_state(live, work));
    move_device.join();
    for (int waited = 0; live->fill_block.load() != 1 && waited < 2000; ++waited) Sleep(1);
    ASSERT_EQ(live->fill_block.load(), 1);
    EXPECT_EQ(std::vector<std::int16_t>(live->pcm_ring, live->pcm_ring + 884 * 2), expected);
    EXPECT_EQ(live->block_facts[0].frame, seek_to);

    player_set_paused(live, true);
    test_device_set_position(2 * 884 * 4 + 8);
    for (int waited = 0; live->fill_block.load() != 2 && waited < 2000; ++waited) Sleep(1);
    ASSERT_EQ(live->fill_block.load(), 2);
    EXPECT_EQ(std::vector<std::int16_t>(live->pcm_ring + 884 * 2, live->pcm_ring + 884 * 4),
              std::vector<std::int16_t>(884 * 2, 0));
    EXPECT_EQ(live->block_facts[1].frame, seek_to + 884);
    EXPECT_EQ(live->block_facts[1].paused, 1);
    player_free(live);
    player_free(work);
    module_release(load.module);
    wave_backend_select(WaveBackend::sdl);
}

TEST(Seek, LevelsFollowTheTracksAndLeaveTheBitsAlone) {
    Song song(std::string(QUILL_CORPUS_DIR) + "/gemdropx--2force.xm");
    PlayerOf plain(song.song, QUILL_REPLAY_TRACKER);
    PlayerOf metered(song.song, QUILL_REPLAY_TRACKER);
    ASSERT_EQ(quill_measure_levels(metered.player, 1), QUILL_OK);
    ASSERT_EQ(quill_mute_track(metered.player, 1, 1), QUILL_OK);
    ASSERT_EQ(quill_mute_track(plain.player, 1, 1), QUILL_OK);
    float levels[32];
    float loudest[32] = {};
    for (int block = 0; block < 200; ++block) {
        EXPECT_TRUE(same_bits(render(plain.player, 884), render(metered.player, 884))) << block;
        ASSERT_EQ(quill_track_levels(metered.player, levels, 32), QUILL_OK);
        for (int track = 0; track < 32; ++track) {
            EXPECT_GE(levels[track], 0.0f);
            EXPECT_LE(levels[track], 1.0f);
            if (levels[track] > loudest[track]) loudest[track] = levels[track];
        }
        ASSERT_EQ(quill_track_levels(plain.player, levels, 32), QUILL_OK);
        for (float level : levels) EXPECT_EQ(level, 0.0f) << "measuring is off";
    }
    EXPECT_GT(loudest[0], 0.05f) << "track 1 plays from the start";
    EXPECT_EQ(loudest[1], 0.0f) << "track 2 is muted";
    for (int track = quill_song_channels(song.song); track < 32; ++track) EXPECT_EQ(loudest[track], 0.0f);
}

}  // namespace
