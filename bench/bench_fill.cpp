// The whole fill path as xmrender runs it: the embedded song from the start,
// 60 seconds of blocks through output_fill_block (ticks, mixing, PCM), once
// per mixing path this machine runs. Reported as output frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "data/embedded_module.h"
#include "module/module.h"
#include "player/config.h"
#include "mixer/mixer_paths.h"
#include "player/player.h"
#include "stream/stream.h"

namespace {

constexpr std::int64_t SONG_FRAMES = std::int64_t{60} * mix_rate;

Module* embedded_song()
{
    static Module* module = [] {
        memfile_use(embedded_module, embedded_module_size);
        stream_set_callbacks(memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell);
        return module_load(0, nullptr);
    }();
    return module;
}

void fill_sixty_seconds(benchmark::State& state, MixPath path)
{
    Module* module = embedded_song();
    if (module == nullptr || !mix_path_select(path)) {
        state.SkipWithError("no song or no such path");
        return;
    }
    std::int64_t checksum = 0;
    for (auto _ : state) {
        if (!output_prepare(module)) {
            state.SkipWithError("out of memory");
            return;
        }
        for (std::int64_t done = 0; done < SONG_FRAMES; done += block_frames) {
            const std::int32_t block = fill_block.load();
            output_fill_block();
            checksum += pcm_ring[static_cast<std::int64_t>(block) * block_frames * 2];
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * SONG_FRAMES);
    state.counters["audio_seconds_per_second"] = benchmark::Counter(
        static_cast<double>(SONG_FRAMES) / mix_rate, benchmark::Counter::kIsIterationInvariantRate);
}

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
