// Playback: the PCM ring on the wave-out device, the thread that keeps it
// refilled, the position history, and the play / stop / position calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

struct Module;

struct PositionRecord {
    std::uint8_t order;  // order position (low 8 bits) when the block's mixing ended
};

// Ring sizes for a mix rate and buffer length.
struct OutputSizes {
    std::int32_t block_frames;
    std::int32_t ring_frames;
    std::int32_t block_count;
    std::int32_t ramp_frames;
    float ramp_reciprocal;
};
OutputSizes output_sizes(std::int32_t rate, std::int32_t milliseconds);

extern std::int32_t block_frames;
extern std::int32_t ring_frames;
extern std::int16_t* pcm_ring;
extern float* mix_buffer;
extern PositionRecord* position_history;
extern HWAVEOUT wave_out;
// What waveOutOpen said at the last play: MMSYSERR_NOERROR, or why no device.
extern MMRESULT wave_out_open_result;
extern WAVEHDR wave_header;

extern Module* current_module;
extern std::atomic<std::int32_t> fill_block;
extern std::atomic<std::int32_t> heard_block;
extern std::atomic<std::uint8_t> stop_request;
extern std::atomic<std::uint8_t> fill_busy;
extern std::atomic<std::uint8_t> thread_done;
extern HANDLE thread_handle;

std::uint8_t player_play(Module* module);
std::int32_t player_get_order(Module* module);
std::uint8_t player_stop(Module* module);
// The bytes the device has played since playback started (4 a frame); a
// 32-bit count that wraps after about 6.8 hours. 0 when nothing plays.
DWORD player_get_device_bytes(Module* module);
void output_fill_block();
DWORD WINAPI output_thread(LPVOID parameter);

// Everything player_play does before the device is involved: sizes, voices,
// playback fields, channels, history and buffers. Offline rendering uses it to
// run the very same fill path without a device. Returns 0 when memory fails
// (and leaves nothing allocated).
std::uint8_t output_prepare(Module* module);
std::int32_t output_block_count();
// The song's length in output frames, from a dry run of the tick driver
// alone (nothing is mixed): where it first goes back after its last order
// position (see sequencer/song_end.h). -1 when that is not within
// `limit_frames`, or when a playback is set up: it runs only before play.
std::int64_t output_song_frames(Module* module, std::int64_t limit_frames);
