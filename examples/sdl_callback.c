/* Plays a song from the program's own SDL2 audio callback: the library
 * renders into SDL's buffer, on SDL's audio thread.
 *
 *   sdl_callback SONG [SECONDS]
 *
 * Plays for SECONDS (default 10), printing the position heard now and then. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include <quillamoro.h>

static void fill_audio(void* user, Uint8* stream, int bytes) {
    /* Nothing here allocates, locks or waits: fine on the audio thread. */
    if (quill_render_int16((quill_player*)user, (int16_t*)stream, bytes / 4) != QUILL_OK) SDL_memset(stream, 0, bytes);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: sdl_callback SONG [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? atof(argv[2]) : 10.0;
    char reason[256];
    quill_song* song = NULL;
    quill_error error = quill_song_load_file(argv[1], &song, reason, sizeof reason);
    if (error != QUILL_OK) {
        fprintf(stderr, "sdl_callback: %s\n", reason);
        return 2;
    }
    printf("%s (%s), %d channels\n", quill_song_name(song), quill_song_tracker(song), quill_song_channels(song));
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "sdl_callback: %s\n", SDL_GetError());
        quill_song_free(song);
        return 1;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill_audio;
    quill_player* player = NULL;
    SDL_AudioDeviceID device = 0;
    /* The device's own rate, when it has one the player takes. */
    if (quill_player_create(song, 48000, (quill_replay)quill_song_default_replay(song), &player) == QUILL_OK) {
        want.userdata = player;
        device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    }
    int status = 0;
    if (device == 0) {
        fprintf(stderr, "sdl_callback: no audio device: %s\n", SDL_GetError());
        status = 1;
    } else {
        SDL_PauseAudioDevice(device, 0);
        for (double waited = 0; waited < seconds; waited += 0.5) {
            SDL_Delay(500);
            SDL_LockAudioDevice(device);
            const quill_position at = quill_player_position(player);
            SDL_UnlockAudioDevice(device);
            printf("order %d pattern %d row %d\n", at.order, at.pattern, at.row);
        }
        SDL_CloseAudioDevice(device);
    }
    quill_player_free(player);
    quill_song_free(song);
    SDL_Quit();
    return status;
}
