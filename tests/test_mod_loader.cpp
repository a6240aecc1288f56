// The MOD loader on files the MOD writer makes and on the corpus's MODs:
// each format and its tracks, periods to notes, samples and their loops,
// cut and lengthened files, and what is no MOD.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module/mod_loader.h"
#include "module/module.h"
#include "module/song_file.h"
#include "platform/host.h"
#include "sequencer/channel.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/module_rules.h"
#include "tests/support/pattern_reference.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds the module loaded from a byte buffer under the protracker replay and releases it when the
// scope ends. Copying is deleted so each module is released once. The ModSong constructor writes
// the song with mod_write first, so a test can go from a song straight to its loaded module. The
// module pointer may be null when the load refuses the bytes, and tests check it before using
// operator->.
struct Loaded {
    Module* module;
    explicit Loaded(const Bytes& bytes) : module(memory_stream_load(bytes, nullptr, Replay::protracker)) {}
    explicit Loaded(const ModSong& song) : Loaded(mod_write(song)) {}
    ~Loaded() { module_release(module); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    Module* operator->() const { return module; }
};

// Cells are stored row by row, each row holding channel_count cells. With 4 tracks, row 2 track 1
// is cell 2 * 4 + 1 = 9. There is no bounds check, so callers keep row below 64 and track below
// channel_count.
const Cell& cell_at(const Module* module, int pattern, int row, int track) {
    return module->patterns[pattern].cells[row * module->channel_count + track];
}

// Unlike Loaded, this goes through song_load_memory, which also reports status, warning and
// message. The replay's own tick handler is passed along. The buffer size is narrowed to int32,
// which the small test files fit.
SongLoad load_memory(const Bytes& bytes, const std::string& name, Replay replay) {
    return song_load_memory(bytes.data(), static_cast<std::int32_t>(bytes.size()), name, replay,
                            replay_tick_handler(replay));
}

// Values that differ from their neighbours and are rarely 0.
std::vector<std::int8_t> ramp(int count) {
    // i * 7 % 200 - 99 stays in -99..100, so it fits int8. It first reaches 0 at i = 157, so for
    // the counts used here (at most 100) no value is 0. A loaded 0 therefore shows silence, not
    // file data. For example, i = 0, 1 and 29 give -99, -92 and -96.
    std::vector<std::int8_t> values;
    for (int i = 0; i < count; ++i) values.push_back(static_cast<std::int8_t>(i * 7 % 200 - 99));
    return values;
}

// The defaults, loop start 0 and loop length 1 word, are how ProTracker marks a sample without a
// loop, as the "no loop" case below shows. The data vector is moved in, not copied.
ModSample sample_of(std::vector<std::int8_t> data, std::uint16_t start_words = 0, std::uint16_t length_words = 1) {
    ModSample sample;
    sample.data = std::move(data);
    sample.loop_start_words = start_words;
    sample.loop_length_words = length_words;
    return sample;
}

// The first module rule broken, "" for none.
std::string broken_rule(const Module* module) {
    // module_broken_rule returns null when every rule holds. Turning that into a std::string lets
    // EXPECT_EQ compare against "" and print the rule's text when one breaks.
    const char* rule = module_broken_rule(module);
    return rule ? rule : "";
}

// Compares all 64 rows byte for byte, using a's channel count for both modules. Callers only
// compare modules with the same number of tracks.
bool same_cells(const Module* a, const Module* b, int pattern) {
    const std::size_t bytes = std::size_t{64} * a->channel_count * sizeof(Cell);
    return std::memcmp(a->patterns[pattern].cells, b->patterns[pattern].cells, bytes) == 0;
}

}  // namespace

// Each known signature must give its track count and tracker name. The empty signature stands for
// a 15-sample Soundtracker file, whose instrument count is 15 instead of 31.
TEST(ModLoader, EachSignatureGivesItsTracksAndTracker) {
    struct Case {
        const char* signature;
        int channels;
        const char* tracker;
    };
    const Case cases[] = {
        {"M.K.", 4, "ProTracker"}, {"M!K!", 4, "ProTracker"},  {"FLT4", 4, "StarTrekker"},
        {"FLT8", 8, "StarTrekker"}, {"4CHN", 4, "FastTracker"}, {"1CHN", 1, "FastTracker"},
        {"6CHN", 6, "FastTracker"}, {"8CHN", 8, "FastTracker"}, {"9CHN", 9, "FastTracker"},
        {"10CH", 10, "FastTracker"}, {"16CH", 16, "FastTracker"}, {"32CH", 32, "FastTracker"},
        {"", 4, "Soundtracker"},
    };
    // Each track gets one distinct cell on the row equal to its track number. A misplaced track or
    // row would land on the wrong cell or leave a mark on a row that should be empty.
    for (const Case& c : cases) {
        ModSong song = mod_song_basic(c.channels);
        song.signature = c.signature;
        // A mark in every track, on a row of its own.
        for (int track = 0; track < c.channels; ++track)
            mod_cell(song, 0, track, track) = {mod_note_period(track % 36 + 1), static_cast<std::uint8_t>(track % 15 + 1),
                                               0xC, static_cast<std::uint8_t>(track)};
        Loaded loaded(song);
        ASSERT_NE(loaded.module, nullptr) << c.signature;
        EXPECT_EQ(loaded->format, SongFormat::mod);
        EXPECT_STREQ(loaded->signature, c.signature);
        EXPECT_STREQ(loaded->tracker_name, c.tracker);
        EXPECT_STREQ(loaded->name, "test");
        EXPECT_EQ(loaded->channel_count, c.channels) << c.signature;
        EXPECT_EQ(loaded->instrument_count, c.signature[0] ? 31 : 15) << c.signature;
        EXPECT_EQ(loaded->replay, Replay::protracker);
        expect_playable(loaded.module);
        // pattern_cells_differ decodes the written file's cells independently and compares them
        // with the loaded ones, returning "" when all match.
        EXPECT_EQ(pattern_cells_differ(mod_write(song), loaded.module), "") << c.signature;
        for (int track = 0; track < c.channels; ++track) {
            const Cell& cell = cell_at(loaded.module, 0, track, track);
            EXPECT_EQ(cell.note, track % 36 + 1) << c.signature << " track " << track;
            EXPECT_EQ(cell.instrument, track % 15 + 1) << c.signature << " track " << track;
            EXPECT_EQ(cell.effect, 0xC);
            EXPECT_EQ(cell.param, track);
            EXPECT_EQ(cell.volume, 0);
            // The row under each mark must be empty. At 32 tracks the last check is row 32, still
            // inside the 64-row pattern.
            const Cell& below = cell_at(loaded.module, 0, track + 1, track);
            EXPECT_EQ(below.note | below.instrument | below.effect | below.param, 0) << c.signature;
        }
    }
}

