/* quillamoro: an XM (Extended Module) and MOD player as a library.
 *
 * A program loads a song from memory or a file, creates one or more players
 * for it, and asks each player for frames of sound into its own buffer (for
 * example from its own audio callback), or lets a player feed the sound
 * device itself. Songs and players share no state: several may be loaded and
 * played at once, from different threads. A song is read-only once loaded and
 * may be shared by players on any threads; a player is used by one thread at
 * a time. Sound is 16-bit or float, stereo, left first, interleaved.
 *
 * No call throws, calls back into the caller, or keeps a pointer the caller
 * passed in after it returns (except the song a player is created for).
 */
#ifndef QUILLAMORO_H
#define QUILLAMORO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(QUILL_SHARED)
#if defined(QUILL_BUILDING)
#define QUILL_API __declspec(dllexport)
#else
#define QUILL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QUILL_API __attribute__((visibility("default")))
#else
#define QUILL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QUILL_VERSION_MAJOR 1
#define QUILL_VERSION_MINOR 3
#define QUILL_VERSION_PATCH 0

typedef struct quill_song quill_song;
typedef struct quill_player quill_player;

typedef enum quill_error {
    QUILL_OK = 0,
    QUILL_ERROR_ARGUMENT = 1, /* a null pointer, a size or a value out of range */
    QUILL_ERROR_MEMORY = 2,   /* the heap refused */
    QUILL_ERROR_FILE = 3,     /* the file cannot be read: missing, refused, not a regular file, too large */
    QUILL_ERROR_FORMAT = 4,   /* not an XM or MOD song, cut short inside its header, or one this replay cannot load */
    QUILL_ERROR_BUSY = 5,     /* a player still holds the song, or the player is playing on the device */
    QUILL_ERROR_DEVICE = 6    /* no sound device could be opened */
} quill_error;

typedef enum quill_replay {
    QUILL_REPLAY_COMPACT = 0,   /* XM: the compact effect set of the program's own song, exact to every rounding rule */
    QUILL_REPLAY_TRACKER = 1,   /* XM: FastTracker 2's playback of every XM feature */
    QUILL_REPLAY_PROTRACKER = 2 /* MOD: ProTracker 2.3's playback */
} quill_replay;

/* The kind of file a song was loaded from (since 1.3.0). */
typedef enum quill_format {
    QUILL_FORMAT_XM = 0, /* played by QUILL_REPLAY_COMPACT and QUILL_REPLAY_TRACKER */
    QUILL_FORMAT_MOD = 1 /* played by QUILL_REPLAY_PROTRACKER alone */
} quill_format;

/* Where a player is: the order position, the pattern it names and the row. */
typedef struct quill_position {
    int32_t order;
    int32_t pattern;
    int32_t row;
} quill_position;

/* The library's version as "major.minor.patch"; static text, never null. */
QUILL_API const char* quill_version_text(void);

/* A short English text for an error code; static text, never null. */
QUILL_API const char* quill_error_text(quill_error error);

/* Loads a song from `size` bytes (copied: the bytes may go once this
 * returns) for the replays of its format: an XM song for
 * QUILL_REPLAY_COMPACT and QUILL_REPLAY_TRACKER, a MOD song for
 * QUILL_REPLAY_PROTRACKER. On success *song is the song and QUILL_OK is
 * returned; on failure *song is null and, when `reason` is not null, one line
 * saying why (at most reason_size - 1 bytes, zero-terminated). */
QUILL_API quill_error quill_song_load_memory(const void* bytes, size_t size, quill_song** song, char* reason,
                                             size_t reason_size);

/* The same from a file named in UTF-8; the file is read whole, then closed. */
QUILL_API quill_error quill_song_load_file(const char* path, quill_song** song, char* reason, size_t reason_size);

/* Frees a song. QUILL_ERROR_BUSY, and nothing freed, while a player holds
 * it. Null: QUILL_OK, nothing done. */
QUILL_API quill_error quill_song_free(quill_song* song);

/* The song's name and the tracker that saved it, as the file has them
 * (zero-terminated, at most 20 bytes); valid while the song lives. */
QUILL_API const char* quill_song_name(const quill_song* song);
QUILL_API const char* quill_song_tracker(const quill_song* song);
/* Tracks (channels) of the song, 1..32; 0 for a null song. */
QUILL_API int32_t quill_song_channels(const quill_song* song);
/* Order positions of the song (its length in orders); 0 for a null song. */
QUILL_API int32_t quill_song_orders(const quill_song* song);
/* The song's format, a quill_format; -1 for a null song. Since 1.3.0. */
QUILL_API int32_t quill_song_format(const quill_song* song);
/* The replay the song plays by in the programs, a quill_replay:
 * QUILL_REPLAY_TRACKER for an XM song, QUILL_REPLAY_PROTRACKER for a MOD
 * song; -1 for a null song. Since 1.3.0. */
QUILL_API int32_t quill_song_default_replay(const quill_song* song);
/* The song's length in frames at `sample_rate` under `replay`: its natural
 * end under that replay (compact: the first jump back after its last order
 * position; tracker and protracker: the first row played again, or the order
 * list's end, as players detect a song's end). -1 when it has no such end
 * within 30 minutes, for a replay that does not play the song's format, or
 * for a bad argument. Runs the song's ticks (not the mixer): about a
 * millisecond per minute of song; allocates, never blocks. */
QUILL_API int64_t quill_song_frames(const quill_song* song, quill_replay replay, int32_t sample_rate);

