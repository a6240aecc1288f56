// One player's sequencer: where the song is, the tracks' replay state, and
// the voices it writes. Every row and tick call receives it; the song it
// plays is only read, so several sequencers may play one song at once.
#pragma once

#include <cstdint>

#include "sequencer/channel.h"
#include "sequencer/protracker.h"
#include "sequencer/tracker.h"

struct Module;
struct Voice;

// The output rates a sequencer plays at. Above the highest, the fastest
// notes would no longer reach the mixer's step limit where the period
// arithmetic expects them to.
inline constexpr std::int32_t LOWEST_MIX_RATE = 8000;
inline constexpr std::int32_t HIGHEST_MIX_RATE = 48000;

struct Sequencer {
    const Module* module;   // the song being played
    Voice* voices;          // the mixer's VOICE_COUNT voices, which the tracks drive
    std::int32_t mix_rate;  // output frames per second
    std::uint64_t commands_switched_off;  // bit n: Command n is played as empty (scoring)

    // Where the song is.
    std::int32_t tick_samples_left;      // frames of the current tick not yet mixed
    std::int32_t samples_per_tick;       // output frames per tick
    std::int32_t current_global_volume;  // 0..64
    std::int32_t tick;                   // tick within the row, 0 = row tick
    std::int32_t speed;                  // ticks per row
    std::int32_t row;
    std::int32_t order_position;
    std::int32_t pattern_delay_ticks;    // extra ticks of the current row
    std::int32_t next_row;               // -1 = not decided
    std::int32_t next_order;             // -1 = stay

    Channel channels[CHANNEL_COUNT];          // the `compact` replay's tracks
    TrackerTrack tracker_tracks[CHANNEL_COUNT];  // the `tracker` replay's tracks
    TrackerSong tracker_song;
    ProtrackerTrack protracker_tracks[CHANNEL_COUNT];  // the `protracker` replay's tracks
    ProtrackerSong protracker_song;
};

// Sets everything for play from the start of `module` at `mix_rate`, with
// the tracks on `voices` (which the caller has reset). Switched-off commands
// are kept.
void sequencer_reset(Sequencer* sequencer, const Module* module, Voice* voices, std::int32_t mix_rate);
// Makes the next row tick play row 0 of order position `order` (one outside
// the song: the first). Call right after sequencer_reset.
void sequencer_seek(Sequencer* sequencer, std::int32_t order);
