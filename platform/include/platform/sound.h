// The wave-out device record and the sound back end behind it: SDL2 when
// the build has audio (sdl_audio.cpp), none otherwise (no_audio.cpp, whose
// devices never open).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/host.h"
#include "platform/platform.h"

struct WaveOutDevice {
    WaveBackend backend;
    std::uint32_t sdl_device;            // SDL's device id
    WAVEHDR* header;                     // the looping buffer, once written
    DWORD cursor;                        // next byte of the buffer to hand over
    std::atomic<DWORD> bytes_played;     // bytes handed over since the write, wraps at 32 bits
    // Counts the program's position queries. The program refills a block only
    // after a query has told it the device left that block, and queries again
    // before each later round: the callback reads this before it copies, so
    // the blocks filled before a query are seen whole, as a sound card's DMA
    // sees memory that was written before it got there.
    std::atomic<DWORD> position_queries;
};

// Opens real sound for the device's format; false when there is none.
bool sound_open(WaveOutDevice* device, const WAVEFORMATEX* format);
// Why the last sound_open failed, in the sound library's words.
const char* sound_open_error();
// Plays the device's header from its first byte, counting from 0.
void sound_start(WaveOutDevice* device, WAVEHDR* header);
// Stops, forgets the header and rewinds the count.
void sound_stop(WaveOutDevice* device);
void sound_close(WaveOutDevice* device);
