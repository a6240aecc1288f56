// A player's ring, output thread and playback calls, on the device whose
// clock the test drives. The song is a hand-made module whose tick handler
// only counts: the order position it leaves is the number of ticks so far.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "player/config.h"
#include "platform/host.h"
#include "tests/support/test_player.h"

namespace {

struct TickLog {
    std::atomic<int> calls{0};
    std::vector<int> first_fields;  // order_position, row and tick seen by the first call
};
TickLog tick_log;

void counting_tick(Sequencer* sequencer) {
    if (tick_log.calls == 0)
        tick_log.first_fields = {sequencer->order_position, sequencer->row, sequencer->tick};
    ++tick_log.calls;
    sequencer->order_position = tick_log.calls & 0xFF;
}

class PlayerTest : public ::testing::Test {
protected:
    Module module{};
    TestPlayer owned_player{player_create(mix_rate)};
    Player* player = owned_player.get();

    void SetUp() override {
        ASSERT_NE(player, nullptr);
        wave_backend_select(WaveBackend::test_clock);
        test_device_set_position(0);
        test_device_log() = {};
        module.default_speed = 6;
        module.default_bpm = 125;
        module.global_volume = 64;
        module.tick_handler = counting_tick;
        tick_log.calls = 0;
        tick_log.first_fields.clear();
    }
    void TearDown() override {
        player_stop(player);
        heap_fail_after(-1);
        wave_backend_select(WaveBackend::sdl);
    }
};

// Waits (bounded) until the output thread has caught up with the device.
bool wait_for_fill_block(const Player* player, std::int32_t block) {
    for (int i = 0; i < 400; ++i) {
        if (player->fill_block.load() == block && !player->fill_busy.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::uint32_t bytes_at_frame(std::uint64_t frame) { return static_cast<std::uint32_t>(frame * 4); }

}  // namespace

TEST(OutputSizes, FollowTheRateAndBufferLength) {
    struct Case {
        std::int32_t rate, milliseconds, block_frames, ring_frames, block_count, ramp_frames;
    };
    const Case cases[] = {
        {44100, 1000, 884, 88400, 100, 128},
        {48000, 1000, 960, 96000, 100, 139},
        {22050, 1000, 444, 44400, 100, 64},
        {44100, 30, 884, 1768, 2, 128},
    };
    for (const Case& c : cases) {
        OutputSizes sizes = output_sizes(c.rate, c.milliseconds);
        EXPECT_EQ(sizes.block_frames, c.block_frames) << c.rate;
        EXPECT_EQ(sizes.ring_frames, c.ring_frames) << c.rate;
        EXPECT_EQ(sizes.block_count, c.block_count) << c.rate;
        EXPECT_EQ(sizes.ramp_frames, c.ramp_frames) << c.rate;
        EXPECT_EQ(sizes.ramp_reciprocal, 1.0f / static_cast<float>(c.ramp_frames)) << c.rate;
    }
    EXPECT_EQ(output_sizes(44100, 1000).ramp_reciprocal, 0.0078125f);
}

// Without a device the render call mixes the ring's blocks of 884 frames:
// the first frame asked for mixes the whole first block.
TEST_F(PlayerTest, EachTickGetsItsFramesAcrossBlockBoundaries) {
    ASSERT_EQ(output_prepare(player, &module), 1);
    EXPECT_EQ(player->sequencer.samples_per_tick, 882);
    EXPECT_EQ(player->ring_frames * 4, 353600);
    EXPECT_EQ(player->block_frames, 884);
    std::int16_t pcm[884 * 2];
    EXPECT_EQ(player_render_pcm16(player, pcm, 1), 1);
    EXPECT_EQ(tick_log.calls, 2);  // one whole tick and 2 frames of the next
    EXPECT_EQ(player->sequencer.tick_samples_left, 880);
    EXPECT_EQ(player->rendered.order, 2);
    EXPECT_EQ(player_render_pcm16(player, pcm, 883), 883);  // the rest of the block
    EXPECT_EQ(tick_log.calls, 2);
    EXPECT_EQ(player_render_pcm16(player, pcm, 884), 884);  // 880 + 4 frames: the third tick starts 4 frames before the end
    EXPECT_EQ(tick_log.calls, 3);
    EXPECT_EQ(player->sequencer.tick_samples_left, 878);
    EXPECT_EQ(player->rendered.order, 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(player->mix_buffer) % 16, 0u);
}

TEST_F(PlayerTest, PlayPrefillsTheWholeRingAndReportsBlockZero) {
    ASSERT_EQ(player_play(player, &module), 1);
    // 100 blocks of 884 frames = 88,400 frames = 100.2 ticks of 882 frames.
    EXPECT_EQ(tick_log.calls, 101);
    EXPECT_EQ(player->fill_block.load(), 0);
    EXPECT_EQ(player->heard_block.load(), 0);
    EXPECT_EQ(test_device_log().writes, 1);
    // Each block's record holds the order position its mixing ended on.
    EXPECT_EQ(player->position_history[0].order, 2);
    EXPECT_EQ(player->position_history[1].order, 3);
    EXPECT_EQ(player_get_order(player), 2);
    EXPECT_EQ(tick_log.first_fields, (std::vector<int>{0, 0, 0}));
}

TEST_F(PlayerTest, FinishedBlocksAreRefilledAndTheHistoryTellsWhatIsHeard) {
    ASSERT_EQ(player_play(player, &module), 1);
    const std::uint8_t order_of_block_1 = player->position_history[1].order;
    test_device_set_position(3540);  // frame 885: block 1 is playing
    ASSERT_TRUE(wait_for_fill_block(player, 1));
    EXPECT_EQ(player->heard_block.load(), 1);
    EXPECT_EQ(player_get_order(player), order_of_block_1);
    // Block 0 now holds sound one ring later: the ticks of 88,400 more frames.
    EXPECT_EQ(player->position_history[0].order, (88400 + 884 + 881) / 882);

    const std::uint8_t order_of_block_57 = player->position_history[57].order;
    test_device_set_position(bytes_at_frame(57 * 884 + 300));
    ASSERT_TRUE(wait_for_fill_block(player, 57));
    EXPECT_EQ(player->heard_block.load(), 57);
    EXPECT_EQ(player_get_order(player), order_of_block_57);

    // Past the end of the ring the device plays block 0 again.
    test_device_set_position(bytes_at_frame(88400 + 10));
    ASSERT_TRUE(wait_for_fill_block(player, 0));
    EXPECT_EQ(player->heard_block.load(), 0);
}

TEST_F(PlayerTest, WrapOfTheDeviceByteCountKeepsPlayInStep) {
    ASSERT_EQ(player_play(player, &module), 1);
    // 2^32 bytes are not a whole number of rings: past the wrap the block
    // playing follows the frames played, not the 32-bit count modulo the ring.
    const std::uint64_t wrap_frame = (std::uint64_t{1} << 32) / 4;
    const std::uint64_t frames[] = {10 * 884 + 5, wrap_frame - 88400 + 300, wrap_frame - 3 * 884,
                                    wrap_frame + 2 * 884 + 7, wrap_frame + 3 * 88400 + 50 * 884};
    for (std::uint64_t frame : frames) {
        test_device_set_position(bytes_at_frame(frame));
        const auto expected = static_cast<std::int32_t>((frame % 88400) / 884);
        ASSERT_TRUE(wait_for_fill_block(player, expected)) << "frame " << frame;
        EXPECT_EQ(player->heard_block.load(), expected);
    }
}

TEST_F(PlayerTest, OrderIsZeroBeforePlayAndAfterStop) {
    EXPECT_EQ(player_get_order(player), 0);
    EXPECT_EQ(player_get_order(nullptr), 0);
    ASSERT_EQ(player_play(player, &module), 1);
    EXPECT_NE(player_get_order(player), 0);
    EXPECT_EQ(player_stop(player), 1);
    EXPECT_EQ(player_get_order(player), 0);
    EXPECT_EQ(player_stop(player), 1);  // a second stop finds nothing to free
    EXPECT_EQ(player_stop(nullptr), 0);
    EXPECT_EQ(player->pcm_ring, nullptr);
    EXPECT_EQ(player->mix_buffer, nullptr);
    EXPECT_EQ(player->position_history, nullptr);
    EXPECT_EQ(player->sequencer.module, nullptr);
    EXPECT_EQ(test_device_log().opened, 0);
    EXPECT_EQ(test_device_log().resets, 1);
}

TEST_F(PlayerTest, PlayWhilePlayingStartsAgainFromTheTop) {
    ASSERT_EQ(player_play(player, &module), 1);
    test_device_set_position(bytes_at_frame(5 * 884));
    ASSERT_TRUE(wait_for_fill_block(player, 5));
    tick_log.calls = 0;
    tick_log.first_fields.clear();
    player->sequencer.order_position = 40;
    player->sequencer.row = 17;
    ASSERT_EQ(player_play(player, &module), 1);
    EXPECT_EQ(tick_log.first_fields, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(player->fill_block.load(), 0);
    EXPECT_EQ(player->heard_block.load(), 0);
    EXPECT_EQ(test_device_log().opened, 1);
}

TEST_F(PlayerTest, FailuresLeaveNothingPlaying) {
    EXPECT_EQ(player_play(nullptr, &module), 0);

    // No song to play: nothing is set up and nothing ticks.
    EXPECT_EQ(player_play(player, nullptr), 0);
    EXPECT_EQ(tick_log.calls, 0);
    EXPECT_EQ(player->sequencer.module, nullptr);
    EXPECT_EQ(player->pcm_ring, nullptr);
    EXPECT_EQ(test_device_log().opened, 0);
    // Nor is there a player for a rate the sequencer does not play at.
    for (std::int32_t rate : {0, -44100, LOWEST_MIX_RATE - 1, HIGHEST_MIX_RATE + 1}) {
        Player* refused = player_create(rate);
        EXPECT_EQ(refused, nullptr) << rate;
        player_free(refused);
    }

    test_device_log().fail_open = true;
    EXPECT_EQ(player_play(player, &module), 0);
    EXPECT_EQ(player_get_order(player), 0);
    EXPECT_EQ(player->thread_handle, nullptr);

    // Allocations: the block buffer, the history, the ring.
    for (int allowed = 0; allowed < 3; ++allowed) {
        heap_fail_after(allowed);
        EXPECT_EQ(player_play(player, &module), 0) << allowed;
        heap_fail_after(-1);
        EXPECT_EQ(player->position_history, nullptr);
        EXPECT_EQ(player->pcm_ring, nullptr);
        EXPECT_EQ(player->mix_buffer, nullptr);
        EXPECT_EQ(player->sequencer.module, nullptr);
        EXPECT_EQ(test_device_log().opened, 0);
    }
}

TEST_F(PlayerTest, NothingIsFilledWhileStopping) {
    ASSERT_EQ(player_play(player, &module), 1);
    // Let the thread refill continuously while the main thread stops it.
    std::uint64_t frame = 0;
    for (int i = 0; i < 20; ++i) {
        frame += 884 * 37;
        test_device_set_position(bytes_at_frame(frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(player_stop(player), 1);
    const int calls = tick_log.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(tick_log.calls, calls);
    EXPECT_EQ(player->thread_done.load(), 1);
}
