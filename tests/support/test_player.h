// A player for a test: set up to play a song from the start, without a
// device, and released when it goes out of scope.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "module/replay.h"
#include "player/player.h"

struct Sequencer;

struct PlayerRelease {
    void operator()(Player* player) const { player_free(player); }
};
using TestPlayer = std::unique_ptr<Player, PlayerRelease>;

// At `mix_rate`, prepared for `module` (output_prepare); the test fails
// through its own checks when memory does (null player).
TestPlayer test_player(const Module* module, std::int32_t mix_rate = 44100);

// The next `frames` frames of the player's sound, as 16-bit values.
std::vector<std::int16_t> test_render(Player* player, std::int32_t frames);

// A value read from the sequencer after a tick.
using TraceField = std::function<std::int32_t(const Sequencer&)>;

// A song's bytes loaded for `replay` and a player set up to play it, tick by
// tick, for the replays' trace tests; sequencer is null when either failed.
struct ReplayPlaying {
    Module* module = nullptr;
    TestPlayer player;
    Sequencer* sequencer = nullptr;
    ReplayPlaying(const std::vector<std::uint8_t>& bytes, Replay replay);
    ~ReplayPlaying();
    ReplayPlaying(const ReplayPlaying&) = delete;
    ReplayPlaying& operator=(const ReplayPlaying&) = delete;

    void tick();
    // A tick and its frames through the mixer, as playback has them.
    void tick_and_mix();
    // `field` after each of the next `ticks` ticks.
    std::vector<std::int32_t> trace(int ticks, const TraceField& field);
};