/* Creates a player for `song` at `sample_rate` (8000..48000 frames a second)
 * under `replay`, at the song's start. The song must outlive the player.
 * QUILL_ERROR_ARGUMENT for a replay that is none of quill_replay;
 * QUILL_ERROR_FORMAT for one that does not play the song (a replay of the
 * other format, or `compact` for an XM song only `tracker` loads). */
QUILL_API quill_error quill_player_create(const quill_song* song, int32_t sample_rate, quill_replay replay,
                                          quill_player** player);

/* Stops the player's device playback, if any, and frees it. Null: nothing. */
QUILL_API void quill_player_free(quill_player* player);

/* Writes the next `frames` stereo frames of the player's sound (2 * frames
 * values). Any chunking gives the same values as one call. Allocates nothing,
 * takes no lock, never blocks: safe in an audio callback. QUILL_ERROR_BUSY
 * while the player plays on the device. */
QUILL_API quill_error quill_render_int16(quill_player* player, int16_t* destination, int32_t frames);
QUILL_API quill_error quill_render_float(quill_player* player, float* destination, int32_t frames);

/* Goes to order position `order` (out of the song: the first): to the frame
 * at which the song, played from the start, first reaches it, exactly as
 * quill_seek_frame goes there; where it never does within 30 minutes, to
 * row 0 of that position with the speed and tempo of the song's start.
 * Cost: a dry run of the song's ticks up to that point (about a millisecond
 * a minute) plus the seek to the frame. Allowed while on the device (see
 * quill_seek_frame). */
QUILL_API quill_error quill_seek(quill_player* player, int32_t order);

/* Goes to frame `frame` (0 or more) of the song: afterwards the player's
 * sound is, bit for bit, what a player rendered from the start gives from
 * that frame on (under the player's replay, with its tracks muted as now).
 * The player renders from the start into nothing, so the cost grows with
 * the distance: about half a millisecond of CPU per second of song on a
 * current x86-64 (a seek to the end of a 5-minute song: 0.1 to 0.2 s). It
 * allocates (a second player to do the work in). While on the device the
 * work runs on the caller's thread and the result is handed to the feeding
 * thread between two blocks: this waits for about one block (20 ms), and
 * the sound already queued to the device (up to 2 s) is heard first; when
 * the device has not moved on for a second, QUILL_ERROR_BUSY and no seek. */
QUILL_API quill_error quill_seek_frame(quill_player* player, int64_t frame);

/* The frame of the song being heard (while on the device, to within about
 * 5 ms) or rendered next: after a seek, the frame sought; it does not wrap
 * at the song's end. -1 for a null player. Never blocks. */
QUILL_API int64_t quill_player_frame(const quill_player* player);

/* Pauses (nonzero) or resumes (0) device playback: while paused the device
 * is fed silence, and the position stands still. Render calls ignore it.
 * Takes effect from the next block filled (the device still plays what it
 * already holds, up to 2 s). Never blocks. */
QUILL_API quill_error quill_pause(quill_player* player, int paused);

/* Switches measuring of the tracks' levels on (nonzero) or off (0, the
 * default). Measuring reads the samples the voices pass over in each block
 * (a few per cent more CPU); the sound's bits do not change. */
QUILL_API quill_error quill_measure_levels(quill_player* player, int on);

/* The tracks' levels, 0..1, in levels[0..count-1] (count at most 32; tracks
 * past the song's channels read 0): for each track, the largest sample value
 * its voices passed over in the block being heard (while on the device) or
 * last rendered, as a share of full scale, times the voice's volume and pan
 * gain on its louder side (0..1). A peak meter's reading, taken in 20 ms
 * blocks. All 0 while measuring is off or the device plays a paused block.
 * Reads without locks; never blocks. */
QUILL_API quill_error quill_track_levels(const quill_player* player, float* levels, int32_t count);

/* The order position, pattern and row being heard: from the device while it
 * plays, else where the last rendered block ended. Never blocks. */
QUILL_API quill_position quill_player_position(const quill_player* player);

/* Plays the player on the system's sound device from the song's start, fed
 * by the library's own thread, until quill_device_stop or quill_player_free.
 * QUILL_ERROR_DEVICE when no device opens. Blocks while it pre-mixes. While
 * it plays, the render calls are refused (QUILL_ERROR_BUSY); seeks, pause,
 * mutes, the stereo width, levels and the position work. */
QUILL_API quill_error quill_device_start(quill_player* player);

/* Stops device playback and waits for the feeding thread to end; the player
 * is then at the song's start again, for rendering. */
QUILL_API quill_error quill_device_stop(quill_player* player);

/* Silences a track (0..31) from the next tick on, or lets it be heard again;
 * the track keeps playing unheard. Allowed while on the device. */
QUILL_API quill_error quill_mute_track(quill_player* player, int32_t track, int muted);

/* How wide the stereo is heard, for headphones: `percent` from 0 (mono: both
 * sides the mid) to 100 (as the replay pans, the default), as mid/side with
 * the side scaled by percent/100. At 100 the frames keep their bits. Applies
 * to the frames rendered or filled from the next call on; allowed while on
 * the device; takes no lock. QUILL_ERROR_ARGUMENT outside 0..100. Since 1.3.0. */
QUILL_API quill_error quill_player_set_stereo(quill_player* player, int32_t percent);

#ifdef __cplusplus
}
#endif

#endif /* QUILLAMORO_H */
