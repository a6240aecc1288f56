// Filling one ring block: the engine's main loop. Runs on the main thread
// during the pre-fill and on the output thread afterwards.
#include <atomic>

#include "module/module.h"
#include "output/player.h"
#include "output/voice.h"
#include "stream/stream.h"

void output_fill_block() {
    Module* module = current_module;
    if (!module || !mix_buffer || !pcm_ring || !position_history || block_frames <= 0) return;
    const std::int32_t block = fill_block.load(std::memory_order_relaxed);
    const std::int32_t base = block * block_frames;
    float* mix = mix_buffer + static_cast<std::int64_t>(base) * 2;
    mem_clear(mix, block_frames * 8);

    std::int32_t remaining = module->tick_samples_left;
    std::int32_t done = 0;
    while (done < block_frames) {
        if (remaining <= 0) {
            if (module->tick_handler) module->tick_handler(module);
            remaining = module->samples_per_tick;
            // A tick of no frames would never end the block; the rest of the
            // block then plays without further ticks.
            if (remaining <= 0) remaining = block_frames - done;
        }
        std::int32_t piece = remaining;
        if (block_frames - done < piece) piece = block_frames - done;
        mixer_mix(mix + static_cast<std::int64_t>(done) * 2, piece);
        done += piece;
        remaining -= piece;
    }
    std::atomic_ref<std::uint8_t>(position_history[block].order)
        .store(static_cast<std::uint8_t>(module->order_position), std::memory_order_relaxed);
    module->tick_samples_left = remaining;
    mix_to_pcm16(pcm_ring + static_cast<std::int64_t>(base) * 2, mix, block_frames);

    std::int32_t next = block + 1;
    if (next >= output_block_count()) next = 0;
    fill_block.store(next, std::memory_order_release);
}
