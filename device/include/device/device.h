// A player on the wave-out device: the ring it loops, the pre-fill, the
// refill thread, and the calls that start and stop it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "player/player.h"

// Starts `module` from its beginning on the device, whatever the player did
// before: 1 when playback has started, 0 when not (see wave_out_open_result).
std::uint8_t player_play(Player* player, const Module* module);
// Starts the player's device playback from where its render state is (a
// prepared player, perhaps seeked, with an end and songs queued): 1 when
// playback has started, 0 when not. The player must not be playing.
std::uint8_t player_start_device(Player* player);
// Ends playback: stops the thread, then releases the device, the ring, the
// history and the block buffer; the player then holds no song. 0 for null.
std::uint8_t player_stop(Player* player);
// The bytes the device has played since playback started (4 a frame); a
// 32-bit count that wraps after about 6.8 hours. 0 when nothing plays.
DWORD player_get_device_bytes(const Player* player);
// The refill thread's procedure; its parameter is the Player.
DWORD WINAPI output_thread(LPVOID parameter);

// Makes the player go on from `state`'s render state (a player of the same
// rate, e.g. one seeked off this thread): while the device plays, handed to
// the refill thread, which takes it between two blocks, and this waits
// until it has (about a block); else taken at once. `state` may be freed
// afterwards. False, and nothing changed, when a playing device did not move
// on for hand_state_wait_ms.
inline constexpr DWORD hand_state_wait_ms = 1000;
bool player_hand_state(Player* player, Player* state);
// A list: queues `song` (a prepared player of the same rate, with its
// end_frame) to follow the songs before it when the ring reaches their
// end_frame. The caller keeps it until player_songs_taken counts it. False
// when the queue is full. One thread queues.
bool player_queue_song(Player* player, Player* song);
// A list's jump: from the ring's next block on, the ring plays the queued
// song that made the queue's count `serial`, and the songs queued before it
// are dropped (they count as taken). Never waits; the caller keeps the
// dropped players until player_songs_taken counts them.
void player_skip_to_song(Player* player, std::uint32_t serial);
// Checkpoints for seeks: from now on, every `frames` frames of song the ring
// copies its render state into a player lent with player_lend_checkpoint
// (empty, of the same rate, set up for any song), which
// player_take_checkpoint then hands back (null when none is filled). The
// copy carries the song_serial and muted_tracks of the ring at the time.
void player_keep_checkpoints(Player* player, std::int64_t frames);
void player_lend_checkpoint(Player* player, Player* empty);
Player* player_take_checkpoint(Player* player);
// Songs the ring has taken from the queue since the player was prepared.
std::uint32_t player_songs_taken(const Player* player);
// Pause: blocks filled from now on are silence, and the song stands still.
void player_set_paused(Player* player, bool paused);

// Releases a song, first ending `player`'s playback of it when it plays it
// (the player may be null), so that no fill reads a released song.
std::uint8_t module_free(Player* player, Module* module);
