#include "tests/support/play_bytes.h"

#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_rules.h"

PlayBytesResult play_bytes(const std::uint8_t* data, std::size_t size, PlayLength length, Replay replay) {
    PlayBytesResult result{false, false, 0, true, 14695981039346656037ull, 0};
    Module* module = memory_stream_load(std::vector<std::uint8_t>(data, data + size), nullptr, replay);
    if (!module) return result;
    result.loaded = true;
    result.module_bytes = module_loaded_bytes(module);
    Player* player = player_create(44100);
    if (player && output_prepare(player, module)) {
        result.prepared = true;
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(player->block_frames) * 2);
        for (int i = 0; i < length.blocks; ++i) {
            player_render_pcm16(player, pcm.data(), player->block_frames);
            for (std::int32_t k = 0; k < player->block_frames * 2; ++k) {
                const std::int32_t level = pcm[k] < 0 ? -std::int32_t{pcm[k]} : pcm[k];
                if (level > result.loudest) result.loudest = level;
                if (i < length.early_blocks)
                    result.early_hash = (result.early_hash ^ static_cast<std::uint16_t>(pcm[k])) * 1099511628211ull;
            }
            const std::int32_t order = player->sequencer.order_position;
            if (order < 0 || order >= module->song_length) result.orders_in_song = false;
            player_heard_position(player);
        }
    }
    module_free(player, module);
    player_free(player);
    return result;
}
