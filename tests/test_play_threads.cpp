// The two threads of playback on real songs, on the device whose clock the
// test drives: a module freed while the output thread is inside a fill, and
// play / stop / restart while a second thread keeps the device moving. Built
// with ThreadSanitizer these show any unordered access to what the threads
// share; with AddressSanitizer any use of a freed module or buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "module/module.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "platform/host.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t BYTES_PER_FRAME = 4;

// Moves the test device's play position on, as a sound card would, from a
// thread of its own: `frames_per_step` frames every `pause`.
struct DeviceClock {
    std::atomic<bool> running{true};
    std::thread thread;

    DeviceClock(std::uint32_t frames_per_step, std::chrono::microseconds pause) {
        thread = std::thread([this, frames_per_step, pause] {
            std::uint32_t bytes = 0;
            while (running.load()) {
                bytes += frames_per_step * BYTES_PER_FRAME;
                test_device_set_position(bytes);
                std::this_thread::sleep_for(pause);
            }
        });
    }
    ~DeviceClock() {
        running.store(false);
        thread.join();
    }
};

// Waits (bounded) until the player's output thread is inside a fill.
bool wait_for_fill_in_progress(const Player* player, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline)
        if (player->fill_busy.load()) return true;
    return false;
}

void expect_stopped(const Player* player) {
    EXPECT_EQ(player->thread_done.load(), 1);
    EXPECT_EQ(player->thread_handle, nullptr);
    EXPECT_EQ(player->sequencer.module, nullptr);
    EXPECT_EQ(player->pcm_ring, nullptr);
    EXPECT_EQ(player->mix_buffer, nullptr);
    EXPECT_EQ(player->position_history, nullptr);
    EXPECT_EQ(test_device_log().opened, 0);
}

class PlayThreads : public ::testing::Test {
protected:
    void SetUp() override {
        wave_backend_select(WaveBackend::test_clock);
        test_device_set_position(0);
        test_device_log() = {};
    }
    void TearDown() override { wave_backend_select(WaveBackend::sdl); }
};

TEST_F(PlayThreads, ModuleFreedWhileTheOutputThreadFillsIt) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    const TestPlayer player(player_create(mix_rate));
    ASSERT_NE(player, nullptr);
    int freed_during_a_fill = 0;
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        Module* module = memory_stream_load(read_file_bytes(path.c_str()));
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(player_play(player.get(), module), 1);
        {
            // A quarter ring per step: the thread always has blocks to refill.
            DeviceClock clock(22100, std::chrono::microseconds(500));
            if (wait_for_fill_in_progress(player.get(), std::chrono::milliseconds(5000))) ++freed_during_a_fill;
            EXPECT_EQ(module_free(player.get(), module), 1);
            // The thread is gone: nothing reads the freed module any more.
            EXPECT_EQ(player->thread_done.load(), 1);
        }
        expect_stopped(player.get());
    }
    EXPECT_GT(freed_during_a_fill, 0);
}

TEST_F(PlayThreads, PlayStopAndRestartWhileTheDeviceMoves) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    std::vector<Module*> modules;
    for (const std::string& path : songs) {
        modules.push_back(memory_stream_load(read_file_bytes(path.c_str())));
        ASSERT_NE(modules.back(), nullptr) << path;
    }
    const TestPlayer player(player_create(mix_rate));
    ASSERT_NE(player, nullptr);
    {
        DeviceClock clock(3000, std::chrono::microseconds(300));
        for (int round = 0; round < 12; ++round) {
            Module* module = modules[static_cast<std::size_t>(round) % modules.size()];
            ASSERT_EQ(player_play(player.get(), module), 1) << round;
            // Ask for the position the way the main loop does, while refills go on.
            for (int look = 0; look < round % 4 * 5; ++look) {
                const std::int32_t order = player_get_order(player.get());
                EXPECT_GE(order, 0);
                EXPECT_LT(order, module->song_length);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            switch (round % 3) {
                case 0:  // stop at once, maybe before the thread has begun
                    EXPECT_EQ(player_stop(player.get()), 1);
                    EXPECT_EQ(player_get_order(player.get()), 0);
                    break;
                case 1:  // stop in the middle of a fill
                    wait_for_fill_in_progress(player.get(), std::chrono::milliseconds(2000));
                    EXPECT_EQ(player_stop(player.get()), 1);
                    break;
                default:  // a play while playing stops the earlier one first
                    break;
            }
        }
        player_stop(player.get());
    }
    expect_stopped(player.get());
    for (Module* module : modules) module_free(player.get(), module);
    expect_stopped(player.get());
}

}  // namespace