// These signatures must be refused. They include track counts outside 1..32, a leading zero, an
// FLT count other than 4 or 8, and case or punctuation changes of M.K. Any 4-byte value not in the
// known list is no MOD. song_default_replay then also falls back to the tracker replay.
TEST(ModLoader, SignaturesItDoesNotKnowAreNoSong) {
    for (const char* signature : {"0CHN", "33CH", "09CH", "99CH", "FLT6", "M.K ", "m.k.", "XXXX"}) {
        ModSong song = mod_song_basic();
        song.signature = signature;
        const Bytes bytes = mod_write(song);
        EXPECT_EQ(Loaded(bytes).module, nullptr) << signature;
        EXPECT_EQ(song_default_replay(bytes.data(), static_cast<std::int32_t>(bytes.size())), Replay::tracker)
            << signature;
    }
}

// StarTrekker's 8 tracks are two 4-track patterns in the file, and its order
// numbers count those halves: the loaded song is the 8CHN song it stands for.
TEST(ModLoader, StarTrekkerEightTracksReadAsTwoHalves) {
    // Orders {1, 0, 1} make the order table's half numbers differ from plain pattern numbers, so a
    // loader that used them unchanged would fail. Every third row of every track is filled with
    // values that depend on row, track and pattern.
    ModSong song = mod_song_basic(8);
    song.orders = {1, 0, 1};
    for (int pattern = 0; pattern < 2; ++pattern)
        for (int row = 0; row < 64; row += 3)
            for (int track = 0; track < 8; ++track)
                mod_cell(song, pattern, row, track) = {mod_note_period(1 + (row + track + pattern) % 36),
                                                       static_cast<std::uint8_t>((track + pattern) % 31 + 1),
                                                       static_cast<std::uint8_t>((row + track) % 16),
                                                       static_cast<std::uint8_t>(row * 4 + track)};
    ModSong startrekker = song;
    startrekker.signature = "FLT8";
    const Bytes halves = mod_write(startrekker);
    // 1084 header bytes, then four 1024-byte halves (two 8-track patterns, each split into two
    // 4-track halves), then 32 bytes that follow the patterns.
    ASSERT_EQ(halves.size(), 1084u + 4 * 1024 + 32);
    // Byte 952 is the first order entry. Song order 1 is written as half 2, that is pattern 1
    // times 2.
    EXPECT_EQ(halves[952], 2);  // the order table names halves
    // b is the same song written under the signature mod_song_basic gives it. The FLT8 load must
    // match it cell for cell.
    Loaded a(halves), b(song);
    ASSERT_NE(a.module, nullptr);
    ASSERT_NE(b.module, nullptr);
    EXPECT_EQ(a->channel_count, 8);
    // Four halves in the file are paired back into two 8-track patterns, and the order entries
    // come back as pattern numbers 1, 0, 1.
    EXPECT_EQ(a->pattern_slots, 2);
    EXPECT_EQ(a->patterns_used, 2);
    EXPECT_EQ(a->order_table[0], 1);
    EXPECT_EQ(a->order_table[1], 0);
    EXPECT_EQ(a->order_table[2], 1);
    EXPECT_EQ(a->cut.part, FilePart::none);
    for (int pattern = 0; pattern < 2; ++pattern) EXPECT_TRUE(same_cells(a.module, b.module, pattern)) << pattern;
    // Track 5 of pattern 1 lies in the second half of that pattern in the file. Its param 3 * 4 +
    // 5 = 17 shows the halves were joined on the right side.
    EXPECT_EQ(cell_at(a.module, 1, 3, 5).param, 3 * 4 + 5);
    EXPECT_EQ(pattern_cells_differ(halves, a.module), "");
}

