#include "app/no_sound.h"

#include "player/player.h"
#include "platform/platform.h"

NoSound no_sound_action(bool song_from_file, bool console_window) {
    // Without a console nothing could ever end the program: it would hang.
    if (!console_window) return NoSound::tell_and_exit;
    return song_from_file ? NoSound::tell_and_wait : NoSound::wait;
}

std::string no_sound_line(MMRESULT open_result) {
    if (open_result == MMSYSERR_NOERROR) return "playback could not start; nothing will be heard";
    char reason[MAXERRORLENGTH] = "";
    if (waveOutGetErrorTextA(open_result, reason, sizeof reason) != MMSYSERR_NOERROR || !reason[0])
        return "no sound device (error " + std::to_string(open_result) + "); nothing will be heard";
    return std::string("no sound device (") + reason + "); nothing will be heard";
}
