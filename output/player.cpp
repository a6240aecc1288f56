// Starting and stopping playback, and the order position being heard.
#include "output/player.h"

#include "module/module.h"
#include "output/config.h"
#include "output/voice.h"
#include "sequencer/channel.h"
#include "sequencer/song_end.h"
#include "stream/stream.h"

std::int32_t block_frames = 0;
std::int32_t ring_frames = 0;
std::int16_t* pcm_ring = nullptr;
float* mix_buffer = nullptr;
PositionRecord* position_history = nullptr;
HWAVEOUT wave_out = nullptr;
MMRESULT wave_out_open_result = MMSYSERR_NOERROR;
WAVEHDR wave_header = {};

Module* current_module = nullptr;
std::atomic<std::int32_t> fill_block{0};
std::atomic<std::int32_t> heard_block{0};
std::atomic<std::uint8_t> stop_request{0};
std::atomic<std::uint8_t> fill_busy{0};
std::atomic<std::uint8_t> thread_done{1};
HANDLE thread_handle = nullptr;

namespace {
void* mix_allocation = nullptr;  // the float buffer as allocated; mix_buffer is it aligned to 16

void reset_playback(Module* module) {
    for (int i = 0; i < VOICE_COUNT; ++i) {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].step_int = 1;
    }
    module->next_order = -1;
    module->next_row = -1;
    module->current_global_volume = module->global_volume;
    module->speed = module->default_speed;
    module->row = 0;
    module->order_position = 0;
    module->tick_samples_left = 0;
    module->tick = 0;
    module->pattern_delay_ticks = 0;
    sequencer_set_bpm(module, module->default_bpm);
    const std::int32_t tracks = sequencer_track_count(module);
    for (std::int32_t i = 0; i < tracks; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
    }
    current_module = module;
}
}  // namespace

std::int32_t output_block_count() { return block_frames > 0 ? ring_frames / block_frames : 0; }

std::uint8_t output_prepare(Module* module) {
    if (!module) return 0;
    player_stop(module);
    const OutputSizes sizes = output_sizes(mix_rate, buffer_ms);
    block_frames = sizes.block_frames;
    ring_frames = sizes.ring_frames;
    ramp_frames = sizes.ramp_frames;
    ramp_reciprocal = sizes.ramp_reciprocal;
    reset_playback(module);

    const auto ring_bytes = static_cast<SIZE_T>(ring_frames) * 4;
    position_history = static_cast<PositionRecord*>(
        LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(sizes.block_count) * sizeof(PositionRecord)));
    pcm_ring = static_cast<std::int16_t*>(LocalAlloc(LMEM_ZEROINIT, ring_bytes));
    mix_allocation = LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(ring_frames) * 8 + 256);
    if (!position_history || !pcm_ring || !mix_allocation) {
        // Nothing may be half set up: the fill path needs all three.
        player_stop(module);
        return 0;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(mix_allocation);
    mix_buffer = reinterpret_cast<float*>((address + 15) & ~static_cast<std::uintptr_t>(15));
    return 1;
}

std::uint8_t player_play(Module* module) {
    if (!module) return 0;
    player_stop(module);
    wave_out_open_result = MMSYSERR_NOERROR;
    if (!stream_callbacks_installed()) return 0;
    if (!output_prepare(module)) return 0;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(mix_rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(mix_rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    wave_out_open_result = waveOutOpen(&wave_out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (wave_out_open_result != MMSYSERR_NOERROR) {
        wave_out = nullptr;
        return 0;
    }
    wave_header = WAVEHDR{};
    wave_header.lpData = reinterpret_cast<char*>(pcm_ring);
    wave_header.dwBufferLength = static_cast<DWORD>(ring_frames) * 4;
    wave_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    wave_header.dwLoops = 0xFFFFFFFFu;
    waveOutPrepareHeader(wave_out, &wave_header, sizeof(wave_header));

    do {
        output_fill_block();
    } while (fill_block.load() != 0);

    waveOutWrite(wave_out, &wave_header, sizeof(wave_header));

    stop_request.store(0);
    // Marked running before the thread exists, so that a stop always waits
    // for it: otherwise a thread that starts late could run on into the
    // buffers of a later play.
    thread_done.store(0);
    thread_handle = CreateThread(nullptr, 0, output_thread, nullptr, 0, nullptr);
    if (!thread_handle) {
        thread_done.store(1);
        player_stop(module);
        return 0;
    }
    SetThreadPriority(thread_handle, THREAD_PRIORITY_TIME_CRITICAL);
    return 1;
}

std::int32_t player_get_order(Module* module) {
    if (!module || !position_history) return 0;
    const std::int32_t heard = heard_block.load(std::memory_order_acquire);
    return std::atomic_ref<std::uint8_t>(position_history[heard].order).load(std::memory_order_relaxed);
}

std::int64_t output_song_frames(Module* module, std::int64_t limit_frames) {
    if (!module || position_history) return -1;
    reset_playback(module);
    SongEndWatch watch = song_end_watch_start();
    while (watch.end_frame < 0 && watch.frames_before_tick <= limit_frames)
        song_end_watch_tick(watch, module);
    // The voices, channels and playback fields the dry run moved on go back
    // to where play starts; the play that follows resets them again anyway.
    reset_playback(module);
    current_module = nullptr;
    return watch.end_frame >= 0 && watch.end_frame <= limit_frames ? watch.end_frame : -1;
}

DWORD player_get_device_bytes(Module* module) {
    if (!module || !wave_out) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    time.u.cb = 0;
    if (waveOutGetPosition(wave_out, &time, sizeof(time)) != MMSYSERR_NOERROR) return 0;
    return time.u.cb;
}

std::uint8_t player_stop(Module* module) {
    if (!module) return 0;
    stop_request.store(1);
    while (fill_busy.load()) {
    }
    if (thread_handle) {
        while (!thread_done.load()) Sleep(10);
        thread_handle = nullptr;
    }
    waveOutReset(wave_out);
    if (mix_allocation) {
        LocalFree(mix_allocation);
        mix_allocation = nullptr;
        mix_buffer = nullptr;
    }
    if (wave_header.lpData) {
        waveOutUnprepareHeader(wave_out, &wave_header, sizeof(wave_header));
        wave_header.lpData = nullptr;
    }
    if (pcm_ring) {
        LocalFree(pcm_ring);
        pcm_ring = nullptr;
    }
    current_module = nullptr;
    if (position_history) {
        LocalFree(position_history);
        position_history = nullptr;
    }
    waveOutClose(wave_out);
    // A closed device must not be reset or closed again by the next stop.
    wave_out = nullptr;
    fill_block.store(0);
    heard_block.store(0);
    return 1;
}