// Every one of the 36 table periods must map back to its own note.
TEST(ModLoader, PeriodsBecomeProTrackerNotes) {
    for (int note = 1; note <= 36; ++note) EXPECT_EQ(mod_note_from_period(mod_note_period(note)), note);
    struct Case {
        std::uint16_t period;
        std::uint8_t note;
    };
    // Off the table: the first entry at or below the period, as ProTracker's
    // search finds it; above C-1 is C-1, below B-3 is B-3.
    const Case cases[] = {{0, 0},     {4095, 1}, {1712, 1}, {907, 1},  {857, 1},  {856, 1},  {855, 2},
                          {809, 2},   {808, 2},  {807, 3},  {430, 13}, {428, 13}, {427, 14}, {114, 36},
                          {113, 36},  {112, 36}, {57, 36},  {1, 36}};
    // One period per row down track 1, rows 0 to 17, each checked for its expected note below.
    // Examples: 855 has no entry, and the first entry at or below it is 808, note 2. 4095 lies
    // above C-1's 856 and is clamped to note 1. Period 0 stays no note.
    ModSong song = mod_song_basic();
    int row = 0;
    for (const Case& c : cases) mod_cell(song, 0, row++, 1) = {c.period, 0, 0, 0};
    // The sample number's high nibble comes from the period's word.
    mod_cell(song, 0, 40, 2) = {0, 16, 0xF, 0xFF};
    mod_cell(song, 0, 41, 2) = {mod_note_period(36), 31, 0xE, 0x9A};
    // 0xFFF is the largest 12-bit period. It still gives note 1 and must not spill into the sample
    // number, which stays 17.
    mod_cell(song, 0, 42, 2) = {0xFFF, 17, 0, 0};
    mod_cell(song, 0, 43, 2) = {mod_note_period(2), 5, 0, 0};
    Bytes bytes = mod_write(song);
    // The offset is 1084 + (row * 4 + track) * 4, the first byte of row 43, track 2 in a 4-track
    // pattern. Setting its top three bits must leave sample 5 unchanged, so only bit 4 of that
    // nibble counts toward the sample number.
    bytes[1084 + (43 * 4 + 2) * 4] |= 0xE0;  // bits that name no sample
    Loaded loaded(bytes);
    ASSERT_NE(loaded.module, nullptr);
    row = 0;
    for (const Case& c : cases) EXPECT_EQ(cell_at(loaded.module, 0, row++, 1).note, c.note) << c.period;
    const Cell& a = cell_at(loaded.module, 0, 40, 2);
    EXPECT_EQ(a.instrument, 16);
    EXPECT_EQ(a.effect, 0xF);
    EXPECT_EQ(a.param, 0xFF);
    const Cell& b = cell_at(loaded.module, 0, 41, 2);
    EXPECT_EQ(b.note, 36);
    EXPECT_EQ(b.instrument, 31);
    EXPECT_EQ(b.effect, 0xE);
    EXPECT_EQ(b.param, 0x9A);
    EXPECT_EQ(cell_at(loaded.module, 0, 42, 2).instrument, 17);
    EXPECT_EQ(cell_at(loaded.module, 0, 42, 2).note, 1);
    EXPECT_EQ(cell_at(loaded.module, 0, 43, 2).instrument, 5);
    EXPECT_EQ(cell_at(loaded.module, 0, 43, 2).note, 2);
}

