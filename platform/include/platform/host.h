// Controls of our own platform layer that the Windows calls have no room for:
// the device a test drives, injected allocation failures, and the console's
// code page 437 rendering. Only tests and tools call these.
#pragma once

#include <cstdint>
#include <string>

// Which implementation waveOutOpen hands out from now on.
enum class WaveBackend {
    sdl,          // real sound through SDL2 (the default)
    test_clock,   // a device whose byte position only the test moves
};
void wave_backend_select(WaveBackend backend);

// The test device: the byte count waveOutGetPosition reports (32 bits, wraps as
// the real one does), and what the program did to it.
void test_device_set_position(std::uint32_t bytes);
struct TestDeviceLog {
    int opened;        // devices opened and not yet closed
    int writes;        // waveOutWrite calls
    int resets;        // waveOutReset calls
    bool fail_open;    // make the next waveOutOpen fail
};
TestDeviceLog& test_device_log();

// LocalAlloc fails once `count` more allocations have succeeded; -1 never fails.
void heap_fail_after(int count);

// The bytes WriteConsoleA puts on a UTF-8 terminal for code page 437 text.
std::string cp437_to_utf8(const char* bytes, std::size_t count);
