// A seek to the end of a 5-minute song: the player renders from the start
// into nothing, so this is the longest seek a listener makes in such a song.
// The embedded song under both replays, and the corpus song with the most
// short looped samples under the tracker replay.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "data/embedded_module.h"
#include "module/song_file.h"
#include "player/config.h"
#include "player/player.h"

namespace {

constexpr std::int64_t FIVE_MINUTES = std::int64_t{300} * mix_rate;

void seek_to_five_minutes(benchmark::State& state, const SongLoad& load) {
    const std::unique_ptr<Player, void (*)(Player*)> player(player_create(mix_rate), player_free);
    if (!load.module || !player || !output_prepare(player.get(), load.module)) {
        state.SkipWithError("no song or no player");
        return;
    }
    for (auto _ : state) {
        player_seek_frame(player.get(), FIVE_MINUTES);
        benchmark::DoNotOptimize(player->rendered_frames);
    }
    state.counters["song_seconds_per_cpu_second"] =
        benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

SongLoad embedded(Replay replay) {
    return song_load_memory(embedded_module, embedded_module_size, "the embedded song", replay,
                            replay_tick_handler(replay));
}

void embedded_compact(benchmark::State& state) {
    static const SongLoad load = embedded(Replay::compact);
    seek_to_five_minutes(state, load);
}

void embedded_tracker(benchmark::State& state) {
    static const SongLoad load = embedded(Replay::tracker);
    seek_to_five_minutes(state, load);
}

void frozen_mainzik_tracker(benchmark::State& state) {
    static const SongLoad load = song_load_file(QUILL_CORPUS_DIR "/fb-music-high--frozen-mainzik-2p.xm",
                                                Replay::tracker, replay_tick_handler(Replay::tracker));
    seek_to_five_minutes(state, load);
}

}  // namespace

BENCHMARK(embedded_compact)->Unit(benchmark::kMillisecond);
BENCHMARK(embedded_tracker)->Unit(benchmark::kMillisecond);
BENCHMARK(frozen_mainzik_tracker)->Unit(benchmark::kMillisecond);
