// Playing a player on the wave-out device: the ring, its looping header, the
// pre-fill, the refill thread, and the order position being heard.
#include "device/device.h"

#include "module/module.h"
#include "stream/stream.h"

namespace {

void release_ring(Player* player) {
    if (player->wave_header.lpData) {
        waveOutUnprepareHeader(player->wave_out, &player->wave_header, sizeof(player->wave_header));
        player->wave_header.lpData = nullptr;
    }
    if (player->pcm_ring) {
        LocalFree(player->pcm_ring);
        player->pcm_ring = nullptr;
    }
    if (player->position_history) {
        LocalFree(player->position_history);
        player->position_history = nullptr;
    }
    if (player->block_facts) {
        LocalFree(player->block_facts);
        player->block_facts = nullptr;
    }
}

}  // namespace

std::uint8_t player_play(Player* player, const Module* module) {
    if (!player || !module) return 0;
    player_stop(player);
    player->wave_out_open_result = MMSYSERR_NOERROR;
    if (!output_prepare(player, module)) return 0;
    return player_start_device(player);
}

std::uint8_t player_start_device(Player* player) {
    if (!player || !player->sequencer.module || !player->mix_buffer || player->pcm_ring) return 0;
    player->wave_out_open_result = MMSYSERR_NOERROR;
    player->device_stop = [](Player* playing) { player_stop(playing); };

    player->position_history = static_cast<PositionRecord*>(
        LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(player->block_count) * sizeof(PositionRecord)));
    player->pcm_ring =
        static_cast<std::int16_t*>(LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(player->ring_frames) * 4));
    player->block_facts = static_cast<BlockFacts*>(
        LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(player->block_count) * sizeof(BlockFacts)));
    if (!player->position_history || !player->pcm_ring || !player->block_facts) {
        // Nothing may be half set up: the fill path needs both.
        player_stop(player);
        return 0;
    }

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(player->mix_rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(player->mix_rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    player->wave_out_open_result = waveOutOpen(&player->wave_out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (player->wave_out_open_result != MMSYSERR_NOERROR) {
        player->wave_out = nullptr;
        return 0;
    }
    player->wave_header = WAVEHDR{};
    player->wave_header.lpData = reinterpret_cast<char*>(player->pcm_ring);
    player->wave_header.dwBufferLength = static_cast<DWORD>(player->ring_frames) * 4;
    player->wave_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    player->wave_header.dwLoops = 0xFFFFFFFFu;
    waveOutPrepareHeader(player->wave_out, &player->wave_header, sizeof(player->wave_header));

    do {
        output_fill_block(player);
    } while (player->fill_block.load() != 0);

    waveOutWrite(player->wave_out, &player->wave_header, sizeof(player->wave_header));

    player->stop_request.store(0);
    // Marked running before the thread exists, so that a stop always waits
    // for it: otherwise a thread that starts late could run on into the
    // buffers of a later play.
    player->thread_done.store(0);
    player->thread_handle = CreateThread(nullptr, 0, output_thread, player, 0, nullptr);
    if (!player->thread_handle) {
        player->thread_done.store(1);
        player_stop(player);
        return 0;
    }
    SetThreadPriority(player->thread_handle, THREAD_PRIORITY_TIME_CRITICAL);
    return 1;
}

DWORD player_get_device_bytes(const Player* player) {
    if (!player || !player->wave_out) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    time.u.cb = 0;
    if (waveOutGetPosition(player->wave_out, &time, sizeof(time)) != MMSYSERR_NOERROR) return 0;
    return time.u.cb;
}

std::uint8_t player_stop(Player* player) {
    if (!player) return 0;
    player->stop_request.store(1);
    while (player->fill_busy.load()) {
    }
    if (player->thread_handle) {
        while (!player->thread_done.load()) Sleep(10);
        player->thread_handle = nullptr;
    }
    waveOutReset(player->wave_out);
    release_ring(player);
    if (player->mix_allocation) {
        LocalFree(player->mix_allocation);
        player->mix_allocation = nullptr;
        player->mix_buffer = nullptr;
    }
    player->sequencer.module = nullptr;
    player->device_stop = nullptr;
    waveOutClose(player->wave_out);
    // A closed device must not be reset or closed again by the next stop.
    player->wave_out = nullptr;
    player->fill_block.store(0);
    player->heard_block.store(0);
    player->heard_offset.store(0);
    player->playing_block.store(0);
    return 1;
}

bool player_hand_state(Player* player, Player* state) {
    if (!player || !state) return false;
    if (!player->pcm_ring || player->thread_done.load()) {
        player_take_render_state(player, state);
        return true;
    }
    player->pending_state.store(state, std::memory_order_release);
    // The refill thread takes it before its next block, every 20 ms or so.
    for (DWORD waited = 0; waited < hand_state_wait_ms; ++waited) {
        if (!player->pending_state.load(std::memory_order_acquire)) return true;
        if (player->thread_done.load()) break;
        Sleep(1);
    }
    // Not taken: a device that stands still, or a thread that has ended.
    // Whoever clears it first decides.
    Player* left = state;
    if (!player->pending_state.compare_exchange_strong(left, nullptr)) return true;
    if (!player->thread_done.load()) return false;
    player_take_render_state(player, state);
    return true;
}

bool player_queue_song(Player* player, Player* song) {
    if (!player || !song) return false;
    const std::uint32_t tail = player->queue_tail.load(std::memory_order_relaxed);
    if (tail - player->queue_head.load(std::memory_order_acquire) >= static_cast<std::uint32_t>(SONG_QUEUE_SIZE))
        return false;
    player->song_queue[tail % SONG_QUEUE_SIZE] = song;
    player->queue_tail.store(tail + 1, std::memory_order_release);
    return true;
}

void player_skip_to_song(Player* player, std::uint32_t serial) {
    if (!player) return;
    player->skip_to.store(serial, std::memory_order_release);
}

void player_keep_checkpoints(Player* player, std::int64_t frames) {
    // Set before the device starts: the refill thread reads it unguarded.
    if (player && !player->pcm_ring) player->checkpoint_frames = frames;
}

void player_lend_checkpoint(Player* player, Player* empty) {
    if (player) player->checkpoint_lent.store(empty, std::memory_order_release);
}

Player* player_take_checkpoint(Player* player) {
    return player ? player->checkpoint_filled.exchange(nullptr, std::memory_order_acq_rel) : nullptr;
}

std::uint32_t player_songs_taken(const Player* player) {
    return player ? player->queue_head.load(std::memory_order_acquire) : 0;
}

void player_set_paused(Player* player, bool paused) {
    if (player) player->paused.store(paused ? 1 : 0, std::memory_order_relaxed);
}

DWORD WINAPI output_thread(LPVOID parameter) {
    Player* player = static_cast<Player*>(parameter);
    player->thread_done.store(0);
    // The device's byte count is 32 bits and wraps after about 6.8 hours,
    // which is not a whole number of rings. Adding up how far it moved since
    // the last look keeps the block in step however long play goes on.
    std::uint32_t last_bytes = 0;
    std::uint64_t total_bytes = 0;
    const auto ring_frames = static_cast<std::uint64_t>(player->ring_frames);
    const auto block_frames = static_cast<std::uint64_t>(player->block_frames);
    while (!player->stop_request.load()) {
        MMTIME time{};
        time.wType = TIME_BYTES;
        waveOutGetPosition(player->wave_out, &time, sizeof(time));
        total_bytes += static_cast<std::uint32_t>(time.u.cb - last_bytes);
        last_bytes = time.u.cb;
        const std::uint64_t frame = total_bytes >> 2;
        const auto playing = static_cast<std::int32_t>((frame % ring_frames) / block_frames);
        // Before the refill: the blocks refilled now are never this one, so
        // its facts stay those of what is heard while the others change.
        player->playing_block.store(playing, std::memory_order_release);
        player->heard_offset.store(static_cast<std::int32_t>((frame % ring_frames) % block_frames),
                                   std::memory_order_relaxed);
        while (player->fill_block.load(std::memory_order_relaxed) != playing) {
            player->fill_busy.store(1);
            output_fill_block(player);
            std::int32_t heard = player->heard_block.load(std::memory_order_relaxed) + 1;
            if (heard >= player->block_count) heard = 0;
            player->heard_block.store(heard, std::memory_order_release);
            player->fill_busy.store(0);
        }
        Sleep(5);
    }
    player->thread_done.store(1);
    return 0;
}

std::uint8_t module_free(Player* player, Module* module) {
    if (!module) return 0;
    if (player && player->sequencer.module == module) player_stop(player);
    return module_release(module);
}
