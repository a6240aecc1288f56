// Mixer speed: 48 looping voices over one second of audio (44,100 frames in
// the player's blocks of 884), reported as voice-frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "module/module.h"
#include "mixer/mixer_paths.h"
#include "mixer/mixer.h"

namespace {

constexpr int ACTIVE_VOICES = 48;
constexpr int SECOND_FRAMES = 44100;
constexpr int BLOCK_FRAMES = 884;

struct LoopedSample {
    std::vector<std::int16_t> values;
    Sample sample{};
};

struct SampleShape {
    std::uint32_t length, loop_start, loop_length;
    std::uint8_t mode;
};

// Short chip loops, instrument-sized loops and long sampled sounds, both kinds of loop.
constexpr SampleShape SHAPES[] = {
    {32, 0, 32, LOOP_FORWARD},           {64, 0, 64, LOOP_PINGPONG},
    {2000, 500, 1500, LOOP_FORWARD},     {4000, 1000, 3000, LOOP_PINGPONG},
    {30000, 10000, 20000, LOOP_FORWARD}, {12000, 6000, 6000, LOOP_PINGPONG},
};

std::vector<LoopedSample>& samples()
{
    static std::vector<LoopedSample> all = [] {
        std::vector<LoopedSample> made(std::size(SHAPES));
        std::mt19937 random(7);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const SampleShape& shape = SHAPES[i];
            LoopedSample& s = made[i];
            s.values.assign(shape.length + SAMPLE_GUARD_VALUES, 0);
            for (std::uint32_t k = 0; k < shape.length; ++k)
                s.values[k] = static_cast<std::int16_t>(12000 * std::sin(k * 0.05 * (i + 1)) +
                                                        (random() % 2001) - 1000);
            const std::uint32_t end = shape.loop_start + shape.loop_length;
            s.values[end] =
                shape.mode == LOOP_FORWARD ? s.values[shape.loop_start] : s.values[end - 1];
            s.sample.data = s.values.data();
            s.sample.length = shape.length;
            s.sample.loop_start = shape.loop_start;
            s.sample.loop_length = shape.loop_length;
            s.sample.bits = 16;
            s.sample.loop_mode = shape.mode;
        }
        return made;
    }();
    return all;
}

void start_voices(Mixer& mixer, std::mt19937& random)
{
    std::vector<LoopedSample>& all = samples();
    mixer_reset(&mixer, 128, 1.0f / 128.0f);
    for (int i = 0; i < ACTIVE_VOICES; ++i) {
        Voice& voice = mixer.voices[i < 32 ? i : i + 16];  // both voices of some track pairs
        voice.sample = &all[i % all.size()].sample;
        voice.direction = 1;
        // Notes from two octaves below to two above C-4 at 8363 Hz.
        const double hz = 8363.0 * std::pow(2.0, (static_cast<int>(random() % 49) - 24) / 12.0);
        const auto step = static_cast<std::uint64_t>(hz / 44100.0 * 4294967296.0);
        voice.step_int = static_cast<std::int32_t>(step >> 32);
        voice.step_frac = static_cast<std::uint32_t>(step);
        voice.left_volume = static_cast<std::int32_t>(random() % 200);
        voice.right_volume = static_cast<std::int32_t>(random() % 200);
    }
}

// Every block, `changes_per_block` voices get new volumes (envelopes, slides),
// so their next frames ramp, as in a playing song. With `silent`, every voice
// is at volume 0, as the old voices of hand-overs are once ramped out. A
// `ramp_length` gives every voice its own, as the tracker replay does (0:
// the player's 128 frames).
void mix_one_second(benchmark::State& state, int changes_per_block, bool silent = false,
                    std::int32_t ramp_length = 0)
{
    std::mt19937 random(11);
    Mixer mixer;
    start_voices(mixer, random);
    for (Voice& voice : mixer.voices) voice.ramp_length = ramp_length;
    if (silent) {
        for (Voice& voice : mixer.voices) {
            voice.left_volume = voice.right_volume = 0;
            voice.left_ramp_to = voice.right_ramp_to = 0;
        }
    }
    std::vector<float> block(2 * BLOCK_FRAMES);
    int next_change = 0;
    for (auto _ : state) {
        for (int done = 0; done < SECOND_FRAMES; done += BLOCK_FRAMES) {
            const int frames = std::min(BLOCK_FRAMES, SECOND_FRAMES - done);
            for (int c = 0; c < changes_per_block; ++c) {
                Voice& voice = mixer.voices[next_change < 32 ? next_change : next_change + 16];
                voice.left_volume = static_cast<std::int32_t>(random() % 200);
                voice.right_volume = static_cast<std::int32_t>(random() % 200);
                next_change = (next_change + 1) % ACTIVE_VOICES;
            }
            std::fill(block.begin(), block.begin() + 2 * frames, 0.0f);
            mixer_mix(&mixer, block.data(), frames);
            benchmark::DoNotOptimize(block.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * SECOND_FRAMES);  // output frames
    state.counters["voice_frames"] =
        benchmark::Counter(static_cast<double>(ACTIVE_VOICES) * SECOND_FRAMES,
                           benchmark::Counter::kIsIterationInvariantRate);
}

// One pair of benchmarks per mixing path this machine runs.
const bool registered = [] {
    MixPath paths[8];
    const int count = mix_paths_available(paths, 8);
    for (int i = 0; i < count; ++i) {
        const MixPath path = paths[i];
        const std::string name = mix_path_name(path);
        for (const int changes : {12, 0}) {
            benchmark::RegisterBenchmark(
                ("BM_MixOneSecond/" + name + (changes ? "/ramps" : "/no_ramps")).c_str(),
                [path, changes](benchmark::State& state) {
                    mix_path_select(path);
                    mix_one_second(state, changes);
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Every voice changing on every tick (a block is about a tick at 125 BPM),
    // on the widest path: the player's short ramps against the tracker
    // replay's tick-long ones.
    for (const std::int32_t length : {0, 882}) {
        benchmark::RegisterBenchmark(
            (std::string("BM_MixOneSecondAllChanging/") + (length ? "tick_ramps" : "short_ramps")).c_str(),
            [length, widest = paths[count - 1]](benchmark::State& state) {
                mix_path_select(widest);
                mix_one_second(state, ACTIVE_VOICES, false, length);
            })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_MixOneSecondSilent", [](benchmark::State& state) {
        mix_one_second(state, 0, true);
    })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