// Each case gives a sample's loop fields in words as written, and the expected loaded length, loop
// and data. Example "a loop start in bytes, halved": start 8 words plus 12 words is 40 values,
// past the 32 held. Read as 8 bytes, the loop ends at 32, so the start is taken as 8.
TEST(ModLoader, SamplesAndTheirLoops) {
    struct Case {
        const char* what;
        int values;  // file values (a ramp)
        std::uint16_t start_words, length_words;
        bool soundtracker;  // a 15-sample file: the loop start in bytes
        // Loaded:
        std::uint32_t length, loop_start, loop_length;
        std::uint8_t loop_mode;
        // The loaded data must match the file from first_file_value onward for file_values values,
        // and be zeros after that. This is how the stretched loops below get their silence.
        std::uint32_t first_file_value, file_values;  // data[k] = file[first + k] for k < file_values, then 0
    };
    const Case cases[] = {
        {"no loop", 32, 0, 1, false, 32, 0, 32, LOOP_OFF, 0, 32},
        {"a repeat of 0 words", 32, 3, 0, false, 32, 0, 32, LOOP_OFF, 0, 32},
        {"a loop in the middle ends the sound", 32, 4, 4, false, 16, 8, 8, LOOP_FORWARD, 0, 16},
        {"a loop to the end", 32, 4, 12, false, 32, 8, 24, LOOP_FORWARD, 0, 32},
        {"a loop start in bytes, halved", 32, 8, 12, false, 32, 8, 24, LOOP_FORWARD, 0, 32},
        {"a loop past the data, stretched with silence", 32, 14, 12, false, 52, 28, 24, LOOP_FORWARD, 0, 32},
        {"a loop wholly past the data", 32, 40, 4, false, 88, 80, 8, LOOP_FORWARD, 0, 32},
        {"a loop past the longest sample", 32, 65535, 2, false, 32, 0, 32, LOOP_OFF, 0, 32},
        {"15 samples: the sound starts at the loop", 32, 8, 4, true, 8, 0, 8, LOOP_FORWARD, 8, 8},
        {"15 samples: no loop", 32, 8, 1, true, 32, 0, 32, LOOP_OFF, 0, 32},
        {"15 samples: a loop start past the data", 32, 40, 4, true, 32, 0, 32, LOOP_OFF, 0, 32},
    };
    for (const Case& c : cases) {
        ModSong song = mod_song_basic();
        // An empty signature writes the 15-sample layout. There, as the cases show, the loop start
        // is counted in bytes, and the sound before the loop is dropped.
        if (c.soundtracker) song.signature = "";
        const std::vector<std::int8_t> file = ramp(c.values);
        song.samples = {sample_of(file, c.start_words, c.length_words)};
        Loaded loaded(song);
        ASSERT_NE(loaded.module, nullptr) << c.what;
        expect_playable(loaded.module);
        const Instrument& instrument = loaded->instruments[0];
        ASSERT_EQ(instrument.sample_count, 1) << c.what;
        const Sample& sample = *instrument.samples[0];
        EXPECT_EQ(sample.length, c.length) << c.what;
        EXPECT_EQ(sample.loop_start, c.loop_start) << c.what;
        EXPECT_EQ(sample.loop_length, c.loop_length) << c.what;
        EXPECT_EQ(sample.loop_mode, c.loop_mode) << c.what;
        // Samples come back as 16-bit, each 8-bit file value times 256. For example, ramp's -92 at
        // index 1 becomes -23552.
        EXPECT_EQ(sample.bits, 16);
        EXPECT_EQ(sample.panning, 128u);
        EXPECT_EQ(sample.relative_note, 0);
        for (std::uint32_t k = 0; k < sample.length; ++k) {
            std::int16_t want = k < c.file_values ? static_cast<std::int16_t>(file[c.first_file_value + k] * 256) : 0;
            // ProTracker's first word of a sample without loop is silence.
            if (c.loop_mode == LOOP_OFF && k < 2) want = 0;
            ASSERT_EQ(sample.data[k], want) << c.what << " value " << k;
        }
        // The guard: the loop's first value after a loop, else silence.
        for (std::uint32_t k = 0; k < SAMPLE_GUARD_VALUES; ++k) {
            const std::int16_t want =
                k == 0 && c.loop_mode == LOOP_FORWARD ? sample.data[c.loop_start] : static_cast<std::int16_t>(0);
            EXPECT_EQ(sample.data[c.length + k], want) << c.what << " guard " << k;
        }
    }
}

// The 4-bit finetune is scaled by 16, so 7 becomes 112 and -8 becomes -128. Volume is clamped to
// 64, so 65 and 255 both load as 64.
TEST(ModLoader, VolumeAndFinetuneInEngineUnits) {
    struct Case {
        std::int8_t finetune;
        std::uint8_t volume;
        std::int8_t loaded_finetune;
        std::uint8_t loaded_volume;
    };
    const Case cases[] = {{0, 64, 0, 64}, {7, 0, 112, 0}, {-1, 33, -16, 33}, {-8, 65, -128, 64}, {1, 255, 16, 64}};
    ModSong song = mod_song_basic();
    song.samples.clear();
    for (const Case& c : cases) {
        ModSample sample = sample_of(ramp(10));
        sample.finetune = c.finetune;
        sample.volume = c.volume;
        song.samples.push_back(sample);
    }
    // An empty sample has no sample record: its slots are the stand-in.
    song.samples.push_back(sample_of({}));
    // The 2-value sample after the empty one keeps its own instrument number, so instrument
    // numbers follow the file's order and empty samples are not skipped.
    song.samples.push_back(sample_of(ramp(2)));
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    expect_playable(loaded.module);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Sample& sample = *loaded->instruments[i].samples[0];
        EXPECT_EQ(sample.finetune, cases[i].loaded_finetune) << i;
        EXPECT_EQ(sample.volume, cases[i].loaded_volume) << i;
    }
    const std::size_t empty = std::size(cases);
    EXPECT_EQ(loaded->instruments[empty].sample_count, 0);
    // Every slot of the empty instrument points at the shared dummy_sample rather than null.
    for (const Sample* slot : loaded->instruments[empty].samples) EXPECT_EQ(slot, &dummy_sample);
    EXPECT_EQ(loaded->instruments[empty + 1].sample_count, 1);
    EXPECT_EQ(loaded->instruments[empty + 1].samples[0]->length, 2u);
    for (int i = static_cast<int>(empty) + 2; i < 31; ++i) EXPECT_EQ(loaded->instruments[i].sample_count, 0) << i;
    // All note_sample_map entries are 0, so every note of an instrument plays its one sample.
    for (int i = 0; i < 31; ++i)
        for (std::uint8_t slot : loaded->instruments[i].note_sample_map) ASSERT_EQ(slot, 0);
}

