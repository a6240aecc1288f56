// The order a list of songs plays in: as listed, or shuffled; once, a number
// of times more, or for ever. The shuffle is our own (splitmix64 and
// Fisher-Yates), so that a seed gives the same order on every build and
// system. Each pass is shuffled afresh, and a pass never starts with the
// song the one before ended with (when there are two songs or more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::int64_t repeat_forever = -1;

struct PlayOrder {
    std::vector<std::size_t> pass;  // this pass's song indices
    std::size_t next;               // where in `pass` the next song is
    std::int64_t passes_left;       // after this one; repeat_forever: no end
    bool shuffle;
    std::uint64_t random_state;     // splitmix64's
};

// `repeats`: passes after the first, or repeat_forever. Allocates here alone.
PlayOrder play_order_start(std::size_t song_count, bool shuffle, std::uint64_t seed, std::int64_t repeats);

// The next song's index into SongList::paths; false when the list is done
// (at once for no songs, whatever the repeats).
bool play_order_next(PlayOrder& order, std::size_t& index);

// A seed for a shuffle without --seed: different from run to run
// (platform/clock_seed.h).
std::uint64_t play_order_clock_seed();
