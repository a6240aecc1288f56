// The embedded song: the composer still writes exactly the committed file, the
// file has the shape the program relies on, and the whole song played through
// the engine stays below full scale, sits at a mastered level, uses every
// command the replay acts on and sounds on every track.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "data/embedded_module.h"
#include "module/module.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "stream/stream.h"
#include "tests/support/memory_stream.h"
#include "tests/support/run_process.h"
#include "tests/support/test_player.h"
#include "tools/composer/song_shape.h"

namespace {

const std::string song_path = std::string(QUILL_SOURCE_DIR) + "/data/quillamoro.xm";
const std::string composer_path = std::string(QUILL_BIN_DIR) + "/composer";

constexpr int TRACKS = SONG_TRACK_COUNT;
constexpr int ORDERS = SONG_ORDER_COUNT;
constexpr int PATTERNS = SONG_PATTERN_COUNT;
constexpr int INSTRUMENTS = SONG_INSTRUMENT_COUNT;

// Level ranges for the whole song and its loudest second, in dBFS (RMS of both
// channels against a full-scale 16-bit value): a mastered track, not a test tone.
constexpr double SONG_RMS_MIN_DB = -18.0, SONG_RMS_MAX_DB = -14.0;
constexpr double LOUDEST_SECOND_MIN_DB = -15.0, LOUDEST_SECOND_MAX_DB = -11.0;
constexpr double SHORTEST_SONG_SECONDS = 180.0, LONGEST_SONG_SECONDS = 480.0;

// Loads the embedded song for the replay it plays by; `file`, when given,
// is the memory file it is read through (to see where the loader stopped).
Module* load_embedded_song(SampleLoader sample_loader = nullptr, TickHandler tick_handler = sequencer_tick,
                           MemoryFile* file = nullptr) {
    MemoryFile own_file{};
    if (!file) file = &own_file;
    memfile_use(file, embedded_module, embedded_module_size);
    const StreamCallbacks callbacks = memfile_callbacks(file);
    return module_load(&callbacks, 0, sample_loader, Replay::compact, tick_handler);
}

TEST(EmbeddedSong, TheComposerStillWritesTheCommittedFile) {
    struct stat info;
    ASSERT_EQ(stat(composer_path.c_str(), &info), 0)
        << composer_path << " does not exist: build the `composer` target before this test";
    char temporary[] = "/tmp/quillamoro-composer-XXXXXX";
    int fd = mkstemp(temporary);
    ASSERT_GE(fd, 0);
    close(fd);
    ProcessResult result = run_process({composer_path, temporary}, 120.0);
    std::vector<std::uint8_t> written = read_file_bytes(temporary);
    std::remove(temporary);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    std::vector<std::uint8_t> committed = read_file_bytes(song_path.c_str());
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(written.size(), committed.size());
    EXPECT_TRUE(written == committed) << "data/quillamoro.xm is not what the composer writes now";
}

TEST(EmbeddedSong, LoadsWithTheShapeTheProgramReliesOn) {
    MemoryFile file{};
    Module* module = load_embedded_song(nullptr, sequencer_tick, &file);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(file.memfile_position, file.memfile_size) << "the loader stops before the end of the file";
    EXPECT_EQ(module->channel_count, TRACKS);
    EXPECT_EQ(module->song_length, ORDERS);
    EXPECT_EQ(module->restart_position, 0);
    EXPECT_EQ(module->flags, FLAG_LINEAR);
    EXPECT_EQ(module->instrument_count, INSTRUMENTS);
    EXPECT_EQ(module->default_speed, 6);
    EXPECT_EQ(module->default_bpm, 125);
    EXPECT_EQ(module->patterns_used, PATTERNS);
    EXPECT_EQ(module->pattern_slots, PATTERNS);

    // Every stored pattern is named by the order table and holds notes: none
    // is an empty stand-in.
    std::set<int> named;
    for (int k = 0; k < module->song_length; ++k) named.insert(module->order_table[k]);
    EXPECT_EQ(named.size(), static_cast<std::size_t>(PATTERNS));
    for (int p = 0; p < module->pattern_slots; ++p) {
        const Pattern& pattern = module->patterns[p];
        int notes = 0;
        for (int c = 0; c < pattern.rows * module->channel_count; ++c) notes += pattern.cells[c].note != 0;
        EXPECT_GT(notes, 0) << "pattern " << p;
    }

    // Samples: forward, ping-pong and no loops among them.
    std::set<int> loop_modes;
    for (int i = 0; i < module->instrument_count; ++i)
        for (int s = 0; s < module->instruments[i].sample_count; ++s)
            loop_modes.insert(module->instruments[i].samples[s]->loop_mode);
    EXPECT_EQ(loop_modes, (std::set<int>{LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG}));
    module_release(module);
}

// The sample loader is told each sample's width as the file stores it.
std::set<int> sample_widths;
void note_width(std::uint8_t*, std::int32_t, std::int32_t bits, std::int32_t, std::int32_t) {
    sample_widths.insert(bits);
}

TEST(EmbeddedSong, HoldsEightAndSixteenBitSamples) {
    sample_widths.clear();
    Module* module = load_embedded_song(note_width);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(sample_widths, (std::set<int>{8, 16}));
    module_release(module);
}

// ---------------------------------------------------------------- the render

// What the played rows held, found by watching every row tick.
struct PlayWatch {
    std::set<int> effects;          // effect numbers, E commands as 0xE0 + x
    std::set<int> volume_commands;  // high nibble of the volume byte
    std::array<bool, TRACKS> sounded{};
    bool last_order_played = false;
    bool went_back = false;  // to an earlier order after the last one
    std::int64_t rows_played = 0;
};
PlayWatch watch;

void note_row(const Sequencer* sequencer) {
    const Module* module = sequencer->module;
    const Pattern& pattern = module->patterns[module->order_table[sequencer->order_position]];
    const Cell* row = pattern.cells + sequencer->row * module->channel_count;
    for (int t = 0; t < module->channel_count; ++t) {
        const Cell& cell = row[t];
        if (cell.effect == 0xE) watch.effects.insert(0xE0 + (cell.param >> 4));
        else if (cell.effect != 0 || cell.param != 0) watch.effects.insert(cell.effect);
        // Set volume (0x10..0x50) counts as one command; the others by their high nibble.
        if (cell.volume >= 0x10) watch.volume_commands.insert(cell.volume <= 0x50 ? 0x1 : cell.volume >> 4);
    }
    ++watch.rows_played;
}

void watching_tick(Sequencer* sequencer) {
    const bool row_tick = sequencer->tick == 0;
    const int order_before = sequencer->order_position;
    sequencer_tick(sequencer);
    if (row_tick) {
        if (watch.last_order_played && sequencer->order_position < order_before) watch.went_back = true;
        if (!watch.went_back) note_row(sequencer);
        if (sequencer->order_position == sequencer->module->song_length - 1) watch.last_order_played = true;
    }
    for (int t = 0; t < TRACKS; ++t)
        if (sequencer->channels[t].voice->volume > 0) watch.sounded[t] = true;
}

double decibels(double sum_of_squares, double count) {
    return 10.0 * std::log10(sum_of_squares / count / (32768.0 * 32768.0));
}

TEST(EmbeddedSong, PlaysCleanAndLoudWithEveryCommandOnEveryTrack) {
    watch = PlayWatch{};
    Module* module = load_embedded_song(nullptr, watching_tick);
    ASSERT_NE(module, nullptr);
    TestPlayer player = test_player(module, mix_rate);
    ASSERT_NE(player, nullptr);
    const std::int32_t block_frames = player->block_frames;

    const std::int64_t frame_limit = static_cast<std::int64_t>(LONGEST_SONG_SECONDS + 60) * mix_rate;
    std::vector<double> block_energy;  // sum of squares of each block, both channels
    std::int64_t frames = 0, clipped = 0;
    double energy = 0;
    while (!watch.went_back && frames < frame_limit) {
        const std::vector<std::int16_t> pcm = test_render(player.get(), block_frames);
        double sum = 0;
        for (std::int32_t i = 0; i < block_frames * 2; ++i) {
            if (pcm[i] == 32767 || pcm[i] == -32768) ++clipped;
            sum += static_cast<double>(pcm[i]) * pcm[i];
        }
        block_energy.push_back(sum);
        energy += sum;
        frames += block_frames;
    }
    module_free(player.get(), module);

    ASSERT_TRUE(watch.went_back) << "the song did not come back round within " << frames << " frames";
    const double seconds = static_cast<double>(frames) / mix_rate;
    EXPECT_GE(seconds, SHORTEST_SONG_SECONDS);
    EXPECT_LE(seconds, LONGEST_SONG_SECONDS);

    EXPECT_EQ(clipped, 0) << "output values at full scale";
    const double song_db = decibels(energy, 2.0 * frames);
    EXPECT_GE(song_db, SONG_RMS_MIN_DB);
    EXPECT_LE(song_db, SONG_RMS_MAX_DB);

    // The loudest second: a window of whole blocks, slid one block at a time.
    const std::size_t window = static_cast<std::size_t>((mix_rate + block_frames - 1) / block_frames);
    ASSERT_GT(block_energy.size(), window);
    double running = 0, loudest = 0;
    for (std::size_t b = 0; b < block_energy.size(); ++b) {
        running += block_energy[b];
        if (b >= window) running -= block_energy[b - window];
        if (b + 1 >= window && running > loudest) loudest = running;
    }
    const double loudest_db = decibels(loudest, 2.0 * window * block_frames);
    EXPECT_GE(loudest_db, LOUDEST_SECOND_MIN_DB);
    EXPECT_LE(loudest_db, LOUDEST_SECOND_MAX_DB);

    // Every effect the replay acts on (0xy counts only with a parameter) ...
    const std::set<int> effects = {0x0, 0x1, 0x2, 0x3, 0x4, 0x6, 0x8, 0xA, 0xC, 0xD, 0xE6, 0xEC, 0xEE, 0xF, 0x14};
    for (int effect : effects) EXPECT_TRUE(watch.effects.count(effect)) << "effect " << std::hex << effect;
    // ... and every kind of volume-column command: set (counted as 1), slides
    // (6, 7), fine slides (8, 9), vibrato speed and depth (A, B), panning (C),
    // panning slides (D, E) and tone portamento (F).
    for (int kind : {0x1, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF})
        EXPECT_TRUE(watch.volume_commands.count(kind)) << "volume column " << std::hex << kind << "x";

    for (int t = 0; t < TRACKS; ++t) EXPECT_TRUE(watch.sounded[t]) << "track " << t << " never sounds";
    std::printf("embedded song: %.1f s, %lld rows, RMS %.2f dBFS, loudest second %.2f dBFS\n", seconds,
                static_cast<long long>(watch.rows_played), song_db, loudest_db);
}

}  // namespace
