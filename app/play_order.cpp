#include "app/play_order.h"

#include <utility>

#include "platform/clock_seed.h"

namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [0, bound): draws that would favour the low values are drawn again.
std::uint64_t random_below(std::uint64_t& state, std::uint64_t bound) {
    const std::uint64_t unfair_below = (0 - bound) % bound;
    for (;;) {
        const std::uint64_t draw = splitmix64(state);
        if (draw >= unfair_below) return draw % bound;
    }
}

void shuffle_pass(PlayOrder& order) {
    std::vector<std::size_t>& pass = order.pass;
    for (std::size_t i = pass.size(); i > 1; --i)
        std::swap(pass[i - 1], pass[random_below(order.random_state, i)]);
}

}  // namespace

PlayOrder play_order_start(std::size_t song_count, bool shuffle, std::uint64_t seed, std::int64_t repeats) {
    PlayOrder order{std::vector<std::size_t>(song_count), 0, repeats, shuffle, seed};
    for (std::size_t i = 0; i < song_count; ++i) order.pass[i] = i;
    if (shuffle) shuffle_pass(order);
    return order;
}

bool play_order_next(PlayOrder& order, std::size_t& index) {
    if (order.pass.empty()) return false;
    if (order.next == order.pass.size()) {
        if (order.passes_left == 0) return false;
        if (order.passes_left != repeat_forever) --order.passes_left;
        order.next = 0;
        if (order.shuffle) {
            const std::size_t last = order.pass.back();
            shuffle_pass(order);
            // Not the same song twice running: it swaps with a song from later in the pass.
            if (order.pass.size() > 1 && order.pass.front() == last)
                std::swap(order.pass.front(),
                          order.pass[1 + random_below(order.random_state, order.pass.size() - 1)]);
        }
    }
    index = order.pass[order.next++];
    return true;
}

std::uint64_t play_order_clock_seed() {
    std::uint64_t state = clock_seed_bits();
    return splitmix64(state);
}
