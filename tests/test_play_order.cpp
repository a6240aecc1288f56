// The order songs play in: as listed or shuffled, once, N more times or for
// ever; a seed gives the same order on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "app/play_order.h"

namespace {

// Every index play_order_next gives, up to `limit` of them.
std::vector<std::size_t> drain(PlayOrder order, std::size_t limit = 100000) {
    std::vector<std::size_t> played;
    std::size_t index = 0;
    while (played.size() < limit && play_order_next(order, index)) played.push_back(index);
    return played;
}

bool is_permutation_of_count(std::vector<std::size_t> pass, std::size_t count) {
    std::sort(pass.begin(), pass.end());
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    return pass == all;
}

}  // namespace

TEST(PlayOrder, WithoutShuffleTheListPlaysAsListedOncePerPass) {
    const struct {
        std::size_t songs;
        std::int64_t repeats;
    } cases[] = {{1, 0}, {4, 0}, {4, 1}, {3, 5}, {0, 0}, {0, 3}, {0, repeat_forever}};
    for (const auto& c : cases) {
        std::vector<std::size_t> expected;
        for (std::int64_t pass = 0; pass <= c.repeats; ++pass)
            for (std::size_t i = 0; i < c.songs; ++i) expected.push_back(i);
        if (c.songs == 0) expected.clear();
        EXPECT_EQ(drain(play_order_start(c.songs, false, 7, c.repeats)), expected)
            << c.songs << " songs, " << c.repeats << " repeats";
    }
}

TEST(PlayOrder, ShuffledPassesArePermutationsAndTheSeedRepeatsThem) {
    for (const std::size_t songs : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{50}}) {
        for (const std::int64_t repeats : {std::int64_t{0}, std::int64_t{3}}) {
            const std::vector<std::size_t> played = drain(play_order_start(songs, true, 12345, repeats));
            ASSERT_EQ(played.size(), songs * static_cast<std::size_t>(repeats + 1));
            for (std::int64_t pass = 0; pass <= repeats; ++pass) {
                const auto begin = played.begin() + static_cast<std::ptrdiff_t>(songs * pass);
                EXPECT_TRUE(is_permutation_of_count({begin, begin + static_cast<std::ptrdiff_t>(songs)}, songs))
                    << songs << " songs, pass " << pass;
            }
            EXPECT_EQ(drain(play_order_start(songs, true, 12345, repeats)), played) << "the same seed";
        }
    }
    // Other seeds, other orders; and each pass its own.
    const std::vector<std::size_t> first = drain(play_order_start(50, true, 1, 1));
    EXPECT_NE(first, drain(play_order_start(50, true, 2, 1)));
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 50, first.begin() + 50));
}

// The order a seed gives is part of what the program promises: the same on
// every build and system, release after release.
TEST(PlayOrder, ASeedGivesTheSameOrderOnEveryBuild) {
    EXPECT_EQ(drain(play_order_start(10, true, 42, 1)),
              (std::vector<std::size_t>{0, 9, 5, 8, 6, 4, 7, 2, 1, 3, 0, 3, 8, 5, 4, 2, 9, 7, 1, 6}));
}

TEST(PlayOrder, TheShuffleFavoursNoOrder) {
    // 3 songs: each of the 6 orders 1/6 of the time over 60,000 seeds. A
    // shuffle that draws from the whole list at every step is off by ~25%.
    std::map<std::vector<std::size_t>, int> seen;
    for (std::uint64_t seed = 0; seed < 60000; ++seed) ++seen[drain(play_order_start(3, true, seed, 0))];
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, 10000, 400) << order[0] << order[1] << order[2];
}

TEST(PlayOrder, ForeverNeverEndsAndNoSongPlaysTwiceRunning) {
    for (const std::size_t songs : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{9}}) {
        for (const bool shuffle : {false, true}) {
            const std::vector<std::size_t> played = drain(play_order_start(songs, shuffle, 99, repeat_forever), 20000);
            ASSERT_EQ(played.size(), 20000u) << songs << " songs";
            if (songs < 2) continue;
            for (std::size_t i = 1; i < played.size(); ++i)
                ASSERT_NE(played[i], played[i - 1]) << songs << " songs, step " << i << (shuffle ? ", shuffled" : "");
        }
    }
}

// The clock's seed moves on (microseconds): a run a moment later shuffles otherwise.
TEST(PlayOrder, ClockSeedsDiffer) {
    const std::uint64_t first = play_order_clock_seed();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(first, play_order_clock_seed());
}
