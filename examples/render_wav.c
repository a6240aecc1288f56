/* Renders a song, XM or MOD, to a 16-bit stereo WAV file with the quillamoro
 * library, under the replay of its format, as xmrender does.
 *
 *   render_wav SONG OUT.wav [SECONDS]
 *
 * Without SECONDS it renders the song to its end (at most 30 minutes). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <quillamoro.h>

enum { RATE = 44100, CHUNK = 4096 };

static void put_u32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static void put_u16(unsigned char* at, uint16_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
}

static int write_header(FILE* file, uint32_t frames) {
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0};
    put_u32(header + 4, 36 + frames * 4);
    put_u32(header + 24, RATE);
    put_u32(header + 28, RATE * 4);
    put_u16(header + 32, 4);
    put_u16(header + 34, 16);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put_u32(header + 40, frames * 4);
    return fwrite(header, 1, sizeof header, file) == sizeof header;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: render_wav SONG OUT.wav [SECONDS]\n");
        return 2;
    }
    char reason[256];
    quill_song* song = NULL;
    quill_error error = quill_song_load_file(argv[1], &song, reason, sizeof reason);
    if (error != QUILL_OK) {
        fprintf(stderr, "render_wav: %s (%s)\n", reason, quill_error_text(error));
        return 2;
    }
    /* tracker for an XM, protracker for a MOD */
    const quill_replay replay = (quill_replay)quill_song_default_replay(song);
    int64_t frames = argc > 3 ? (int64_t)(atof(argv[3]) * RATE) : quill_song_frames(song, replay, RATE);
    if (frames < 0) frames = (int64_t)30 * 60 * RATE;

    quill_player* player = NULL;
    error = quill_player_create(song, RATE, replay, &player);
    FILE* file = error == QUILL_OK ? fopen(argv[2], "wb") : NULL;
    int ok = file != NULL && write_header(file, (uint32_t)frames);
    static int16_t chunk[CHUNK * 2];
    for (int64_t done = 0; ok && done < frames; done += CHUNK) {
        const int32_t count = frames - done < CHUNK ? (int32_t)(frames - done) : CHUNK;
        ok = quill_render_int16(player, chunk, count) == QUILL_OK &&
             fwrite(chunk, 4, (size_t)count, file) == (size_t)count;
    }
    if (file && fclose(file) != 0) ok = 0;
    quill_player_free(player);
    quill_song_free(song);
    if (!ok) {
        fprintf(stderr, "render_wav: cannot render to %s\n", argv[2]);
        return 1;
    }
    printf("%s: %lld frames\n", argv[2], (long long)frames);
    return 0;
}