// Only the first length_field orders are the song, but the highest pattern number anywhere in the
// 128-entry table sets how many patterns the file holds. Here orders 0, 2, 1 give patterns_used 3,
// and the 4 at entry 9 gives 5 pattern slots.
TEST(ModLoader, OrdersCountPatternsAsProTrackerDoes) {
    ModSong song = mod_song_basic();
    song.orders = {0, 2, 1, 0, 0, 0, 0, 0, 0, 4};
    song.length_field = 3;
    song.patterns.resize(5);
    // Marking the very last cell of pattern 4 shows the loader read that pattern's data to its
    // end.
    mod_cell(song, 4, 63, 3) = {mod_note_period(5), 2, 0, 0};
    Loaded loaded(song);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded->song_length, 3);
    EXPECT_EQ(loaded->patterns_used, 3);
    // Pattern 4 stands in the order table past the song's end: the file holds it.
    EXPECT_EQ(loaded->pattern_slots, 5);
    EXPECT_EQ(loaded->order_table[9], 4);
    EXPECT_EQ(cell_at(loaded.module, 4, 63, 3).note, 5);
    EXPECT_EQ(cell_at(loaded.module, 4, 63, 3).instrument, 2);
    EXPECT_EQ(loaded->cut.part, FilePart::none);
    // These fixed values are what the loader sets for a MOD: restart 0, speed 6, 125 BPM, global
    // volume 64, no flags.
    EXPECT_EQ(loaded->restart_position, 0);
    EXPECT_EQ(loaded->default_speed, 6);
    EXPECT_EQ(loaded->default_bpm, 125);
    EXPECT_EQ(loaded->global_volume, 64);
    EXPECT_EQ(loaded->flags, 0);

    // The song length byte is clamped into 1..128: 0 loads as 1, and 129 and 255 load as 128.
    for (const auto& [length_byte, song_length] : {std::pair{0, 1}, {1, 1}, {128, 128}, {129, 128}, {255, 128}}) {
        ModSong any = mod_song_basic();
        any.length_field = static_cast<std::uint8_t>(length_byte);
        Loaded clamped(any);
        ASSERT_NE(clamped.module, nullptr) << length_byte;
        EXPECT_EQ(clamped->song_length, song_length) << length_byte;
        expect_playable(clamped.module);
    }
}

namespace {

// 2 patterns, then samples of 100 values, none, 60 and 40: patterns at
// 1084..3132, the samples' data at 3132, 3232 and 3292, the file ends at 3332.
ModSong cut_song() {
    // Sample 2 is empty and has no data in the file, so there are only three data blocks. Sample
    // 4's 20-word loop from 0 covers all 40 of its values.
    ModSong song = mod_song_basic();
    song.orders = {0, 1};
    mod_cell(song, 1, 63, 3) = {mod_note_period(1), 1, 0, 0};
    song.samples = {sample_of(ramp(100)), sample_of({}), sample_of(ramp(60)), sample_of(ramp(40), 0, 20)};
    return song;
}
// 1084 header + 2 * 1024 pattern bytes + 100 + 60 + 40 sample bytes = 3332.
constexpr std::size_t CUT_SONG_BYTES = 3332;

}  // namespace

// Each cut must still load, with status loaded. The warning names the byte where the file ends and
// the declared bytes missing after it: 3332 - 2000 = 1332. It lists sample numbers from 1, while
// cut.index counts from 0, so sample 4 is index 3. The empty sample 2 is still listed.
TEST(ModLoader, ACutFileLoadsAndSaysWhereItEnds) {
    const Bytes whole = mod_write(cut_song());
    ASSERT_EQ(whole.size(), CUT_SONG_BYTES);
    struct Case {
        std::size_t size;
        FilePart part;
        std::int32_t index;
        const char* warning;
    };
    const Case cases[] = {
        {2000, FilePart::pattern, 0,
         "'cut.mod' is cut short at byte 2000, inside pattern 0: at least 1332 bytes are missing and play as "
         "silence: the rest of pattern 0, pattern 1, samples 1 to 4"},
        {3132, FilePart::sample, 0,
         "'cut.mod' is cut short at byte 3132, inside sample 1: at least 200 bytes are missing and play as "
         "silence: the rest of sample 1, samples 2 to 4"},
        {3200, FilePart::sample, 0,
         "'cut.mod' is cut short at byte 3200, inside sample 1: at least 132 bytes are missing and play as "
         "silence: the rest of sample 1, samples 2 to 4"},
        {3331, FilePart::sample, 3,
         "'cut.mod' is cut short at byte 3331, inside sample 4: at least 1 byte is missing and plays as "
         "silence: the rest of sample 4"},
    };
    for (const Case& c : cases) {
        const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
        SongLoad load = load_memory(bytes, "'cut.mod'", Replay::protracker);
        ASSERT_NE(load.module, nullptr) << c.size << ": " << load.message;
        EXPECT_EQ(load.status, SongLoadStatus::loaded);
        EXPECT_EQ(load.warning, c.warning);
        EXPECT_EQ(load.module->cut.part, c.part) << c.size;
        EXPECT_EQ(load.module->cut.index, c.index) << c.size;
        EXPECT_EQ(load.module->cut.format, SongFormat::mod);
        expect_playable(load.module);
        // Lengths as declared; what the file lacks is silence.
        const Sample& first = *load.module->instruments[0].samples[0];
        ASSERT_EQ(first.length, 100u);
        // The check starts at value 2 because the first two values of this non-looping sample are
        // always silence. At size 3200, values 0..67 are held and the rest read 0.
        for (std::uint32_t k = 2; k < 100; ++k) {
            const bool held = 3132 + k < c.size;
            ASSERT_EQ(first.data[k], held ? ramp(100)[k] * 256 : 0) << c.size << " value " << k;
        }
        // Sample 4 keeps its declared 40 values even when none of its bytes are in the file.
        EXPECT_EQ(load.module->instruments[3].samples[0]->length, 40u);
        module_release(load.module);
    }
}

