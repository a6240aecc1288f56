// The refill thread: every 5 ms it asks the device where it is and refills
// every block the device has finished playing.
#include <atomic>

#include "output/player.h"

DWORD WINAPI output_thread(LPVOID) {
    thread_done.store(0);
    const std::int32_t block_count = output_block_count();
    // The device's byte count is 32 bits and wraps after about 6.8 hours,
    // which is not a whole number of rings. Adding up how far it moved since
    // the last look keeps the block in step however long play goes on.
    std::uint32_t last_bytes = 0;
    std::uint64_t total_bytes = 0;
    while (!stop_request.load()) {
        MMTIME time{};
        time.wType = TIME_BYTES;
        waveOutGetPosition(wave_out, &time, sizeof(time));
        total_bytes += static_cast<std::uint32_t>(time.u.cb - last_bytes);
        last_bytes = time.u.cb;
        const std::uint64_t frame = total_bytes >> 2;
        const auto playing = static_cast<std::int32_t>((frame % static_cast<std::uint64_t>(ring_frames)) /
                                                       static_cast<std::uint64_t>(block_frames));
        while (fill_block.load(std::memory_order_relaxed) != playing) {
            fill_busy.store(1);
            output_fill_block();
            std::int32_t heard = heard_block.load(std::memory_order_relaxed) + 1;
            if (heard >= block_count) heard = 0;
            heard_block.store(heard, std::memory_order_release);
            fill_busy.store(0);
        }
        Sleep(5);
    }
    thread_done.store(1);
    return 0;
}
