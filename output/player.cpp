// Placeholder; being written.
#include "output/player.h"
std::int32_t block_frames = 0;
std::int32_t ring_frames = 0;
std::int16_t* pcm_ring = nullptr;
float* mix_buffer = nullptr;
PositionRecord* position_history = nullptr;
HWAVEOUT wave_out = nullptr;
WAVEHDR wave_header = {};
Module* current_module = nullptr;
std::int32_t fill_block = 0;
std::atomic<std::int32_t> heard_block{0};
std::atomic<std::uint8_t> stop_request{0};
std::atomic<std::uint8_t> fill_busy{0};
std::atomic<std::uint8_t> thread_done{1};
HANDLE thread_handle = nullptr;
std::uint8_t player_play(Module*) { return 0; }
std::int32_t player_get_order(Module*) { return 0; }
std::uint8_t player_stop(Module* module) { return module ? 1 : 0; }
void output_fill_block() {}
DWORD WINAPI output_thread(LPVOID) { return 0; }
std::uint8_t output_prepare(Module*) { return 0; }
std::int32_t output_block_count() { return 0; }
OutputSizes output_sizes(std::int32_t, std::int32_t) { return {}; }
