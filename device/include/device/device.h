// A player on the wave-out device: the ring it loops, the pre-fill, the
// refill thread, and the calls that start and stop it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "player/player.h"

// Starts `module` from its beginning on the device, whatever the player did
// before: 1 when playback has started, 0 when not (see wave_out_open_result).
std::uint8_t player_play(Player* player, const Module* module);
// Ends playback: stops the thread, then releases the device, the ring, the
// history and the block buffer; the player then holds no song. 0 for null.
std::uint8_t player_stop(Player* player);
// The bytes the device has played since playback started (4 a frame); a
// 32-bit count that wraps after about 6.8 hours. 0 when nothing plays.
DWORD player_get_device_bytes(const Player* player);
// The refill thread's procedure; its parameter is the Player.
DWORD WINAPI output_thread(LPVOID parameter);

// Releases a song, first ending `player`'s playback of it when it plays it
// (the player may be null), so that no fill reads a released song.
std::uint8_t module_free(Player* player, Module* module);
