#include "tests/support/play_bytes.h"

#include <vector>

#include "module/module.h"
#include "output/player.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_rules.h"

PlayBytesResult play_bytes(const std::uint8_t* data, std::size_t size, PlayLength length, Replay replay) {
    PlayBytesResult result{false, false, 0, true, 14695981039346656037ull, 0};
    Module* module = memory_stream_load(std::vector<std::uint8_t>(data, data + size), nullptr, replay);
    if (!module) return result;
    result.loaded = true;
    result.module_bytes = module_loaded_bytes(module);
    if (output_prepare(module)) {
        result.prepared = true;
        for (int i = 0; i < length.blocks; ++i) {
            const std::int32_t block = fill_block.load();
            output_fill_block();
            const std::int16_t* pcm = pcm_ring + static_cast<std::int64_t>(block) * block_frames * 2;
            for (std::int32_t k = 0; k < block_frames * 2; ++k) {
                const std::int32_t level = pcm[k] < 0 ? -std::int32_t{pcm[k]} : pcm[k];
                if (level > result.loudest) result.loudest = level;
                if (i < length.early_blocks)
                    result.early_hash = (result.early_hash ^ static_cast<std::uint16_t>(pcm[k])) * 1099511628211ull;
            }
            if (module->order_position < 0 || module->order_position >= module->song_length)
                result.orders_in_song = false;
            player_get_order(module);
        }
    }
    player_stop(module);
    module_free(module);
    return result;
}
