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

// The largest sample value a voice passed over since `from` (its position
// before the piece): the range between the two positions, or, when the
// voice went round its loop or turned in it, the loop as well. Long ranges
// are read with a stride: a meter needs no more.
std::int32_t peak_passed(const Voice& voice, const Sample* sample, std::int32_t from, std::int32_t frames) {
    if (!sample || !sample->data || sample->length == 0) return 0;
    const std::int64_t last = static_cast<std::int64_t>(sample->length) - 1;
    std::int64_t low = from < voice.position ? from : voice.position;
    std::int64_t high = from < voice.position ? voice.position : from;
    if (voice.sample != sample) high = last;  // it ran off the end
    const std::int64_t travel =
        (static_cast<std::int64_t>(voice.step_int) * frames) + ((static_cast<std::int64_t>(voice.step_frac) * frames) >> 32);
    if (sample->loop_mode != LOOP_OFF && travel > high - low + 1) {
        const std::int64_t loop_end = static_cast<std::int64_t>(sample->loop_start) + sample->loop_length - 1;
        if (sample->loop_start < low) low = sample->loop_start;
        if (loop_end > high) high = loop_end;
    }
    if (low < 0) low = 0;
    if (high > last) high = last;
    const std::int64_t stride = (high - low) / 512 + 1;
    std::int32_t peak = 0;
    for (std::int64_t at = low; at <= high; at += stride) {
        const std::int32_t value = sample->data[at] < 0 ? -sample->data[at] : sample->data[at];
        if (value > peak) peak = value;
    }
    return peak;
}

