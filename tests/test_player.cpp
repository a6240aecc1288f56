// The ring, the output thread and the playback calls, on the device whose
// clock the test drives. The song is a hand-made module whose tick handler
// only counts: the order position it leaves is the number of ticks so far.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "module/module.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "platform/host.h"
#include "stream/stream.h"

namespace {

struct TickLog {
    std::atomic<int> calls{0};
    std::vector<int> first_fields;  // order_position, row and tick seen by the first call
};
TickLog tick_log;

void counting_tick(Module* module) {
    if (tick_log.calls == 0) tick_log.first_fields = {module->order_position, module->row, module->tick};
    ++tick_log.calls;
    module->order_position = tick_log.calls & 0xFF;
}

class PlayerTest : public ::testing::Test {
protected:
    Module module{};

    void SetUp() override {
        wave_backend_select(WaveBackend::test_clock);
        test_device_set_position(0);
        test_device_log() = {};
        stream_set_callbacks(memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell);
        module.default_speed = 6;
        module.default_bpm = 125;
        module.global_volume = 64;
        module.tick_handler = counting_tick;
        tick_log.calls = 0;
        tick_log.first_fields.clear();
    }
    void TearDown() override {
        player_stop(&module);
        heap_fail_after(-1);
        wave_backend_select(WaveBackend::sdl);
    }
};

// Waits (bounded) until the output thread has caught up with the device.
bool wait_for_fill_block(std::int32_t block) {
    for (int i = 0; i < 400; ++i) {
        if (fill_block.load() == block && !fill_busy.load()) return true;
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

TEST_F(PlayerTest, EachTickGetsItsFramesAcrossBlockBoundaries) {
    ASSERT_EQ(output_prepare(&module), 1);
    EXPECT_EQ(module.samples_per_tick, 882);
    EXPECT_EQ(ring_frames * 4, 353600);
    output_fill_block();
    EXPECT_EQ(tick_log.calls, 2);  // one whole tick and 2 frames of the next
    EXPECT_EQ(module.tick_samples_left, 880);
    EXPECT_EQ(fill_block.load(), 1);
    EXPECT_EQ(position_history[0].order, 2);
    output_fill_block();  // 880 + 4 frames: the third tick starts 4 frames before the end
    EXPECT_EQ(tick_log.calls, 3);
    EXPECT_EQ(module.tick_samples_left, 878);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mix_buffer) % 16, 0u);
}

TEST_F(PlayerTest, PlayPrefillsTheWholeRingAndReportsBlockZero) {
    ASSERT_EQ(player_play(&module), 1);
    // 100 blocks of 884 frames = 88,400 frames = 100.2 ticks of 882 frames.
    EXPECT_EQ(tick_log.calls, 101);
    EXPECT_EQ(fill_block.load(), 0);
    EXPECT_EQ(heard_block.load(), 0);
    EXPECT_EQ(test_device_log().writes, 1);
    EXPECT_EQ(player_get_order(&module), 2);
    EXPECT_EQ(tick_log.first_fields, (std::vector<int>{0, 0, 0}));
}

TEST_F(PlayerTest, FinishedBlocksAreRefilledAndTheHistoryTellsWhatIsHeard) {
    ASSERT_EQ(player_play(&module), 1);
    const std::uint8_t order_of_block_1 = position_history[1].order;
    test_device_set_position(3540);  // frame 885: block 1 is playing
    ASSERT_TRUE(wait_for_fill_block(1));
    EXPECT_EQ(heard_block.load(), 1);
    EXPECT_EQ(player_get_order(&module), order_of_block_1);
    // Block 0 now holds sound one ring later: the ticks of 88,400 more frames.
    EXPECT_EQ(position_history[0].order, (88400 + 884 + 881) / 882);

    const std::uint8_t order_of_block_57 = position_history[57].order;
    test_device_set_position(bytes_at_frame(57 * 884 + 300));
    ASSERT_TRUE(wait_for_fill_block(57));
    EXPECT_EQ(heard_block.load(), 57);
    EXPECT_EQ(player_get_order(&module), order_of_block_57);

    // Past the end of the ring the device plays block 0 again.
    test_device_set_position(bytes_at_frame(88400 + 10));
    ASSERT_TRUE(wait_for_fill_block(0));
    EXPECT_EQ(heard_block.load(), 0);
}

TEST_F(PlayerTest, WrapOfTheDeviceByteCountKeepsPlayInStep) {
    ASSERT_EQ(player_play(&module), 1);
    // 2^32 bytes are not a whole number of rings: past the wrap the block
    // playing follows the frames played, not the 32-bit count modulo the ring.
    const std::uint64_t wrap_frame = (std::uint64_t{1} << 32) / 4;
    const std::uint64_t frames[] = {10 * 884 + 5, wrap_frame - 88400 + 300, wrap_frame - 3 * 884,
                                    wrap_frame + 2 * 884 + 7, wrap_frame + 3 * 88400 + 50 * 884};
    for (std::uint64_t frame : frames) {
        test_device_set_position(bytes_at_frame(frame));
        const auto expected = static_cast<std::int32_t>((frame % 88400) / 884);
        ASSERT_TRUE(wait_for_fill_block(expected)) << "frame " << frame;
        EXPECT_EQ(heard_block.load(), expected);
    }
}

TEST_F(PlayerTest, OrderIsZeroBeforePlayAndAfterStop) {
    EXPECT_EQ(player_get_order(&module), 0);
    EXPECT_EQ(player_get_order(nullptr), 0);
    ASSERT_EQ(player_play(&module), 1);
    EXPECT_NE(player_get_order(&module), 0);
    EXPECT_EQ(player_stop(&module), 1);
    EXPECT_EQ(player_get_order(&module), 0);
    EXPECT_EQ(player_stop(&module), 1);  // a second stop finds nothing to free
    EXPECT_EQ(player_stop(nullptr), 0);
    EXPECT_EQ(pcm_ring, nullptr);
    EXPECT_EQ(mix_buffer, nullptr);
    EXPECT_EQ(position_history, nullptr);
    EXPECT_EQ(test_device_log().opened, 0);
    EXPECT_EQ(test_device_log().resets, 1);
}

TEST_F(PlayerTest, PlayWhilePlayingStartsAgainFromTheTop) {
    ASSERT_EQ(player_play(&module), 1);
    test_device_set_position(bytes_at_frame(5 * 884));
    ASSERT_TRUE(wait_for_fill_block(5));
    tick_log.calls = 0;
    tick_log.first_fields.clear();
    module.order_position = 40;
    module.row = 17;
    ASSERT_EQ(player_play(&module), 1);
    EXPECT_EQ(tick_log.first_fields, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(fill_block.load(), 0);
    EXPECT_EQ(heard_block.load(), 0);
    EXPECT_EQ(test_device_log().opened, 1);
}

TEST_F(PlayerTest, FailuresLeaveNothingPlaying) {
    EXPECT_EQ(player_play(nullptr), 0);

    stream_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(player_play(&module), 0);
    EXPECT_EQ(tick_log.calls, 0);
    stream_set_callbacks(memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell);

    test_device_log().fail_open = true;
    EXPECT_EQ(player_play(&module), 0);
    EXPECT_EQ(player_get_order(&module), 0);
    EXPECT_EQ(thread_handle, nullptr);

    for (int allowed = 0; allowed < 3; ++allowed) {
        heap_fail_after(allowed);
        EXPECT_EQ(player_play(&module), 0) << allowed;
        heap_fail_after(-1);
        EXPECT_EQ(position_history, nullptr);
        EXPECT_EQ(pcm_ring, nullptr);
        EXPECT_EQ(mix_buffer, nullptr);
        EXPECT_EQ(test_device_log().opened, 0);
    }
}

TEST_F(PlayerTest, NothingIsFilledWhileStopping) {
    ASSERT_EQ(player_play(&module), 1);
    // Let the thread refill continuously while the main thread stops it.
    std::uint64_t frame = 0;
    for (int i = 0; i < 20; ++i) {
        frame += 884 * 37;
        test_device_set_position(bytes_at_frame(frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(player_stop(&module), 1);
    const int calls = tick_log.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(tick_log.calls, calls);
    EXPECT_EQ(thread_done.load(), 1);
}
