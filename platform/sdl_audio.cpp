// Real sound for the wave-out device through SDL2: SDL's callback copies
// from the looping buffer at a byte cursor and counts what it handed over.
//
// SDL2 is loaded when a device is first opened, not when the process starts:
// with its dependencies it is some fifty libraries and most of the start-up
// time, which programs that never open a device (xmrender) do not pay.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sound.h"

namespace {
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
    decltype(&SDL_GetError) get_error;
};
SdlCalls sdl = {};
bool sdl_loaded = false;

// Why the last open failed; written under sdl_mutex or by the opening thread.
char open_error[MAXERRORLENGTH] = "";

void note_open_error(const char* why) {
    std::snprintf(open_error, sizeof open_error, "%s", why && *why ? why : "the sound library gave no reason");
}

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
    if (!library) {
        note_open_error(dlerror());
        return false;
    }
    SdlCalls calls{};
    const bool found = sdl_find(library, "SDL_LogSetOutputFunction", calls.log_set_output_function) &&
                       sdl_find(library, "SDL_SetHint", calls.set_hint) &&
                       sdl_find(library, "SDL_InitSubSystem", calls.init_subsystem) &&
                       sdl_find(library, "SDL_QuitSubSystem", calls.quit_subsystem) &&
                       sdl_find(library, "SDL_OpenAudioDevice", calls.open_audio_device) &&
                       sdl_find(library, "SDL_CloseAudioDevice", calls.close_audio_device) &&
                       sdl_find(library, "SDL_LockAudioDevice", calls.lock_audio_device) &&
                       sdl_find(library, "SDL_UnlockAudioDevice", calls.unlock_audio_device) &&
                       sdl_find(library, "SDL_PauseAudioDevice", calls.pause_audio_device) &&
                       sdl_find(library, "SDL_GetError", calls.get_error);
    if (!found) {
        note_open_error("libSDL2-2.0.so.0 lacks a call this program makes");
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
        if (sdl.init_subsystem(SDL_INIT_AUDIO) != 0) {
            note_open_error(sdl.get_error());
            return false;
        }
    }
    ++sdl_users;
    return true;
}

void sdl_release() {
    std::lock_guard<std::mutex> lock(sdl_mutex);
    if (sdl_users > 0 && --sdl_users == 0) sdl.quit_subsystem(SDL_INIT_AUDIO);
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
        device->sdl_device = sdl.open_audio_device(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device->sdl_device == 0) {
        note_open_error(sdl.get_error());
        sdl_release();
        return false;
    }
    return true;
}

const char* sound_open_error() { return open_error; }

void sound_start(WaveOutDevice* device, WAVEHDR* header) {
    sdl.lock_audio_device(device->sdl_device);
    device->header = header;
    device->cursor = 0;
    device->bytes_played.store(0);
    sdl.unlock_audio_device(device->sdl_device);
    sdl.pause_audio_device(device->sdl_device, 0);
}

void sound_stop(WaveOutDevice* device) {
    sdl.pause_audio_device(device->sdl_device, 1);
    sdl.lock_audio_device(device->sdl_device);
    device->header = nullptr;
    device->cursor = 0;
    device->bytes_played.store(0);
    sdl.unlock_audio_device(device->sdl_device);
}

void sound_close(WaveOutDevice* device) {
    sdl.close_audio_device(device->sdl_device);
    sdl_release();
}
