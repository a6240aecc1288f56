// Real sound for the wave-out device through SDL2: SDL's callback copies
// from the looping buffer at a byte cursor and counts what it handed over.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/sound.h"

namespace {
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

bool sound_open(WaveOutDevice* device, const WAVEFORMATEX* format) {
    if (!sdl_acquire()) return false;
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
        return false;
    }
    return true;
}

void sound_start(WaveOutDevice* device, WAVEHDR* header) {
    SDL_LockAudioDevice(device->sdl_device);
    device->header = header;
    device->cursor = 0;
    device->bytes_played.store(0);
    SDL_UnlockAudioDevice(device->sdl_device);
    SDL_PauseAudioDevice(device->sdl_device, 0);
}

void sound_stop(WaveOutDevice* device) {
    SDL_PauseAudioDevice(device->sdl_device, 1);
    SDL_LockAudioDevice(device->sdl_device);
    device->header = nullptr;
    device->cursor = 0;
    device->bytes_played.store(0);
    SDL_UnlockAudioDevice(device->sdl_device);
}

void sound_close(WaveOutDevice* device) {
    SDL_CloseAudioDevice(device->sdl_device);
    sdl_release();
}
