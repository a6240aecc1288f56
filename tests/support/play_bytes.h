// The whole path a song file takes, without a device: loaded through the
// stream layer, reset for playback as player_play does, a number of ring
// blocks filled (sequencer, mixer, PCM), stopped and freed. The fuzzer runs
// it on every input; the regression test replays the inputs the fuzzer found.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks of 884 frames: 150 are about 3 s at 44,100 Hz.
constexpr int PLAY_BYTES_BLOCKS = 150;
// The first second, which a second play of the same bytes must repeat.
constexpr int PLAY_BYTES_EARLY_BLOCKS = 50;

struct PlayBytesResult {
    bool loaded;             // module_load gave a module
    bool prepared;           // output_prepare succeeded
    std::int32_t loudest;    // highest absolute PCM value filled
    bool orders_in_song;     // every block ended at an order position within the song
    std::uint64_t early_hash;  // FNV-1a over the PCM of the first PLAY_BYTES_EARLY_BLOCKS blocks
};

PlayBytesResult play_bytes(const std::uint8_t* data, std::size_t size, int blocks = PLAY_BYTES_BLOCKS);
