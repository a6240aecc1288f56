// The render call, and filling one ring block with it: the engine's main
// loop. Sound is always mixed a block at a time (the ring's block), so that
// whatever chunks a caller asks for, every frame has the bits the ring has.
#include <atomic>

#include "module/module.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "stream/stream.h"

namespace {

// Tracks switched off by the caller keep playing, unheard: their voices'
// volumes go to 0 after every tick, so they ramp out and stay silent.
void silence_muted_tracks(Player* player) {
    const std::uint32_t muted = player->muted_tracks.load(std::memory_order_relaxed);
    if (muted == 0) return;
    for (int track = 0; track < CHANNEL_COUNT; ++track) {
        if (!(muted & (std::uint32_t{1} << track))) continue;
        for (Voice* voice : {&player->mixer.voices[track], &player->mixer.voices[track + CHANNEL_COUNT]}) {
            voice->left_volume = 0;
            voice->right_volume = 0;
        }
    }
}

// Mixes the next block into mix_buffer, running the tick handler whenever a
// tick's frames are used up.
void mix_block(Player* player) {
    Sequencer* sequencer = &player->sequencer;
    const Module* module = sequencer->module;
    const std::int32_t block_frames = player->block_frames;
    float* mix = player->mix_buffer;
    mem_clear(mix, block_frames * 8);

    std::int32_t remaining = sequencer->tick_samples_left;
    std::int32_t done = 0;
    while (done < block_frames) {
        if (remaining <= 0) {
            if (module->tick_handler) module->tick_handler(sequencer);
            silence_muted_tracks(player);
            remaining = sequencer->samples_per_tick;
            // A tick of no frames would never end the block; the rest of the
            // block then plays without further ticks.
            if (remaining <= 0) remaining = block_frames - done;
        }
        std::int32_t piece = remaining;
        if (block_frames - done < piece) piece = block_frames - done;
        mixer_mix(&player->mixer, mix + static_cast<std::int64_t>(done) * 2, piece);
        done += piece;
        remaining -= piece;
    }
    sequencer->tick_samples_left = remaining;
    player->rendered.order = static_cast<std::uint8_t>(sequencer->order_position);
    player->rendered.row = static_cast<std::uint8_t>(sequencer->row);
    player->block_read = 0;
}

bool ready_to_render(const Player* player) {
    return player && player->sequencer.module && player->mix_buffer && player->block_frames > 0;
}

// Hands out `frames` frames, block by block, through `take`(first frame of
// the block, frames, frames already handed out).
template <typename Take>
std::int32_t render(Player* player, std::int32_t frames, Take take) {
    if (!ready_to_render(player) || frames < 0) return 0;
    std::int32_t done = 0;
    while (done < frames) {
        if (player->block_read >= player->block_frames) mix_block(player);
        std::int32_t piece = player->block_frames - player->block_read;
        if (frames - done < piece) piece = frames - done;
        take(player->mix_buffer + static_cast<std::int64_t>(player->block_read) * 2, piece, done);
        player->block_read += piece;
        done += piece;
    }
    return frames;
}

}  // namespace

std::int32_t player_render_float(Player* player, float* destination, std::int32_t frames) {
    return render(player, frames, [destination](const float* block, std::int32_t piece, std::int32_t done) {
        mem_copy(destination + static_cast<std::int64_t>(done) * 2, block, piece * 8);
    });
}

std::int32_t player_render_pcm16(Player* player, std::int16_t* destination, std::int32_t frames) {
    return render(player, frames, [destination](const float* block, std::int32_t piece, std::int32_t done) {
        mix_to_pcm16(destination + static_cast<std::int64_t>(done) * 2, block, piece);
    });
}

void output_fill_block(Player* player) {
    if (!ready_to_render(player) || !player->pcm_ring || !player->position_history) return;
    const std::int32_t block = player->fill_block.load(std::memory_order_relaxed);
    const std::int32_t base = block * player->block_frames;
    player_render_pcm16(player, player->pcm_ring + static_cast<std::int64_t>(base) * 2, player->block_frames);
    PositionRecord& entry = player->position_history[block];
    std::atomic_ref<std::uint8_t>(entry.order).store(player->rendered.order, std::memory_order_relaxed);
    std::atomic_ref<std::uint8_t>(entry.row).store(player->rendered.row, std::memory_order_relaxed);

    std::int32_t next = block + 1;
    if (next >= player->block_count) next = 0;
    player->fill_block.store(next, std::memory_order_release);
}
