// Fuzz target over the whole path a song takes: loaded through the stream
// layer, reset for playback as player_play does, about three seconds of ring
// blocks filled (sequencer and mixer), stopped and freed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/module.h"
#include "output/player.h"
#include "tests/support/memory_stream.h"

namespace {
constexpr int blocks_to_fill = 150;  // 150 x 884 frames, about 3 s at 44,100 Hz
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Module* module = memory_stream_load(std::vector<std::uint8_t>(data, data + size));
    if (!module) return 0;
    if (output_prepare(module)) {
        for (int i = 0; i < blocks_to_fill; ++i) output_fill_block();
    }
    player_stop(module);
    module_free(module);
    return 0;
}
