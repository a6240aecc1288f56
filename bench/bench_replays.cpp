// The protracker replay against the tracker replay on the same music: one
// song written as a MOD and as an XM (4 tracks, the same looped 8-bit sample,
// the same notes and effects at the same pitches), 60 seconds of blocks
// through the render call each. Reported as output frames per second; the
// two should be within a few per cent of each other, the mixer's work being
// the same and the ticks a small part.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/fill_blocks.h"
#include "device/device.h"
#include "module/module.h"
#include "player/config.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "stream/stream.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"

namespace {

constexpr std::int64_t SONG_FRAMES = std::int64_t{60} * mix_rate;
constexpr int TRACKS = 4, PATTERNS = 8, ROWS = 64;
// A MOD note n (1..36, C-1 = 1) sounds at about the XM note n + 36 (C-4 = 49).
constexpr int XM_NOTE_OFFSET = 36;

struct Event {
    int note;  // MOD note 1..36, 0 none
    std::uint8_t effect, param;
};

// What track `track` plays on `row` of `pattern`: a note every other row,
// walking a scale, with vibrato, arpeggio or a volume slide between.
Event event_at(int pattern, int row, int track) {
    if (row % 2 == 0) return {1 + (pattern * 5 + row / 2 * 3 + track * 7) % 36, 0, 0};
    switch ((row / 2 + track) % 3) {
    case 0: return {0, 0x4, 0x46};
    case 1: return {0, 0x0, 0x37};
    default: return {0, 0xA, 0x02};
    }
}

std::vector<std::int8_t> wave() {
    std::vector<std::int8_t> values(2048);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int8_t>((i * 37 % 200) - 100);
    return values;
}

std::vector<std::uint8_t> as_mod() {
    ModSong song = mod_song_basic(TRACKS);
    ModSample sample;
    sample.data = wave();
    sample.loop_start_words = 0;
    sample.loop_length_words = static_cast<std::uint16_t>(sample.data.size() / 2);
    song.samples = {sample};
    song.orders.clear();
    for (int p = 0; p < PATTERNS; ++p) {
        song.orders.push_back(static_cast<std::uint8_t>(p));
        for (int row = 0; row < ROWS; ++row)
            for (int t = 0; t < TRACKS; ++t) {
                const Event e = event_at(p, row, t);
                mod_cell(song, p, row, t) = {e.note ? mod_note_period(e.note) : std::uint16_t{0},
                                             static_cast<std::uint8_t>(e.note ? 1 : 0), e.effect, e.param};
            }
    }
    return mod_write(song);
}

std::vector<std::uint8_t> as_xm() {
    XmSong song = xm_song_basic(TRACKS);
    song.flags = 0;  // Amiga periods, as the MOD's
    std::vector<std::int16_t> values;
    for (std::int8_t v : wave()) values.push_back(v);
    const auto length = static_cast<std::uint32_t>(values.size());
    song.instruments = {xm_instrument({xm_sample_8bit(values, XM_LOOP_FORWARD, 0, length)})};
    song.patterns.clear();
    song.orders.clear();
    for (int p = 0; p < PATTERNS; ++p) {
        song.patterns.push_back(xm_pattern(ROWS));
        song.orders.push_back(static_cast<std::uint8_t>(p));
        for (int row = 0; row < ROWS; ++row)
            for (int t = 0; t < TRACKS; ++t) {
                const Event e = event_at(p, row, t);
                xm_cell(song, static_cast<std::size_t>(p), static_cast<std::size_t>(row), static_cast<std::size_t>(t)) =
                    {static_cast<std::uint8_t>(e.note ? e.note + XM_NOTE_OFFSET : 0),
                     static_cast<std::uint8_t>(e.note ? 1 : 0), 0, e.effect, e.param};
            }
    }
    return xm_write(song);
}

Module* loaded(const std::vector<std::uint8_t>& bytes, Replay replay) {
    MemoryFile file{};
    memfile_use(&file, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    const StreamCallbacks callbacks = memfile_callbacks(&file);
    return module_load(&callbacks, 0, nullptr, replay, replay_tick_handler(replay));
}

void fill_sixty_seconds(benchmark::State& state, Replay replay) {
    static const std::vector<std::uint8_t> mod = as_mod();
    static const std::vector<std::uint8_t> xm = as_xm();
    Module* module = loaded(replay == Replay::protracker ? mod : xm, replay);
    const std::unique_ptr<Player, void (*)(Player*)> player(player_create(mix_rate), player_free);
    if (module == nullptr || player == nullptr) {
        state.SkipWithError("no song or no player");
        module_release(module);
        return;
    }
    std::int64_t checksum = 0;
    std::vector<std::int16_t> block;
    for (auto _ : state) {
        if (!output_prepare(player.get(), module)) {
            state.SkipWithError("out of memory");
            break;
        }
        checksum += fill_blocks(player.get(), block, SONG_FRAMES);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * SONG_FRAMES);
    module_free(player.get(), module);
}

BENCHMARK_CAPTURE(fill_sixty_seconds, protracker_mod, Replay::protracker)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_sixty_seconds, tracker_xm, Replay::tracker)->Unit(benchmark::kMillisecond);

}  // namespace
