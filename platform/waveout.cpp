// The wave-out device: one looping buffer handed over with waveOutWrite and
// played round and round, a byte position, reset and close. Real sound goes
// through SDL2; the test device only reports the position a test sets.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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
        SDL_memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    device->position_queries.load(std::memory_order_acquire);
    int done = 0;
    while (done < length) {
        DWORD left_in_buffer = header->dwBufferLength - device->cursor;
        DWORD piece = static_cast<DWORD>(length - done);
        if (piece > left_in_buffer) piece = left_in_buffer;
        SDL_memcpy(stream + done, header->lpData + device->cursor, piece);
        done += static_cast<int>(piece);
        device->cursor += piece;
        if (device->cursor >= header->dwBufferLength) device->cursor = 0;
    }
    device->bytes_played.fetch_add(static_cast<DWORD>(length), std::memory_order_release);
}

bool sdl_acquire() {
    std::lock_guard<std::mutex> lock(sdl_mutex);
    if (sdl_users == 0) {
        SDL_LogSetOutputFunction(silent_log, nullptr);
        // SDL would otherwise take over SIGINT and SIGTERM, which the console
        // layer handles (it restores the terminal first).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    }
    ++sdl_users;
    return true;
}

void sdl_release() {
    std::lock_guard<std::mutex> lock(sdl_mutex);
    if (sdl_users > 0 && --sdl_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
        device->sdl_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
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
    SDL_LockAudioDevice(device->sdl_device);
    device->header = header;
    device->cursor = 0;
    device->bytes_played.store(0);
    SDL_UnlockAudioDevice(device->sdl_device);
    SDL_PauseAudioDevice(device->sdl_device, 0);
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
    SDL_PauseAudioDevice(device->sdl_device, 1);
    SDL_LockAudioDevice(device->sdl_device);
    device->header = nullptr;
    device->cursor = 0;
    device->bytes_played.store(0);
    SDL_UnlockAudioDevice(device->sdl_device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (device->backend == WaveBackend::test_clock) {
        --test_log.opened;
    } else {
        SDL_CloseAudioDevice(device->sdl_device);
        sdl_release();
    }
    delete device;
    return MMSYSERR_NOERROR;
}
