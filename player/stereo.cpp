// The stereo width: mid/side, the side scaled down. The one place a player's
// frames are changed after the mix; the render call applies it as it hands
// frames out (player/render.cpp).
#include "player/player.h"

void stereo_narrow(float* frames, std::int32_t count, std::int32_t percent) {
    const float width = static_cast<float>(percent) / 100.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        const float left = frames[2 * i];
        const float right = frames[2 * i + 1];
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * width;
        frames[2 * i] = mid + side;
        frames[2 * i + 1] = mid - side;
    }
}

void player_set_stereo(Player* player, std::int32_t percent) {
    if (!player) return;
    if (percent < 0) percent = 0;
    if (percent > STEREO_FULL_PERCENT) percent = STEREO_FULL_PERCENT;
    // Read by whoever renders at its next call: a late look only delays the change.
    player->stereo_percent.store(percent, std::memory_order_relaxed);
}
