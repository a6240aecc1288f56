// The whole path a song file takes, without a device: loaded through the
// stream layer, a player set up for it as player_play does, a number of
// blocks rendered (sequencer, mixer, PCM), stopped and freed. The fuzzer runs
// it on every input; the regression test replays the inputs the fuzzer found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/replay.h"

// How much to play, in blocks of 884 frames (44,100 Hz), and how many of the
// first blocks the hash covers (what a second play must repeat).
struct PlayLength {
    int blocks;
    int early_blocks;
};

// About 3 s, hash over the first second: the regression test.
constexpr PlayLength PLAY_LONG{150, 50};
// About a quarter second, hash over its first third: the fuzzer, which needs
// many inputs a second more than it needs long songs.
constexpr PlayLength PLAY_SHORT{12, 4};

struct PlayBytesResult {
    bool loaded;             // module_load gave a module
    bool prepared;           // output_prepare succeeded
    std::int32_t loudest;    // highest absolute PCM value filled
    bool orders_in_song;     // every block ended at an order position within the song
    std::uint64_t early_hash;  // FNV-1a over the PCM of the first `early_blocks` blocks
    std::uint64_t module_bytes;  // module_loaded_bytes of the loaded module, 0 when none
};

// The bytes loaded for `replay` and played by it.
PlayBytesResult play_bytes(const std::uint8_t* data, std::size_t size, PlayLength length, Replay replay);
