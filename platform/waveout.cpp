// The wave-out device: one looping buffer handed over with waveOutWrite and
// played round and round, a byte position, reset and close. Real sound goes
// through SDL2; the test device only reports the position a test sets.
//
// SDL2 is loaded when a device is first opened, not when the process starts:
// with its dependencies it is some fifty libraries and most of the start-up
// time, which programs that never open a device (xmrender) do not pay.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/host.h"
#include "platform/platform.h"

struct WaveOutDevice {
    WaveBackend backend;
    SDL_AudioDeviceID sdl_device;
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

namespace {
WaveBackend selected_backend = WaveBackend::sdl;
std::atomic<std::uint32_t> test_position{0};
TestDeviceLog test_log = {};
std::mutex sdl_mutex;
int sdl_users = 0;

void silent_log(void*, int, SDL_LogPriority, const char*) {}

// The SDL calls the device makes, taken from the library once loaded.
struct SdlCalls {
    decltype(&SDL_LogSetOutputFunction) log_set_output_function;
    decltype(&SDL_SetHint) set_hint;
    decltype(&SDL_InitSubSystem) init_subsystem;
    decltype(&SDL_QuitSubSystem) quit_subsystem;
    decltype(&SDL_OpenAudioDevice) open_audio_device;
    decltype(&SDL_CloseAudioDevice) close_audio_device;
    decltype(&SDL_LockAudioDevice) lock_audio_device;
    decltype(&SDL_UnlockAudioDevice) unlock_audio_device;
    decltype(&SDL_PauseAudioDevice) pause_audio_device;
};
SdlCalls sdl = {};
bool sdl_loaded = false;

template <typename Function>
bool sdl_find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loads SDL2 the first time; it then stays for the rest of the run. Called
// under sdl_mutex.
bool sdl_load() {
    if (sdl_loaded) return true;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    SdlCalls calls{};
    const bool found = sdl_find(library, "SDL_LogSetOutputFunction", calls.log_set_output_function) &&
                       sdl_find(library, "SDL_SetHint", calls.set_hint) &&
                       sdl_find(library, "SDL_InitSubSystem", calls.init_subsystem) &&
                       sdl_find(library, "SDL_QuitSubSystem", calls.quit_subsystem) &&
                       sdl_find(library, "SDL_OpenAudioDevice", calls.open_audio_device) &&
                       sdl_find(library, "SDL_CloseAudioDevice", calls.close_audio_device) &&
                       sdl_find(library, "SDL_LockAudioDevice", calls.lock_audio_device) &&
                       sdl_find(library, "SDL_UnlockAudioDevice", calls.unlock_audio_device) &&
                       sdl_find(library, "SDL_PauseAudioDevice", calls.pause_audio_device);
    if (!found) {
        dlclose(library);
        return false;
    }
    sdl = calls;
    sdl_loaded = true;
    return true;
}

// SDL's back ends (ALSA above all) print to standard error while they probe;
// the program shows nothing but its title and banner, so probing runs with
// standard error pointed at /dev/null.
struct QuietStandardError {
    int saved = -1;
    QuietStandardError() {
        int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) return;
        saved = dup(STDERR_FILENO);
        dup2(null_fd, STDERR_FILENO);
        close(null_fd);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

void sdl_audio_callback(void* user, Uint8* stream, int length) {
    auto* device = static_cast<WaveOutDevice*>(user);
    WAVEHDR* header = device->header;
    if (!header || !header->lpData || header->dwBufferLength == 0) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    device->position_queries.load(std::memory_order_acquire);
    int done = 0;
    while (done < length) {
        DWORD left_in_buffer = header->dwBufferLength - device->cursor;
        DWORD piece = static_cast<DWORD>(length - done);
        if (piece > left_in_buffer) piece = left_in_buffer;
        std::memcpy(stream + done, header->lpData + device->cursor, piece);
        done += static_cast<int>(piece);
        device->cursor += piece;
        if (device->cursor >= header->dwBufferLength) device->cursor = 0;
    }
    device->bytes_played.fetch_add(static_cast<DWORD>(length), std::memory_order_release);
}

bool sdl_acquire() {
    std::lock_guard<std::mutex> lock(sdl_mutex);
    if (sdl_users == 0) {
        if (!sdl_load()) return false;
        sdl.log_set_output_function(silent_log, nullptr);
        // SDL would otherwise take over SIGINT and SIGTERM, which the console
        // layer handles (it restores the terminal first).
        sdl.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QuietStandardError quiet;
        if (sdl.init_subsystem(SDL_INIT_AUDIO) != 0) return false;
    }
    ++sdl_users;
    return true;
}

void sdl_release() {
    std::lock_guard<std::mutex> lock(sdl_mutex);
    if (sdl_users > 0 && --sdl_users == 0) sdl.quit_subsystem(SDL_INIT_AUDIO);
}
}  // namespace

void wave_backend_select(WaveBackend backend) { selected_backend = backend; }
void test_device_set_position(std::uint32_t bytes) { test_position.store(bytes, std::memory_order_release); }
TestDeviceLog& test_device_log() { return test_log; }

MMRESULT waveOutOpen(LPHWAVEOUT result, UINT, const WAVEFORMATEX* format, DWORD_PTR, DWORD_PTR, DWORD) {
    if (!result || !format) return MMSYSERR_INVALPARAM;
    *result = nullptr;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels == 0)
        return MMSYSERR_INVALPARAM;
    auto* device = new WaveOutDevice{};
    device->backend = selected_backend;
    if (device->backend == WaveBackend::test_clock) {
        if (test_log.fail_open) {
            test_log.fail_open = false;
            delete device;
            return MMSYSERR_BADDEVICEID;
        }
        ++test_log.opened;
        test_position.store(0);  // a new device starts counting from 0
        *result = device;
        return MMSYSERR_NOERROR;
    }
    if (!sdl_acquire()) {
        delete device;
        return MMSYSERR_BADDEVICEID;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format->nSamplesPerSec);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format->nChannels);
    wanted.samples = 1024;
    wanted.callback = sdl_audio_callback;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    {
        QuietStandardError quiet;
        // No changes allowed: SDL converts whatever the hardware wants.
        device->sdl_device = sdl.open_audio_device(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device->sdl_device == 0) {
        sdl_release();
        delete device;
        return MMSYSERR_BADDEVICEID;
    }
    *result = device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header) return MMSYSERR_INVALHANDLE;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header) return MMSYSERR_INVALHANDLE;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header || !(header->dwFlags & WHDR_PREPARED)) return MMSYSERR_INVALHANDLE;
    if (device->backend == WaveBackend::test_clock) {
        ++test_log.writes;
        device->header = header;
        return MMSYSERR_NOERROR;
    }
    sdl.lock_audio_device(device->sdl_device);
    device->header = header;
    device->cursor = 0;
    device->bytes_played.store(0);
    sdl.unlock_audio_device(device->sdl_device);
    sdl.pause_audio_device(device->sdl_device, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT) {
    if (!device || !time) return MMSYSERR_INVALHANDLE;
    time->wType = TIME_BYTES;
    if (device->backend == WaveBackend::test_clock) {
        time->u.cb = test_position.load(std::memory_order_acquire);
    } else {
        time->u.cb = device->bytes_played.load(std::memory_order_acquire);
        device->position_queries.fetch_add(1, std::memory_order_release);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (device->backend == WaveBackend::test_clock) {
        ++test_log.resets;
        device->header = nullptr;
        test_position.store(0);  // reset rewinds the count
        return MMSYSERR_NOERROR;
    }
    sdl.pause_audio_device(device->sdl_device, 1);
    sdl.lock_audio_device(device->sdl_device);
    device->header = nullptr;
    device->cursor = 0;
    device->bytes_played.store(0);
    sdl.unlock_audio_device(device->sdl_device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (device->backend == WaveBackend::test_clock) {
        --test_log.opened;
    } else {
        sdl.close_audio_device(device->sdl_device);
        sdl_release();
    }
    delete device;
    return MMSYSERR_NOERROR;
}
