// One player: a song's mixer and sequencer, the render call that turns them
// into sound block by block, the ring's blocks and their position history,
// and the order position heard. The device layer (device/device.h) plays the
// ring on the wave-out device. Players share nothing: several may play at
// once, on any threads, each used by one thread at a time (the ring's refill
// thread and the caller of player_get_order are the one pair that meet, on
// atomics).
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/mixer.h"
#include "platform/platform.h"
#include "sequencer/sequencer.h"

struct Module;

struct PositionRecord {
    std::uint8_t order;  // order position (low 8 bits) when the block's mixing ended
    std::uint8_t row;    // the row then, low 8 bits
};

// What else the ring knows of each block, beside its PositionRecord: which
// song of a list it starts in, where in that song, whether it was paused,
// and the tracks' levels over it. One writer (whoever fills the ring), read
// field by field through atomics.
struct BlockFacts {
    alignas(8) std::int64_t frame;  // the song's frames before the block's first frame
    std::uint32_t song;             // the ring's song count when the block began: 0 for the first
    std::uint8_t paused;            // 1: the block is silence, the song stood still
    std::uint8_t levels[CHANNEL_COUNT];  // track levels over the block, 0..255 (see player_track_levels)
};

// Where a player is, as heard: the song of the ring's list, its frame, the
// order position and row.
struct HeardPosition {
    std::uint32_t song;
    std::int64_t frame;
    PositionRecord position;
    bool paused;
};

inline constexpr std::int32_t SONG_QUEUE_SIZE = 8;

// Ring sizes for a mix rate and buffer length.
struct OutputSizes {
    std::int32_t block_frames;
    std::int32_t ring_frames;
    std::int32_t block_count;
    std::int32_t ramp_frames;
    float ramp_reciprocal;
};
OutputSizes output_sizes(std::int32_t rate, std::int32_t milliseconds);

struct Player {
    Mixer mixer;
    Sequencer sequencer;
    std::int32_t mix_rate;
    std::atomic<std::uint32_t> muted_tracks;  // bit t: track t is silenced after every tick

    std::int32_t block_frames;
    std::int32_t ring_frames;
    std::int32_t block_count;
    float* mix_buffer;           // one block of float frames, 16-byte aligned
    void* mix_allocation;        // mix_buffer as allocated
    std::int32_t block_read;     // frames of the mixed block already handed out
    std::int16_t* pcm_ring;      // ring_frames stereo frames; null until played on a device
    PositionRecord* position_history;  // one per block; null until played on a device
    BlockFacts* block_facts;           // one per block, beside position_history
    PositionRecord rendered;     // where the song was when the last block was mixed
    std::int64_t rendered_frames;  // frames handed out since the song's start
    // For a list: at this frame the ring goes on with the next queued song;
    // -1 (and with nothing queued) the song plays on.
    std::int64_t end_frame;
    std::uint32_t song_serial;   // songs of the queue the ring has moved on to
    std::atomic<bool> levels_on;  // mix_block measures the tracks' levels
    // How wide the stereo is heard, 0 (mono) to 100 (as the replay pans, the
    // default): applied to the frames as they are handed out, never to the
    // render state, so that a seek's or a list's players need not share it.
    std::atomic<std::int32_t> stereo_percent;
    std::uint8_t levels[CHANNEL_COUNT];  // over the last mixed block, 0..255

    // The wave-out device and the refill thread. The device layer sets them up,
    // and leaves device_stop for the calls here that must end its playback
    // first (a new preparation, the player's release).
    void (*device_stop)(Player* player);
    HWAVEOUT wave_out;
    MMRESULT wave_out_open_result;  // what waveOutOpen said at the last play
    WAVEHDR wave_header;
    HANDLE thread_handle;
    std::atomic<std::int32_t> fill_block;
    std::atomic<std::int32_t> heard_block;
    std::atomic<std::uint8_t> stop_request;
    std::atomic<std::uint8_t> fill_busy;
    std::atomic<std::uint8_t> thread_done;
    // The block the device plays and the frames of it already played, as the
    // refill thread last saw them, before it refilled the blocks behind it.
    // Unlike heard_block, never the block being refilled.
    std::atomic<std::int32_t> playing_block;
    std::atomic<std::int32_t> heard_offset;