// Every cut from the signature on: the first missing byte's part, where the
// file ends, and exactly the bytes it lacks.
TEST(ModLoader, EveryCutRecordsItsPart) {
    // Sizes run from 1084, the full header with its signature, to one byte short. Pattern 0 ends
    // at 2108, pattern 1 at 3132, and sample data follows. Index 1 never appears among the samples
    // because the empty sample 2 has no bytes for the cut to fall in. Missing bytes are exactly
    // the declared total minus the size.
    const Bytes whole = mod_write(cut_song());
    for (std::size_t size = 1084; size < whole.size(); ++size) {
        const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        Loaded loaded(bytes);
        ASSERT_NE(loaded.module, nullptr) << size;
        const FileCut& cut = loaded->cut;
        const FilePart part = size < 3132 ? FilePart::pattern : FilePart::sample;
        const std::int32_t index = size < 2108 ? 0 : size < 3132 ? 1 : size < 3232 ? 0 : size < 3292 ? 2 : 3;
        ASSERT_EQ(cut.part, part) << size;
        ASSERT_EQ(cut.index, index) << size;
        ASSERT_EQ(cut.file_bytes, static_cast<std::int64_t>(size));
        ASSERT_EQ(cut.missing_bytes, static_cast<std::int64_t>(whole.size() - size)) << size;
        ASSERT_EQ(broken_rule(loaded.module), "") << size;
    }
}

TEST(ModLoader, BytesPastTheDeclaredEndAreIgnored) {
    const Bytes whole = mod_write(cut_song());
    Bytes longer = whole;
    // 5000 extra bytes of 0x55 must neither add patterns nor change any sample. The memcmp also
    // covers the guard values.
    longer.insert(longer.end(), 5000, 0x55);
    Loaded a(whole), b(longer);
    ASSERT_NE(a.module, nullptr);
    ASSERT_NE(b.module, nullptr);
    EXPECT_EQ(b->cut.part, FilePart::none);
    EXPECT_EQ(b->pattern_slots, a->pattern_slots);
    for (int pattern = 0; pattern < a->pattern_slots; ++pattern) EXPECT_TRUE(same_cells(a.module, b.module, pattern));
    for (int i = 0; i < 31; ++i) {
        ASSERT_EQ(a->instruments[i].sample_count, b->instruments[i].sample_count) << i;
        if (a->instruments[i].sample_count == 0) continue;
        const Sample& x = *a->instruments[i].samples[0];
        const Sample& y = *b->instruments[i].samples[0];
        ASSERT_EQ(x.length, y.length) << i;
        EXPECT_EQ(std::memcmp(x.data, y.data, (x.length + SAMPLE_GUARD_VALUES) * sizeof(std::int16_t)), 0) << i;
    }
}

// Random bytes behind a signature load as something the replay can play
// safely, whatever their sample headers and orders say.
TEST(ModLoader, GarbageBehindASignatureLoadsSafely) {
    // A linear congruential generator with a fixed seed gives the same bytes on every run. Each
    // byte is bits 16..23 of the state.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    };
    // The signatures cover the 4-track layout, FLT8's halves, and the largest and smallest
    // FastTracker counts. Size 1084 leaves nothing after the header, so every pattern and sample
    // is cut.
    for (const char* signature : {"M.K.", "FLT8", "32CH", "1CHN"}) {
        for (std::size_t size : {1084u, 1500u, 5000u, 70000u}) {
            for (int orders_high = 0; orders_high < 2; ++orders_high) {
                Bytes bytes(size);
                for (std::uint8_t& byte : bytes) byte = next();
                std::memcpy(bytes.data() + 1080, signature, 4);
                // All 128 orders at 255 give the highest pattern number possible. The loader must
                // then size its slots from it: 256 slots, or 128 for FLT8, where 255 counts halves
                // (255 / 2 + 1).
                if (orders_high) std::memset(bytes.data() + 952, 255, 128);
                Loaded loaded(bytes);
                ASSERT_NE(loaded.module, nullptr) << signature << " " << size;
                EXPECT_EQ(broken_rule(loaded.module), "") << signature << " " << size;
                EXPECT_EQ(pattern_cells_differ(bytes, loaded.module), "") << signature << " " << size;
                if (orders_high) {
                    EXPECT_EQ(loaded->pattern_slots, std::string(signature) == "FLT8" ? 128 : 256);
                }
            }
        }
    }
}

