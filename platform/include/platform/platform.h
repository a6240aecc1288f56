// The Windows calls the program makes. On Windows they come from the system;
// elsewhere this header declares the small subset we use and platform/*.cpp
// implements it (console and keyboard over a POSIX terminal, threads over
// POSIX, the heap over calloc/free, the wave-out device over SDL2).
#pragma once

#ifdef _WIN32
// Lean: the full header brings OLE's STREAM_SEEK_* names, which the stream
// layer has for its own; wave-out then comes from mmsystem.h itself.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#else

#include <cstddef>
#include <cstdint>

#define WINAPI

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using SHORT = std::int16_t;
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;
using LPVOID = void*;
using LPDWORD = DWORD*;
using HANDLE = void*;
using HWND = void*;
using HLOCAL = void*;
using MMRESULT = UINT;

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;
using LPHWAVEOUT = HWAVEOUT*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// Heap.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

// Threads, sleeping, process.
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
HANDLE CreateThread(void* security, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id);
BOOL SetThreadPriority(HANDLE thread, int priority);
void Sleep(DWORD milliseconds);
[[noreturn]] void ExitProcess(UINT exit_code);

// Console and keyboard.
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr int VK_ESCAPE = 0x1B;
HANDLE GetStdHandle(DWORD which);
HWND GetConsoleWindow();
BOOL SetConsoleTitleA(const char* title);
BOOL WriteConsoleA(HANDLE output, const void* buffer, DWORD count, LPDWORD written, LPVOID reserved);
// Nonzero when the handle is a console (here: a terminal); the mode bits are not kept.
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
SHORT GetAsyncKeyState(int virtual_key);
HWND GetForegroundWindow();

struct COORD {
    SHORT X;
    SHORT Y;
};
struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
// Here: the terminal's size, where it tells it (0 when it does not).
BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);

// Wave-out device.
constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_NULL = 0;
constexpr WORD WAVE_FORMAT_PCM = 1;
// Header flags.
constexpr DWORD WHDR_DONE = 0x01, WHDR_PREPARED = 0x02, WHDR_BEGINLOOP = 0x04, WHDR_ENDLOOP = 0x08;
constexpr UINT TIME_BYTES = 0x0004;
// Results.
constexpr MMRESULT MMSYSERR_NOERROR = 0, MMSYSERR_ERROR = 1, MMSYSERR_BADDEVICEID = 2,
                   MMSYSERR_INVALHANDLE = 5, MMSYSERR_NOMEM = 7, MMSYSERR_INVALPARAM = 11;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
};

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT time_size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutClose(HWAVEOUT device);
constexpr UINT MAXERRORLENGTH = 256;
// Here: for a device that would not open, why (the sound library's own words).
MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size);

#endif