    // Asked of the ring between two blocks (see output_fill_block): a render
    // state to go on from (a seek's), pause, and the songs that follow
    // (single producer, the ring's filler the one consumer).
    std::atomic<Player*> pending_state;
    std::atomic<std::uint8_t> paused;
    Player* song_queue[SONG_QUEUE_SIZE];
    std::atomic<std::uint32_t> queue_head;  // songs taken by the ring
    std::atomic<std::uint32_t> queue_tail;  // songs queued
    // A jump of the list: when above queue_head, the ring goes on with the
    // queued song of this count at once, dropping those queued before it.
    std::atomic<std::uint32_t> skip_to;
    // Checkpoints of the ring's render, for seeks that need not start from
    // the song's start: an empty player lent by the caller is filled with the
    // ring's render state every checkpoint_frames frames of song (0: never)
    // and handed back. The caller owns both.
    std::atomic<Player*> checkpoint_lent;
    std::atomic<Player*> checkpoint_filled;
    std::int64_t checkpoint_frames;
    std::int64_t last_checkpoint_frame;
};

// A stopped player for output at `mix_rate` frames per second, holding no
// song; null when memory fails or the rate is outside
// LOWEST_MIX_RATE..HIGHEST_MIX_RATE.
Player* player_create(std::int32_t mix_rate);
// Stops the player and releases it and everything it holds. Null: nothing.
void player_free(Player* player);

// Sets the player to play `module` from the start, without a device: sizes,
// voices, sequencer and the block buffer. Stops a device's playback first. Returns 0
// when memory fails (and leaves the player holding no song).
std::uint8_t output_prepare(Player* player, const Module* module);
// Starts again at an order position (one past the song's end: the first),
// with the speed and tempo of the song's start. Not while a device plays.
void player_seek(Player* player, std::int32_t order);
// Goes to frame `frame` of the song: afterwards the render gives the bits a
// render from the start gives from that frame on (it renders from the start
// into nothing: the cost grows with the distance). Not while a device plays.
void player_seek_frame(Player* player, std::int64_t frame);
// The first frame at which the song, played from the start, is at order
// position `order`, from a dry run of the ticks; -1 when not within
// `limit_frames`.
std::int64_t output_order_frame(const Module* module, std::int32_t mix_rate, std::int32_t order,
                                std::int64_t limit_frames);
// The ring's length for the next device start: `milliseconds` of sound
// ahead of what is heard, in whole blocks, at least two. A key's change is
// heard after about this long. Not while a device plays.
void player_set_ring_length(Player* player, std::int32_t milliseconds);
// Takes over `from`'s render state (voices, sequencer, the block being
// handed out, frames, end), as if this player had rendered what it did; both
// have the same rate. The ring, device and queue stay this player's.
void player_take_render_state(Player* player, const Player* from);

// The stereo as the replay pans it: no frame is touched.
inline constexpr std::int32_t STEREO_FULL_PERCENT = 100;

// Narrows `count` stereo frames in place, for headphones: mid/side, the side
// scaled by percent/100 (0: both sides the mid, mono). Allocates nothing;
// at STEREO_FULL_PERCENT the frames should not come here at all, since mid
// plus side is not always the sample itself in floats.
void stereo_narrow(float* frames, std::int32_t count, std::int32_t percent);
// The stereo width from the next frames handed out on (0..100; others are
// taken as the nearest end). Allowed while a device plays.
void player_set_stereo(Player* player, std::int32_t percent);

// The render call: the next `frames` stereo frames of the song (left, right),
// exactly as the ring would have them whatever the chunks asked for, at the
// player's stereo width. Mixes block by block; allocates nothing, takes no
// lock, never waits. Returns the frames written: `frames`, or 0 when no song
// is set up.
std::int32_t player_render_float(Player* player, float* destination, std::int32_t frames);
std::int32_t player_render_pcm16(Player* player, std::int16_t* destination, std::int32_t frames);
// The same into nothing: the player moves on by `frames` frames, mixing as
// the render does, so that what follows has the same bits.
void player_render_skip(Player* player, std::int64_t frames);

// The position being heard: from the facts of the block the device plays,
// or where the render is when no device plays.
HeardPosition player_heard(const Player* player);
// The tracks' levels (0..255) of the block being heard, or of the last
// rendered block: for each track, the largest sample value its voices passed
// over in the block, as a share of full scale, times the voice's larger
// side gain (0..1). All zero unless levels_on.
void player_track_levels(const Player* player, std::uint8_t* levels);

// The order position being heard: while a device plays, from the history
// entry of the block it plays; 0 when no device has set up a history.
std::int32_t player_get_order(const Player* player);
// The order position and row being heard: from the history while a device
// plays, else where the last rendered block ended.
PositionRecord player_heard_position(const Player* player);
// Renders ring block fill_block (the history entry with it) and moves
// fill_block on. Needs a ring (a device's play).
void output_fill_block(Player* player);

// The song's length in output frames at `mix_rate`, from a dry run of the
// tick driver alone (nothing is mixed): where it first goes back after its
// last order position (see sequencer/song_end.h). -1 when that is not within
// `limit_frames`, or when memory fails.
std::int64_t output_song_frames(const Module* module, std::int32_t mix_rate, std::int64_t limit_frames);

