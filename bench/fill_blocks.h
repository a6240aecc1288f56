// The fill path as the ring's refill runs it: `frames` frames through the
// render call, a ring block at a time. Returns a checksum for the benchmark
// to keep, so that the compiler cannot drop the work.
#pragma once

#include <cstdint>
#include <vector>

#include "player/player.h"

inline std::int64_t fill_blocks(Player* player, std::vector<std::int16_t>& block, std::int64_t frames) {
    const std::int32_t block_frames = player->block_frames;
    block.resize(static_cast<std::size_t>(block_frames) * 2);
    std::int64_t checksum = 0;
    for (std::int64_t done = 0; done < frames; done += block_frames) {
        player_render_pcm16(player, block.data(), block_frames);
        checksum += block[0];
    }
    return checksum;
}
