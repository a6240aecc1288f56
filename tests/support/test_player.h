// A player for a test: set up to play a song from the start, without a
// device, and released when it goes out of scope.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/player.h"

struct PlayerRelease {
    void operator()(Player* player) const { player_free(player); }
};
using TestPlayer = std::unique_ptr<Player, PlayerRelease>;

// At `mix_rate`, prepared for `module` (output_prepare); the test fails
// through its own checks when memory does (null player).
TestPlayer test_player(const Module* module, std::int32_t mix_rate = 44100);

// The next `frames` frames of the player's sound, as 16-bit values.
std::vector<std::int16_t> test_render(Player* player, std::int32_t frames);
