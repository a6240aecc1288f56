// Creating and releasing players, setting one up for a song, and seeking.
#include "player/player.h"

#include "module/module.h"
#include "player/config.h"
#include "sequencer/song_end.h"
#include "stream/stream.h"

#include <new>

namespace {

// Voices, sequencer and the block being handed out, as play from the start has them.
void reset_playback(Player* player, const Module* module) {
    const OutputSizes sizes = output_sizes(player->mix_rate, buffer_ms);
    mixer_reset(&player->mixer, sizes.ramp_frames, sizes.ramp_reciprocal);
    sequencer_reset(&player->sequencer, module, player->mixer.voices, player->mix_rate);
    player->block_read = player->block_frames;  // nothing mixed yet: the first render mixes
    player->rendered = PositionRecord{};
}

}  // namespace

Player* player_create(std::int32_t mix_rate) {
    if (mix_rate < LOWEST_MIX_RATE || mix_rate > HIGHEST_MIX_RATE) return nullptr;
    void* memory = LocalAlloc(LMEM_ZEROINIT, sizeof(Player));
    if (!memory) return nullptr;
    // Zero-filled, then the members that are not plain data are started in place.
    Player* player = new (memory) Player{};
    player->mix_rate = mix_rate;
    player->wave_out_open_result = MMSYSERR_NOERROR;
    player->thread_done.store(1);
    return player;
}

void player_free(Player* player) {
    if (!player) return;
    if (player->device_stop) player->device_stop(player);
    if (player->mix_allocation) LocalFree(player->mix_allocation);
    player->~Player();
    LocalFree(player);
}

std::uint8_t output_prepare(Player* player, const Module* module) {
    if (!player || !module) return 0;
    if (player->device_stop) player->device_stop(player);
    if (player->mix_allocation) LocalFree(player->mix_allocation);
    player->mix_allocation = nullptr;
    player->mix_buffer = nullptr;
    player->sequencer.module = nullptr;
    const OutputSizes sizes = output_sizes(player->mix_rate, buffer_ms);
    player->block_frames = sizes.block_frames;
    player->ring_frames = sizes.ring_frames;
    player->block_count = sizes.block_count;
    player->mix_allocation = LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(sizes.block_frames) * 8 + 16);
    if (!player->mix_allocation) return 0;
    const auto address = reinterpret_cast<std::uintptr_t>(player->mix_allocation);
    player->mix_buffer = reinterpret_cast<float*>((address + 15) & ~static_cast<std::uintptr_t>(15));
    reset_playback(player, module);
    return 1;
}

void player_seek(Player* player, std::int32_t order) {
    if (!player || !player->sequencer.module || player->pcm_ring) return;
    reset_playback(player, player->sequencer.module);
    sequencer_seek(&player->sequencer, order);
}

PositionRecord player_heard_position(const Player* player) {
    if (!player) return PositionRecord{};
    if (!player->position_history) return player->rendered;
    const std::int32_t heard = player->heard_block.load(std::memory_order_acquire);
    PositionRecord& entry = player->position_history[heard];
    PositionRecord position;
    position.order = std::atomic_ref<std::uint8_t>(entry.order).load(std::memory_order_relaxed);
    position.row = std::atomic_ref<std::uint8_t>(entry.row).load(std::memory_order_relaxed);
    return position;
}

std::int32_t player_get_order(const Player* player) {
    if (!player || !player->position_history) return 0;
    return player_heard_position(player).order;
}

std::int64_t output_song_frames(const Module* module, std::int32_t mix_rate, std::int64_t limit_frames) {
    if (!module) return -1;
    Player* player = player_create(mix_rate);
    if (!player) return -1;
    reset_playback(player, module);
    SongEndWatch watch = song_end_watch_start();
    while (watch.end_frame < 0 && watch.frames_before_tick <= limit_frames)
        song_end_watch_tick(watch, &player->sequencer);
    player_free(player);
    return watch.end_frame >= 0 && watch.end_frame <= limit_frames ? watch.end_frame : -1;
}