// Mixes one piece, and with levels on, notes each track's loudest voice.
void mix_piece(Player* player, float* buffer, std::int32_t frames) {
    if (!player->levels_on.load(std::memory_order_relaxed)) {
        mixer_mix(&player->mixer, buffer, frames);
        return;
    }
    std::int32_t positions[MIXED_VOICES];
    const Sample* samples[MIXED_VOICES];
    for (int index = 0; index < MIXED_VOICES; ++index) {
        positions[index] = player->mixer.voices[index].position;
        samples[index] = player->mixer.voices[index].sample;
    }
    mixer_mix(&player->mixer, buffer, frames);
    for (int index = 0; index < MIXED_VOICES; ++index) {
        const Voice& voice = player->mixer.voices[index];
        const std::int64_t level = voice.left_level > voice.right_level ? voice.left_level : voice.right_level;
        if (!samples[index] || level <= 0) continue;
        // Full scale (32768) at full gain (255 * 256) is 255.
        const std::int64_t peak = peak_passed(voice, samples[index], positions[index], frames);
        std::int64_t scaled = peak * level * 255 / (std::int64_t{32768} * 255 * 256);
        if (scaled > 255) scaled = 255;
        std::uint8_t& track_level = player->levels[index % CHANNEL_COUNT];
        if (scaled > track_level) track_level = static_cast<std::uint8_t>(scaled);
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
    if (player->levels_on.load(std::memory_order_relaxed))
        for (std::uint8_t& level : player->levels) level = 0;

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
        mix_piece(player, mix + static_cast<std::int64_t>(done) * 2, piece);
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
// the block, frames, frames already handed out). Frames that are heard get
// the player's stereo width first, in place: each frame of the block is
// handed out once, and a copy of the render state (a checkpoint, a seek's
// player) holds only the frames not yet handed out as mixed.
template <typename Take>
std::int32_t render(Player* player, std::int32_t frames, bool heard, Take take) {
    if (!ready_to_render(player) || frames < 0) return 0;
    const std::int32_t stereo =
        heard ? player->stereo_percent.load(std::memory_order_relaxed) : STEREO_FULL_PERCENT;
    std::int32_t done = 0;
    while (done < frames) {
        if (player->block_read >= player->block_frames) mix_block(player);
        std::int32_t piece = player->block_frames - player->block_read;
        if (frames - done < piece) piece = frames - done;
        float* block = player->mix_buffer + static_cast<std::int64_t>(player->block_read) * 2;
        // At full width the frames keep their bits: the code is skipped, not run with 1.
        if (stereo != STEREO_FULL_PERCENT) stereo_narrow(block, piece, stereo);
        take(block, piece, done);
        player->block_read += piece;
        done += piece;
    }
    player->rendered_frames += frames;
    return frames;
}

}  // namespace

std::int32_t player_render_float(Player* player, float* destination, std::int32_t frames) {
    return render(player, frames, true, [destination](const float* block, std::int32_t piece, std::int32_t done) {
        mem_copy(destination + static_cast<std::int64_t>(done) * 2, block, piece * 8);
    });
}

std::int32_t player_render_pcm16(Player* player, std::int16_t* destination, std::int32_t frames) {
    return render(player, frames, true, [destination](const float* block, std::int32_t piece, std::int32_t done) {
        mix_to_pcm16(destination + static_cast<std::int64_t>(done) * 2, block, piece);
    });
}

void player_render_skip(Player* player, std::int64_t frames) {
    constexpr std::int32_t chunk = 1 << 20;
    while (frames > 0) {
        const std::int32_t piece = frames < chunk ? static_cast<std::int32_t>(frames) : chunk;
        if (render(player, piece, false, [](const float*, std::int32_t, std::int32_t) {}) == 0) return;
        frames -= piece;
    }
}

namespace {

// The ring goes on with the queued song that made the queue's count
// `count`: its render state taken over, those queued before it dropped.
void take_queued_song(Player* player, std::uint32_t count) {
    player_take_render_state(player, player->song_queue[(count - 1) % SONG_QUEUE_SIZE]);
    player->song_serial = count;
    player->queue_head.store(count, std::memory_order_release);
}

// A list's jump: the queued song asked for now.
void skip_if_asked(Player* player) {
    const std::uint32_t skip = player->skip_to.load(std::memory_order_acquire);
    const std::uint32_t head = player->queue_head.load(std::memory_order_relaxed);
    // Counts wrap: "above" is a difference within the queue's size.
    const std::uint32_t ahead = skip - head;
    if (ahead == 0 || ahead > static_cast<std::uint32_t>(SONG_QUEUE_SIZE)) return;
    if (ahead > player->queue_tail.load(std::memory_order_acquire) - head) return;  // not queued yet
    take_queued_song(player, skip);
}

// A list's next song, when the ring has reached the end of this one and
// one is queued: its render state is taken over, and the ring goes on with it.
bool next_song_if_over(Player* player) {
    if (player->end_frame < 0 || player->rendered_frames < player->end_frame) return false;
    const std::uint32_t head = player->queue_head.load(std::memory_order_relaxed);
    if (head == player->queue_tail.load(std::memory_order_acquire)) return false;
    take_queued_song(player, head + 1);
    return true;
}

// One ring block of the songs: each up to its end, then the next.
void render_songs(Player* player, std::int16_t* destination) {
    std::int32_t done = 0;
    while (done < player->block_frames) {
        next_song_if_over(player);
        std::int32_t piece = player->block_frames - done;
        const std::int64_t left = player->end_frame - player->rendered_frames;
        if (player->end_frame >= 0 && left > 0 && left < piece) piece = static_cast<std::int32_t>(left);
        player_render_pcm16(player, destination + static_cast<std::int64_t>(done) * 2, piece);
        done += piece;
    }
}

// Every checkpoint_frames of song (or a jump that far), the render state
// goes into the player lent for it: a copy, nothing allocated.
void checkpoint_if_due(Player* player) {
    // Any point will do: the copy holds the block being handed out too.
    if (player->checkpoint_frames <= 0) return;
    const std::int64_t distance = player->rendered_frames - player->last_checkpoint_frame;
    if (distance < player->checkpoint_frames && -distance < player->checkpoint_frames) return;
    if (player->checkpoint_filled.load(std::memory_order_acquire)) return;  // the last not taken yet
    Player* slot = player->checkpoint_lent.exchange(nullptr, std::memory_order_acq_rel);
    if (!slot) return;
    player_take_render_state(slot, player);
    slot->song_serial = player->song_serial;
    slot->muted_tracks.store(player->muted_tracks.load(std::memory_order_relaxed), std::memory_order_relaxed);
    player->last_checkpoint_frame = player->rendered_frames;
    player->checkpoint_filled.store(slot, std::memory_order_release);
}

}  // namespace

void output_fill_block(Player* player) {
    if (!ready_to_render(player) || !player->pcm_ring || !player->position_history) return;
    // What was asked between blocks: a seek's state, a jump of the list,
    // then the next song.
    if (Player* state = player->pending_state.load(std::memory_order_acquire)) {
        player_take_render_state(player, state);
        player->pending_state.store(nullptr, std::memory_order_release);
    }
    skip_if_asked(player);
    next_song_if_over(player);
    const std::int32_t block = player->fill_block.load(std::memory_order_relaxed);
    const std::int32_t base = block * player->block_frames;
    std::int16_t* destination = player->pcm_ring + static_cast<std::int64_t>(base) * 2;
    BlockFacts* facts = player->block_facts ? &player->block_facts[block] : nullptr;
    if (facts) {
        std::atomic_ref<std::int64_t>(facts->frame).store(player->rendered_frames, std::memory_order_relaxed);
        std::atomic_ref<std::uint32_t>(facts->song).store(player->song_serial, std::memory_order_relaxed);
    }
    const bool paused = player->paused.load(std::memory_order_relaxed) != 0;
    if (paused)
        mem_clear(destination, player->block_frames * 4);
    else
        render_songs(player, destination);
    checkpoint_if_due(player);
    PositionRecord& entry = player->position_history[block];
    std::atomic_ref<std::uint8_t>(entry.order).store(player->rendered.order, std::memory_order_relaxed);
    std::atomic_ref<std::uint8_t>(entry.row).store(player->rendered.row, std::memory_order_relaxed);
    if (facts) {
        std::atomic_ref<std::uint8_t>(facts->paused).store(paused ? 1 : 0, std::memory_order_relaxed);
        for (int track = 0; track < CHANNEL_COUNT; ++track)
            std::atomic_ref<std::uint8_t>(facts->levels[track])
                .store(paused ? 0 : player->levels[track], std::memory_order_relaxed);
    }

    std::int32_t next = block + 1;
    if (next >= player->block_count) next = 0;
    player->fill_block.store(next, std::memory_order_release);
}
