// Loading a large real song (2.5 MB, most of it sample data) from memory, as
// the programs load a song file once its bytes are read: header, patterns,
// instruments and the delta decoding of every sample, then freed. Fifty
// loads an iteration, so that the heap's behaviour over many blocks shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/song_file.h"
#include "sequencer/channel.h"

namespace {

constexpr int LOADS_PER_ITERATION = 50;

std::vector<std::uint8_t> song_bytes() {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(QUILL_CORPUS_DIR "/fb-music-high--frozen-mainzik-2p.xm", "rb");
    if (!file) return bytes;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

void load_fifty_times(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = song_bytes();
    if (bytes.empty()) {
        state.SkipWithError("no corpus song");
        return;
    }
    for (auto _ : state) {
        for (int k = 0; k < LOADS_PER_ITERATION; ++k) {
            SongLoad load = song_load_memory(bytes.data(), static_cast<std::int32_t>(bytes.size()), "the song",
                                             Replay::tracker, replay_tick_handler(Replay::tracker));
            if (!load.module) {
                state.SkipWithError("the song did not load");
                return;
            }
            benchmark::DoNotOptimize(load.module->instruments);
            module_release(load.module);
        }
    }
}
BENCHMARK(load_fifty_times)->Unit(benchmark::kMillisecond);

}  // namespace
