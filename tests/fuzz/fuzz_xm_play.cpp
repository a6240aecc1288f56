// Fuzz target over the whole path a song takes, under each replay in turn:
// loaded through the stream layer, a player set up for it as player_play
// does, a quarter second of blocks rendered (sequencer, mixer, PCM), stopped
// and freed. The sanitizers the
// target is built with catch what goes wrong on the way. Two more faults stop
// the run: an order position outside the song, and a second play of the same
// bytes that does not sound the same (playback would then depend on what
// played before, or on memory nobody set). A quarter second per input, not
// seconds, so that many inputs a second are tried; fuzz_xm_load covers the
// loader alone, faster still.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/module_rules.h"
#include "tests/support/play_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t module_bytes = 0;
    for (Replay replay : all_replays) {
        const PlayBytesResult result = play_bytes(data, size, PLAY_SHORT, replay);
        if (!result.orders_in_song) std::abort();
        if (result.prepared) {
            const PlayBytesResult again =
                play_bytes(data, size, {PLAY_SHORT.early_blocks, PLAY_SHORT.early_blocks}, replay);
            if (again.early_hash != result.early_hash) std::abort();
        }
        if (result.module_bytes > module_bytes) module_bytes = result.module_bytes;
    }
    // -1: libFuzzer does not add the input to the corpus
    return fuzz_input_worth_keeping(size, module_bytes) ? 0 : -1;
}