// A file with no signature loads as a 15-sample song only when every check passes. Each pair of
// cases sits on either side of one limit: volume 64 and 65, 5 and 6 title bytes of value 1, tempo
// 220 and 221, highest pattern 63 and 64, a sample of 32768 and 32769 words.
TEST(ModLoader, FifteenSampleFilesAreToldApartByTheirChecks) {
    using SongChange = void (*)(ModSong&);
    using ByteChange = void (*)(Bytes&);
    struct Case {
        const char* what;
        bool loads;
        SongChange song_change;
        ByteChange byte_change;
    };
    // Offsets in a 15-sample file: sample 1's header at 20 (length 42, finetune 44,
    // volume 45), the song length at 470, the tempo at 471, the orders at 472.
    const Case cases[] = {
        {"as written", true, nullptr, nullptr},
        {"volume 64, 5 stray bytes in the title, tempo 220", true, nullptr,
         [](Bytes& b) {
             b[45] = 64;
             std::memset(b.data(), 1, 5);
             b[471] = 220;
         }},
        {"128 orders, the highest pattern 63", true,
         [](ModSong& s) {
             s.orders.assign(128, 0);
             s.orders[127] = 63;
             s.patterns.resize(64);
         },
         nullptr},
        {"a sample of 32768 words", true, nullptr, [](Bytes& b) { b[42] = 0x80, b[43] = 0; }},
        {"a finetune", false, nullptr, [](Bytes& b) { b[44] = 1; }},
        {"volume 65", false, nullptr, [](Bytes& b) { b[45] = 65; }},
        {"a sample of 32769 words", false, nullptr, [](Bytes& b) { b[42] = 0x80, b[43] = 1; }},
        {"no orders", false, nullptr, [](Bytes& b) { b[470] = 0; }},
        {"129 orders", false, nullptr, [](Bytes& b) { b[470] = 129; }},
        {"tempo 221", false, nullptr, [](Bytes& b) { b[471] = 221; }},
        {"pattern 64 in the orders", false,
         [](ModSong& s) {
             s.orders = {0, 64};
             s.patterns.resize(65);
         },
         nullptr},
        {"no sample with sound", false, nullptr, [](Bytes& b) { b[42] = 0, b[43] = 0; }},
        {"only silent samples", false, nullptr, [](Bytes& b) { b[45] = 0; }},
        {"6 control bytes in the title", false, nullptr, [](Bytes& b) { std::memset(b.data(), 1, 6); }},
        {"shorter than its patterns", false, nullptr, [](Bytes& b) { b.resize(600 + 1024 - 1); }},
        {"text", false, nullptr, [](Bytes& b) { b.assign(3000, 'a'); }},
    };
    for (const Case& c : cases) {
        ModSong song = mod_song_basic();
        song.signature = "";
        // The song change applies before writing, and the byte change to the written file.
        if (c.song_change) c.song_change(song);
        Bytes bytes = mod_write(song);
        if (c.byte_change) c.byte_change(bytes);
        // song_default_replay must agree with the loader: protracker exactly when the file loads
        // as a MOD.
        const Replay chosen = song_default_replay(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        SongLoad load = load_memory(bytes, "'old.mod'", Replay::protracker);
        if (c.loads) {
            EXPECT_NE(load.module, nullptr) << c.what << ": " << load.message;
            EXPECT_EQ(chosen, Replay::protracker) << c.what;
            if (load.module) {
                EXPECT_STREQ(load.module->tracker_name, "Soundtracker");
                expect_playable(load.module);
            }
        } else {
            EXPECT_EQ(load.module, nullptr) << c.what;
            EXPECT_EQ(chosen, Replay::tracker) << c.what;
            // A refused 15-sample candidate reports not_xm with the general "not a song" message,
            // not a MOD-specific one.
            EXPECT_EQ(load.status, SongLoadStatus::not_xm) << c.what;
            EXPECT_EQ(load.message, "'old.mod' is not a song (neither XM nor MOD)") << c.what;
        }
        module_release(load.module);
    }
}

// A replay given the other format must refuse it with wrong_replay and a message naming both the
// format and the replay.
TEST(ModLoader, EachReplayRefusesTheOtherFormatByName) {
    const Bytes mod = mod_write(mod_song_basic());
    ModSong old = mod_song_basic();
    old.signature = "";
    const Bytes soundtracker = mod_write(old);
    const Bytes xm = xm_write(xm_song_basic());
    struct Case {
        const Bytes* bytes;
        const char* name;
        Replay replay;
        const char* message;
    };
    const Case cases[] = {
        {&mod, "'x.mod'", Replay::tracker, "'x.mod' is a MOD song: the tracker replay plays XM songs only"},
        {&mod, "'x.mod'", Replay::compact, "'x.mod' is a MOD song: the compact replay plays XM songs only"},
        {&soundtracker, "'st.mod'", Replay::tracker, "'st.mod' is a MOD song: the tracker replay plays XM songs only"},
        {&xm, "'x.xm'", Replay::protracker, "'x.xm' is an XM song: the protracker replay plays MOD songs only"},
    };
    for (const Case& c : cases) {
        SongLoad load = load_memory(*c.bytes, c.name, c.replay);
        EXPECT_EQ(load.module, nullptr) << c.message;
        EXPECT_EQ(load.status, SongLoadStatus::wrong_replay) << c.message;
        EXPECT_EQ(load.message, c.message);
        module_release(load.module);
    }
    EXPECT_EQ(song_default_replay(mod.data(), static_cast<std::int32_t>(mod.size())), Replay::protracker);
    EXPECT_EQ(song_default_replay(soundtracker.data(), static_cast<std::int32_t>(soundtracker.size())),
              Replay::protracker);
    EXPECT_EQ(song_default_replay(xm.data(), static_cast<std::int32_t>(xm.size())), Replay::tracker);
    // A null, empty buffer falls back to the tracker replay.
    EXPECT_EQ(song_default_replay(nullptr, 0), Replay::tracker);
    // An XM file with M.K. where a MOD's signature would be is still an XM file.
    Bytes xm_marked = xm;
    // The resize makes offset 1080 exist, so M.K. can be written there. The XM check must still
    // decide the format.
    xm_marked.resize(2000);
    std::memcpy(xm_marked.data() + 1080, "M.K.", 4);
    EXPECT_EQ(song_default_replay(xm_marked.data(), static_cast<std::int32_t>(xm_marked.size())), Replay::tracker);
    EXPECT_EQ(Loaded(xm_marked).module, nullptr);
}

// A stream that cannot seek to its end: the loader learns nothing of the
// size up front, and still loads the same song.
TEST(ModLoader, AStreamOfUnknownSizeLoadsTheSameSong) {
    ModSong old = mod_song_basic();
    old.signature = "";
    const Bytes soundtracker = mod_write(old);
    // 600 + 1023 is one byte short of the single pattern of a 15-sample file, as in the "shorter
    // than its patterns" case above.
    const Bytes short_soundtracker(soundtracker.begin(), soundtracker.begin() + 600 + 1023);
    const Bytes whole = mod_write(cut_song());
    const Bytes cut(whole.begin(), whole.begin() + 3200);
    for (const Bytes* bytes : {&soundtracker, &cut}) {
        Loaded known(*bytes);
        // End seeking is turned off only around the second load and then set back to true, so the
        // next loads and later tests see the default stream.
        memory_stream_set_end_seek(false);
        Loaded unknown(*bytes);
        memory_stream_set_end_seek(true);
        ASSERT_NE(known.module, nullptr);
        ASSERT_NE(unknown.module, nullptr);
        EXPECT_EQ(unknown->cut.part, known->cut.part);
        EXPECT_EQ(unknown->cut.file_bytes, known->cut.file_bytes);
        EXPECT_TRUE(same_cells(known.module, unknown.module, 0));
        EXPECT_EQ(unknown->instruments[0].samples[0]->length, known->instruments[0].samples[0]->length);
    }
    memory_stream_set_end_seek(false);
    Loaded refused(short_soundtracker);
    memory_stream_set_end_seek(true);
    EXPECT_EQ(refused.module, nullptr);
}

// Every corpus file is expected to be a whole 4-track M.K. file. Byte 950 is its song length.
TEST(ModLoader, TheCorpusModsLoadWithSaneRecords) {
    for (const std::string& path : corpus_mods()) {
        const Bytes bytes = read_file_bytes(path);
        Loaded loaded(bytes);
        ASSERT_NE(loaded.module, nullptr) << path;
        EXPECT_EQ(broken_rule(loaded.module), "") << path;
        EXPECT_EQ(pattern_cells_differ(bytes, loaded.module), "") << path;
        EXPECT_EQ(loaded->cut.part, FilePart::none) << path;
        EXPECT_STREQ(loaded->signature, "M.K.") << path;
        EXPECT_EQ(loaded->channel_count, 4);
        EXPECT_EQ(loaded->song_length, bytes[950]) << path;
        // The samples take the rest of the file: header, patterns and sample
        // data add up to its size.
        std::int64_t sample_bytes = 0;
        // Each sample header is 30 bytes from offset 20. Its length is the big-endian word at 42 +
        // 30 * i, doubled to bytes. Adding up to the file size checks pattern_slots against the
        // file's real pattern count.
        for (int i = 0; i < 31; ++i) sample_bytes += (bytes[42 + 30 * i] * 256 + bytes[43 + 30 * i]) * 2;
        EXPECT_EQ(1084 + std::int64_t{loaded->pattern_slots} * 1024 + sample_bytes,
                  static_cast<std::int64_t>(bytes.size()))
            << path;
        int notes = 0;
        for (int p = 0; p < loaded->pattern_slots; ++p)
            for (int c = 0; c < 64 * 4; ++c) notes += loaded->patterns[p].cells[c].note != 0;
        // Over 100 notes shows the patterns were read with content, not left zeroed.
        EXPECT_GT(notes, 100) << path;
        EXPECT_EQ(song_default_replay(bytes.data(), static_cast<std::int32_t>(bytes.size())), Replay::protracker);
        // The tracker replay must refuse these MODs.
        EXPECT_EQ(memory_stream_load(bytes, nullptr, Replay::tracker), nullptr) << path;
    }
}

// Memory refused at any allocation of a load: no song, and the reason is memory.
TEST(ModLoader, MemoryRefusedAnywhereIsNotABadFile) {
    const Bytes bytes = mod_write(cut_song());
    // heap_fail_after lets that many allocations succeed and refuses the rest, and -1 lifts the
    // limit. Each step allows one more allocation until the load succeeds. Every failing step must
    // report out_of_memory rather than a bad file. The final bound counts 1 module, 1 pattern
    // table, 2 cell blocks, 1 instrument table and a record and data for each of the 3 samples
    // with sound: 11.
    int allowed = 0;
    for (;; ++allowed) {
        heap_fail_after(allowed);
        SongLoad load = load_memory(bytes, "'x.mod'", Replay::protracker);
        heap_fail_after(-1);
        if (load.module) {
            module_release(load.module);
            break;
        }
        EXPECT_EQ(load.status, SongLoadStatus::out_of_memory) << allowed;
        EXPECT_EQ(load.message, "out of memory loading 'x.mod'") << allowed;
    }
    // The module, its patterns and their cells, its instruments, and each
    // sample's record and data all ask.
    EXPECT_GE(allowed, 1 + 1 + 2 + 1 + 3 * 2);
}
