// The wave-out device: one looping buffer handed over with waveOutWrite and
// played round and round, a byte position, reset and close. Real sound goes
// through the sound back end (sound.h); the test device only reports the
// position a test sets.
#include <atomic>
#include <cstdio>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {
WaveBackend selected_backend = WaveBackend::sdl;
std::atomic<std::uint32_t> test_position{0};
TestDeviceLog test_log = {};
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
    if (!sound_open(device, format)) {
        delete device;
        return MMSYSERR_BADDEVICEID;
    }
    *result = device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    // Only a device that would not open has a reason worth more than its number.
    const char* why = error == MMSYSERR_BADDEVICEID ? sound_open_error() : "the wave-out call failed";
    std::snprintf(text, size, "%s", why);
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
    sound_start(device, header);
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
    sound_stop(device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (device->backend == WaveBackend::test_clock) {
        --test_log.opened;
    } else {
        sound_close(device);
    }
    delete device;
    return MMSYSERR_NOERROR;
}
