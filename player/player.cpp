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
    player->rendered_frames = 0;
    for (std::uint8_t& level : player->levels) level = 0;
}

// A history entry as the refill thread last wrote it.
PositionRecord history_entry(const Player* player, std::int32_t block) {
    PositionRecord& entry = player->position_history[block];
    PositionRecord position;
    position.order = std::atomic_ref<std::uint8_t>(entry.order).load(std::memory_order_relaxed);
    position.row = std::atomic_ref<std::uint8_t>(entry.row).load(std::memory_order_relaxed);
    return position;
}

Voice* moved_voice(Voice* voice, const Player* from, Player* to) {
    return voice ? to->mixer.voices + (voice - from->mixer.voices) : nullptr;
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
    player->stereo_percent.store(STEREO_FULL_PERCENT);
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
    player->end_frame = -1;
    player->song_serial = 0;
    player->pending_state.store(nullptr);
    player->paused.store(0);
    player->queue_head.store(0);
    player->queue_tail.store(0);
    player->skip_to.store(0);
    player->checkpoint_frames = 0;
    player->last_checkpoint_frame = 0;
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

void player_set_ring_length(Player* player, std::int32_t milliseconds) {
    if (!player || player->pcm_ring || player->block_frames <= 0) return;
    const std::int64_t frames = static_cast<std::int64_t>(player->mix_rate) * milliseconds / 1000;
    std::int64_t blocks = (frames + player->block_frames - 1) / player->block_frames;
    if (blocks < 2) blocks = 2;
    const OutputSizes sizes = output_sizes(player->mix_rate, buffer_ms);
    if (blocks > sizes.block_count) blocks = sizes.block_count;
    player->block_count = static_cast<std::int32_t>(blocks);
    player->ring_frames = player->block_count * player->block_frames;
}

void player_seek(Player* player, std::int32_t order) {
    if (!player || !player->sequencer.module || player->pcm_ring) return;
    reset_playback(player, player->sequencer.module);
    sequencer_seek(&player->sequencer, order);
}

void player_seek_frame(Player* player, std::int64_t frame) {
    if (!player || !player->sequencer.module || player->pcm_ring) return;
    reset_playback(player, player->sequencer.module);
    player_render_skip(player, frame);
}

void player_take_render_state(Player* player, const Player* from) {
    if (!player || !from || player == from || player->block_frames != from->block_frames) return;
    player->mixer = from->mixer;
    player->sequencer = from->sequencer;
    // The tracks point at their voices: at this player's own copies now.
    Sequencer& sequencer = player->sequencer;
    sequencer.voices = player->mixer.voices;
    for (int track = 0; track < CHANNEL_COUNT; ++track) {
        sequencer.channels[track].voice = moved_voice(sequencer.channels[track].voice, from, player);
        sequencer.tracker_tracks[track].voice = moved_voice(sequencer.tracker_tracks[track].voice, from, player);
        sequencer.protracker_tracks[track].voice =
            moved_voice(sequencer.protracker_tracks[track].voice, from, player);
    }
    if (player->mix_buffer && from->mix_buffer) mem_copy(player->mix_buffer, from->mix_buffer, player->block_frames * 8);
    player->block_read = from->block_read;
    player->rendered = from->rendered;
    player->rendered_frames = from->rendered_frames;
    player->end_frame = from->end_frame;
    for (int track = 0; track < CHANNEL_COUNT; ++track) player->levels[track] = from->levels[track];
}

HeardPosition player_heard(const Player* player) {
    HeardPosition heard{};
    if (!player) return heard;
    if (!player->position_history || !player->block_facts) {
        heard.song = player->song_serial;
        heard.frame = player->rendered_frames;
        heard.position = player->rendered;
        heard.paused = player->paused.load(std::memory_order_relaxed) != 0;
        return heard;
    }
    const std::int32_t block = player->playing_block.load(std::memory_order_acquire);
    BlockFacts& facts = player->block_facts[block];
    heard.position = history_entry(player, block);
    heard.song = std::atomic_ref<std::uint32_t>(facts.song).load(std::memory_order_relaxed);
    heard.paused = std::atomic_ref<std::uint8_t>(facts.paused).load(std::memory_order_relaxed) != 0;
    heard.frame = std::atomic_ref<std::int64_t>(facts.frame).load(std::memory_order_relaxed);
    if (!heard.paused) heard.frame += player->heard_offset.load(std::memory_order_relaxed);
    return heard;
}

void player_track_levels(const Player* player, std::uint8_t* levels) {
    if (!levels) return;
    for (int track = 0; track < CHANNEL_COUNT; ++track) levels[track] = 0;
    if (!player) return;
    if (!player->position_history || !player->block_facts) {
        for (int track = 0; track < CHANNEL_COUNT; ++track) levels[track] = player->levels[track];
        return;
    }
    BlockFacts& facts = player->block_facts[player->playing_block.load(std::memory_order_acquire)];
    for (int track = 0; track < CHANNEL_COUNT; ++track)
        levels[track] = std::atomic_ref<std::uint8_t>(facts.levels[track]).load(std::memory_order_relaxed);
}

PositionRecord player_heard_position(const Player* player) {
    if (!player) return PositionRecord{};
    if (!player->position_history) return player->rendered;
    return history_entry(player, player->heard_block.load(std::memory_order_acquire));
}

std::int32_t player_get_order(const Player* player) {
    if (!player || !player->position_history) return 0;
    return player_heard_position(player).order;
}

std::int64_t output_order_frame(const Module* module, std::int32_t mix_rate, std::int32_t order,
                                std::int64_t limit_frames) {
    if (!module || !module->tick_handler) return -1;
    Player* player = player_create(mix_rate);
    if (!player) return -1;
    reset_playback(player, module);
    std::int64_t frames_before_tick = 0;
    std::int64_t found = -1;
    // A tick always has frames at the rates allowed; the count of ticks is a
    // second bound all the same, so that no song can keep this running.
    const std::int64_t tick_limit = limit_frames / 64 + 1;
    for (std::int64_t ticks = 0; frames_before_tick <= limit_frames && ticks < tick_limit; ++ticks) {
        module->tick_handler(&player->sequencer);
        if (player->sequencer.order_position == order) {
            found = frames_before_tick;
            break;
        }
        if (player->sequencer.samples_per_tick > 0) frames_before_tick += player->sequencer.samples_per_tick;
    }
    player_free(player);
    return found;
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
