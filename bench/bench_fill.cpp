// The whole fill path as xmrender runs it: the embedded song from the start,
// 60 seconds of blocks through the render call (ticks, mixing, PCM), once
// per mixing path this machine runs. Reported as output frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/fill_blocks.h"
#include "data/embedded_module.h"
#include "module/module.h"
#include "player/config.h"
#include "mixer/mixer_paths.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "stream/stream.h"

namespace {

constexpr std::int64_t SONG_FRAMES = std::int64_t{60} * mix_rate;

Module* embedded_song()
{
    static Module* module = [] {
        MemoryFile file{};
        memfile_use(&file, embedded_module, embedded_module_size);
        const StreamCallbacks callbacks = memfile_callbacks(&file);
        return module_load(&callbacks, 0, nullptr, Replay::compact, replay_tick_handler(Replay::compact));
    }();
    return module;
}

// The path is selected once, before the timed loop, so every iteration mixes through it; a path
// that cannot be selected skips the run.
void fill_sixty_seconds(benchmark::State& state, MixPath path)
{
    Module* module = embedded_song();
    const std::unique_ptr<Player, void (*)(Player*)> player(player_create(mix_rate), player_free);
    if (module == nullptr || player == nullptr || !mix_path_select(path)) {
        state.SkipWithError("no song, no player or no such path");
        return;
    }
    // Summing fill_blocks' results into a value handed to DoNotOptimize keeps the rendering from
    // being optimized away.
    std::int64_t checksum = 0;
    std::vector<std::int16_t> block;
    for (auto _ : state) {
        // output_prepare runs inside the timed loop on every iteration, so its cost is counted
        // along with the fill.
        if (!output_prepare(player.get(), module)) {
            state.SkipWithError("out of memory");
            return;
        }
        checksum += fill_blocks(player.get(), block, SONG_FRAMES);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * SONG_FRAMES);
    // An iteration-invariant rate: audio seconds per iteration over the time taken, so 60 seconds
    // rendered in 0.5 seconds reads 120.
    state.counters["audio_seconds_per_second"] = benchmark::Counter(
        static_cast<double>(SONG_FRAMES) / mix_rate, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs during static initialization and registers one benchmark per mixing path reported, at most
// 8, each named "BM_FillEmbeddedSong60s/" followed by mix_path_name of that path.
const bool registered = [] {
    MixPath paths[8];
    const int count = mix_paths_available(paths, 8);
    for (int i = 0; i < count; ++i) {
        const MixPath path = paths[i];
        benchmark::RegisterBenchmark(
            (std::string("BM_FillEmbeddedSong60s/") + mix_path_name(path)).c_str(),
            [path](benchmark::State& state) { fill_sixty_seconds(state, path); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
