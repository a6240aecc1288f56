#include "player/player.h"

OutputSizes output_sizes(std::int32_t rate, std::int32_t milliseconds) {
    OutputSizes sizes{};
    // 20 ms rounded up to whole groups of 4 frames.
    sizes.block_frames = (rate * 20 / 1000 + 3) / 4 * 4;
    sizes.ring_frames = (milliseconds / 20) * sizes.block_frames * 2;
    sizes.block_count = sizes.block_frames > 0 ? sizes.ring_frames / sizes.block_frames : 0;
    sizes.ramp_frames = static_cast<std::int32_t>(static_cast<std::int64_t>(rate) * 128 / 44100);
    sizes.ramp_reciprocal = sizes.ramp_frames > 0 ? 1.0f / static_cast<float>(static_cast<std::uint32_t>(sizes.ramp_frames)) : 0.0f;
    return sizes;
}
