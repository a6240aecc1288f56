// The XM loader on files it did not write: cut, lying, out of range, or
// loaded while the heap refuses. Every outcome must be a clean null or a
// module that the replay can walk without leaving its records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "module/module.h"
#include "platform/host.h"
#include "tests/support/corpus.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "xm_writer/xm_writer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QUILL_LEAK_CHECK 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t ORDER_TABLE_END = 80 + 256;

// Three tracks, orders naming a pattern the file lacks, a pattern with
// packed size 0, an instrument without samples, 8- and 16-bit samples with
// both loop kinds, and a volume envelope.
XmSong varied_song() {
    XmSong song = xm_song_basic(3);
    song.orders = {0, 1, 3, 1};
    song.patterns = {xm_pattern(16), xm_pattern(8)};
    xm_cell(song, 0, 0, 0) = {49, 1, 0x40, 0x0C, 0x20};
    xm_cell(song, 0, 3, 2) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};
    xm_cell(song, 0, 15, 1) = {61, 3, 0, 0x0F, 0x03};
    song.patterns[1].packed_size_field = 0;
    song.patterns[1].omit_data = true;
    XmInstrument& first = song.instruments[0];
    first.samples = {xm_sample_8bit({0, 20, 40, 20, 0, -20, -40, -20}, XM_LOOP_FORWARD, 2, 4),
                     xm_sample_16bit({100, 2000, -3000, 400, 5, 6}, XM_LOOP_PINGPONG, 1, 4)};
    first.volume_envelope.points[0] = {0, 64};
    first.volume_envelope.points[1] = {10, 32};
    first.volume_envelope.points[2] = {20, 0};
    first.volume_envelope.point_count = 3;
    first.volume_envelope.sustain = 1;
    first.volume_envelope.loop_start = 0;
    first.volume_envelope.loop_end = 1;
    first.volume_envelope.type = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
    first.fadeout = 300;
    song.instruments.push_back(xm_instrument({}));
    song.instruments.push_back(xm_instrument({xm_sample_16bit({1, -1, 1, -1, 1000, -1000, 7})}));
    return song;
}

// Loads, checks the outcome and frees. Returns whether a module came back.
bool load_checked(const Bytes& bytes, const char* what) {
    Module* module = memory_stream_load(bytes);
    EXPECT_EQ(memory_stream_open_count(), 0) << what;
    if (!module) return false;
    {
        SCOPED_TRACE(what);
        expect_playable(module);
    }
    module_release(module);
    return true;
}

TEST(LoaderHardening, VariedSongLoadsAsWritten) {
    Bytes bytes = xm_write(varied_song());
    Module* module = memory_stream_load(bytes);
    ASSERT_NE(module, nullptr);
    expect_playable(module);
    EXPECT_EQ(module->pattern_slots, 4);
    EXPECT_EQ(memory_stream_position(), static_cast<std::int32_t>(bytes.size()));
    module_release(module);
}

// Without the stream's size, sample lengths cannot be held to the bytes
// present; a well-formed file still loads the same.
TEST(LoaderHardening, StreamWithoutAKnownEnd) {
    Bytes bytes = xm_write(varied_song());
    memory_stream_set_end_seek(false);
    Module* module = memory_stream_load(bytes);
    memory_stream_set_end_seek(true);
    ASSERT_NE(module, nullptr);
    expect_playable(module);
    EXPECT_EQ(memory_stream_position(), static_cast<std::int32_t>(bytes.size()));
    const Sample* last = module->instruments[2].samples[0];
    ASSERT_EQ(last->length, 7u);
    EXPECT_EQ(last->data[6], 7);
    module_release(module);
}

TEST(LoaderHardening, CutAtEveryLength) {
    Bytes whole = xm_write(varied_song());
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        std::string what = "cut at " + std::to_string(cut);
        bool loaded = load_checked(bytes, what.c_str());
        // Cut inside the header or the order table: no song.
        if (cut < ORDER_TABLE_END) {
            EXPECT_FALSE(loaded) << what;
        }
    }
}

// Pattern bytes past the end of a cut file read as 0: wherever the file is
// cut, its patterns' cells come out as those of the same bytes followed by
// zeros.
TEST(LoaderHardening, PatternBytesPastACutReadAsZeros) {
    const Bytes whole = xm_write(varied_song());
    int compared = 0;
    for (std::size_t cut = ORDER_TABLE_END; cut < whole.size(); ++cut) {
        const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes padded = bytes;
        padded.resize(whole.size() + 512, 0);
        Module* cut_module = memory_stream_load(bytes);
        Module* padded_module = memory_stream_load(padded);
        if (cut_module && padded_module) {
            ++compared;
            for (int p = 0; p < 2; ++p) {
                const Pattern& got = cut_module->patterns[p];
                const Pattern& want = padded_module->patterns[p];
                ASSERT_EQ(got.rows, want.rows) << "cut at " << cut << ", pattern " << p;
                for (int c = 0; c < got.rows * cut_module->channel_count; ++c) {
                    const Cell& a = got.cells[c];
                    const Cell& b = want.cells[c];
                    ASSERT_TRUE(a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
                                a.effect == b.effect && a.param == b.param)
                        << "cut at " << cut << ", pattern " << p << ", cell " << c;
                }
            }
        }
        if (cut_module) module_release(cut_module);
        if (padded_module) module_release(padded_module);
    }
    EXPECT_GT(compared, 100);
}

enum class Outcome { fails, loads, either };

struct HeaderCase {
    const char* name;
    std::function<void(XmSong&)> change;
    Outcome outcome;
    std::function<void(const Module*)> check;
};

TEST(LoaderHardening, HeaderValuesOutOfRange) {
    auto no_check = [](const Module*) {};
    const HeaderCase cases[] = {
        {"song length 0", [](XmSong& s) { s.song_length_field = 0; }, Outcome::fails, no_check},
        {"song length 300 plays the whole table",
         [](XmSong& s) {
             s.orders.resize(256, 0);
             s.orders[255] = 5;
             s.song_length_field = 300;
         }, Outcome::loads,
         [](const Module* m) {
             EXPECT_EQ(m->song_length, 256);
             EXPECT_EQ(m->patterns_used, 6);
             EXPECT_EQ(m->pattern_slots, 6);
         }},
        {"song length 0x8000", [](XmSong& s) { s.song_length_field = 0x8000; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->song_length, 256); }},
        {"no channels", [](XmSong& s) { s.channel_count = 0; }, Outcome::fails, no_check},
        {"33 channels", [](XmSong& s) { s.channel_count = 33; }, Outcome::fails, no_check},
        {"0x8000 channels", [](XmSong& s) { s.channel_count = 0x8000; }, Outcome::fails, no_check},
        {"32 channels", [](XmSong& s) { s.channel_count = 32; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->channel_count, 32); }},
        {"257 patterns", [](XmSong& s) { s.pattern_count_field = 257; }, Outcome::fails, no_check},
        {"0x8000 patterns", [](XmSong& s) { s.pattern_count_field = 0x8000; }, Outcome::fails, no_check},
        {"pattern count above the stored ones", [](XmSong& s) { s.pattern_count_field = 200; }, Outcome::either,
         [](const Module* m) { EXPECT_EQ(m->pattern_slots, 200); }},
        {"no patterns stored", [](XmSong& s) { s.pattern_count_field = 0; }, Outcome::either,
         [](const Module* m) {
             EXPECT_EQ(m->pattern_slots, 4);
             EXPECT_EQ(m->patterns[0].rows, 64);
         }},
        {"129 instruments", [](XmSong& s) { s.instrument_count_field = 129; }, Outcome::fails, no_check},
        {"0x8000 instruments", [](XmSong& s) { s.instrument_count_field = 0x8000; }, Outcome::fails, no_check},
        {"128 instruments, 3 stored", [](XmSong& s) { s.instrument_count_field = 128; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->instrument_count, 128); }},
        {"no instruments", [](XmSong& s) { s.instrument_count_field = 0; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->instrument_count, 0); }},
        {"restart 300", [](XmSong& s) { s.restart_position = 300; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->restart_position, 0); }},
        {"restart past the song naming no pattern",
         [](XmSong& s) {
             s.orders = {0, 1, 3, 1, 0, 0, 0, 0, 0, 77};
             s.song_length_field = 4;
             s.restart_position = 9;
         }, Outcome::loads, [](const Module* m) { EXPECT_EQ(m->restart_position, 0); }},
        {"restart past the song naming a pattern",
         [](XmSong& s) {
             s.orders = {0, 1, 3, 1, 0, 0, 0, 0, 0, 2};
             s.song_length_field = 4;
             s.restart_position = 9;
         }, Outcome::loads, [](const Module* m) { EXPECT_EQ(m->restart_position, 9); }},
        {"header size 0xFFFFFFFF", [](XmSong& s) { s.header_size_field = 0xFFFFFFFFu; }, Outcome::loads, no_check},
        {"header size 0", [](XmSong& s) { s.header_size = 0; }, Outcome::either, no_check},
        {"header size 100", [](XmSong& s) { s.header_size_field = 100; }, Outcome::either, no_check},
        {"pattern of 257 rows", [](XmSong& s) { s.patterns[0].rows = 257; }, Outcome::fails, no_check},
        {"pattern of 256 rows", [](XmSong& s) { s.patterns[0].rows = 256; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->patterns[0].rows, 256); }},
        {"pattern of 0 rows", [](XmSong& s) { s.patterns[0].rows = 0; }, Outcome::loads,
         [](const Module* m) { EXPECT_EQ(m->patterns[0].rows, 0); }},
        {"packed size larger than the data", [](XmSong& s) { s.patterns[0].packed_size_field = 60000; }, Outcome::loads,
         no_check},
        {"pattern data shorter than its cells", [](XmSong& s) { s.patterns[0].raw_data = Bytes{0x81, 5}; }, Outcome::either,
         no_check},
    };
    for (const HeaderCase& c : cases) {
        XmSong song = varied_song();
        c.change(song);
        Module* module = memory_stream_load(xm_write(song));
        if (c.outcome != Outcome::either) {
            EXPECT_EQ(module != nullptr, c.outcome == Outcome::loads) << c.name;
        }
        EXPECT_EQ(memory_stream_open_count(), 0) << c.name;
        if (!module) continue;
        SCOPED_TRACE(c.name);
        expect_playable(module);
        c.check(module);
        module_release(module);
    }
}

struct SampleCase {
    const char* name;
    std::function<void(XmSample&)> change;
    std::uint32_t length, loop_start, loop_length;
    std::uint8_t loop_mode;
    std::int32_t guard_source;  // index whose value the guard holds; -1: the guard is 0
};

// The last sample of the file: 8-bit values 1..10 (stored times 256).
TEST(LoaderHardening, LyingSampleHeaders) {
    const SampleCase cases[] = {
        {"loop far past the end", [](XmSample& s) { s.loop_start = 4, s.loop_length = 100; }, 10, 4, 6,
         LOOP_FORWARD, 4},
        {"loop 7 past the end stays", [](XmSample& s) { s.loop_start = 4, s.loop_length = 13; }, 10, 4, 13,
         LOOP_FORWARD, 4},
        {"ping-pong 7 past the end stays",
         [](XmSample& s) { s.loop_start = 4, s.loop_length = 13, s.loop = XM_LOOP_PINGPONG; }, 10, 4, 13,
         LOOP_PINGPONG, 16},
        {"loop starting past the end", [](XmSample& s) { s.loop_start = 20, s.loop_length = 5; }, 10, 0, 10,
         LOOP_OFF, -1},
        {"loop end beyond 32 bits",
         [](XmSample& s) { s.loop_start_bytes = 0xFFFFFFF0u, s.loop_length_bytes = 0x20; }, 10, 0, 10, LOOP_OFF,
         -1},
        // 10 bytes in the file and the 4 MiB budget of missing ones.
        {"length beyond the file", [](XmSample& s) { s.length_bytes = 0xFFFFFFFFu; }, 10 + (4u << 20), 2, 4,
         LOOP_FORWARD, 2},
        {"length 0 with a loop",
         [](XmSample& s) {
             s.length_bytes = 0;
             s.loop_length = 5;
         },
         0, 0, 0, LOOP_OFF, -1},
    };
    for (const SampleCase& c : cases) {
        XmSong song = xm_song_basic(2);
        std::vector<std::int16_t> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        XmSample sample = xm_sample_8bit(values, XM_LOOP_FORWARD, 2, 4);
        sample.raw_data = Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // deltas of 1..10
        c.change(sample);
        song.instruments[0].samples = {sample};
        Module* module = memory_stream_load(xm_write(song));
        ASSERT_NE(module, nullptr) << c.name;
        SCOPED_TRACE(c.name);
        expect_playable(module);
        const Sample* s = module->instruments[0].samples[0];
        EXPECT_EQ(s->length, c.length);
        EXPECT_EQ(s->loop_start, c.loop_start);
        EXPECT_EQ(s->loop_length, c.loop_length);
        EXPECT_EQ(s->loop_mode, c.loop_mode);
        if (s->length > 0) {
            std::uint32_t guard = s->loop_start + s->loop_length;
            std::int32_t expected = c.guard_source < 0 || c.guard_source >= 10 ? 0 : (c.guard_source + 1) * 256;
            EXPECT_EQ(s->data[guard], expected);
        }
        module_release(module);
    }
}

// A file cut off inside its sample data keeps the declared length: the
// missing deltas read as 0, so the last value present holds to the end.
TEST(LoaderHardening, CutOffSampleKeepsItsLength) {
    XmSong song = xm_song_basic(2);
    XmSample sample = xm_sample_8bit({});
    sample.length_bytes = 100;
    sample.raw_data = Bytes{3, 4};  // values 3 and 7, then the file ends
    song.instruments[0].samples = {sample};
    Module* module = memory_stream_load(xm_write(song));
    ASSERT_NE(module, nullptr);
    expect_playable(module);
    const Sample& loaded = *module->instruments[0].samples[0];
    ASSERT_EQ(loaded.length, 100u);
    EXPECT_EQ(loaded.data[0], 3 * 256);
    EXPECT_EQ(loaded.data[1], 7 * 256);
    EXPECT_EQ(loaded.data[99], 7 * 256);
    EXPECT_EQ(loaded.data[100], 0);  // no loop: the value after the sound is 0
    module_release(module);
}

// Lengths far beyond the end of the file get no more than the bytes left plus
// a 4 MiB budget of missing bytes, shared by all samples of the file.
TEST(LoaderHardening, HugeLengthsStayWithinTheMissingBytesBudget) {
    XmSong song = xm_song_basic(2);
    XmSample first = xm_sample_16bit({});
    first.length_bytes = 0x7FFFFFFFu;
    first.raw_data = Bytes{1, 0, 1, 0};
    XmSample second = xm_sample_8bit({});
    second.length_bytes = 0x7FFFFFFFu;
    second.raw_data = Bytes{5, 5, 5};
    song.instruments[0].samples = {first, second};
    Module* module = memory_stream_load(xm_write(song));
    ASSERT_NE(module, nullptr);
    const Instrument& instrument = module->instruments[0];
    // 7 bytes are left after the headers, 4 MiB more are allowed.
    EXPECT_EQ(instrument.samples[0]->length, (7u + (4u << 20)) / 2);
    EXPECT_EQ(instrument.samples[0]->data[0], 1);
    EXPECT_EQ(instrument.samples[0]->data[1], 2);
    EXPECT_EQ(instrument.samples[1]->length, 0u);  // the budget is spent
    expect_playable(module);
    module_release(module);
}

TEST(LoaderHardening, LyingInstrumentHeaders) {
    const std::pair<const char*, std::function<void(XmSong&)>> cases[] = {
        {"header size 0", [](XmSong& s) { s.instruments[0].header_size = 0; }},
        {"header size 4", [](XmSong& s) { s.instruments[0].header_size = 4; }},
        {"header size 300, block of 263", [](XmSong& s) { s.instruments[0].header_size_field = 300; }},
        {"header size 0xFFFFFFF0", [](XmSong& s) { s.instruments[0].header_size_field = 0xFFFFFFF0u; }},
        {"sample count above the headers", [](XmSong& s) { s.instruments[2].sample_count_field = 9; }},
        {"sample count 0xFFFF", [](XmSong& s) { s.instruments[2].sample_count_field = 0xFFFF; }},
        {"sample header size 0", [](XmSong& s) { s.instruments[0].sample_header_size = 0; }},
    };
    for (const auto& [name, change] : cases) {
        XmSong song = varied_song();
        change(song);
        load_checked(xm_write(song), name);
    }
}

struct EnvelopeCase {
    const char* name;
    std::uint8_t point_count, sustain, loop_start, loop_end;
    std::uint8_t expected_count, expected_type;
};

TEST(LoaderHardening, EnvelopeCountsAndIndices) {
    const std::uint8_t all = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
    const EnvelopeCase cases[] = {
        {"in range", 6, 2, 1, 5, 6, all},
        {"13 points", 13, 2, 1, 5, 12, all},
        {"255 points", 255, 11, 0, 11, 12, all},
        {"sustain past the points", 6, 6, 1, 5, 6, ENV_ON | ENV_LOOP},
        {"loop end past the points", 6, 2, 1, 6, 6, ENV_ON | ENV_SUSTAIN},
        {"loop start past the points", 6, 2, 200, 3, 6, ENV_ON | ENV_SUSTAIN},
        {"255 points, loop start 12", 255, 1, 12, 3, 12, ENV_ON | ENV_SUSTAIN},
    };
    for (const EnvelopeCase& c : cases) {
        XmSong song = xm_song_basic();
        for (XmEnvelope* envelope :
             {&song.instruments[0].volume_envelope, &song.instruments[0].panning_envelope}) {
            for (int p = 0; p < 12; ++p) envelope->points[p] = {static_cast<std::uint16_t>(p * 4), 32};
            envelope->point_count = c.point_count;
            envelope->sustain = c.sustain;
            envelope->loop_start = c.loop_start;
            envelope->loop_end = c.loop_end;
            envelope->type = all;
        }
        Module* module = memory_stream_load(xm_write(song));
        ASSERT_NE(module, nullptr) << c.name;
        SCOPED_TRACE(c.name);
        expect_playable(module);
        const Instrument& instrument = module->instruments[0];
        EXPECT_EQ(instrument.volume_point_count, c.expected_count);
        EXPECT_EQ(instrument.volume_type, c.expected_type);
        EXPECT_EQ(instrument.panning_point_count, c.expected_count);
        EXPECT_EQ(instrument.panning_type, c.expected_type);
        EXPECT_EQ(instrument.volume_sustain, c.sustain);  // indices stay as stored
        EXPECT_EQ(instrument.volume_loop_start, c.loop_start);
        module_release(module);
    }
}

// Every allocation of the load fails in turn: each such load returns null,
// closes its stream and releases what it had built.
TEST(LoaderHardening, EveryAllocationFailureGivesACleanNull) {
    Bytes bytes = xm_write(varied_song());
    int failing_loads = 0;
    Module* module = nullptr;
    for (int allowed = 0; allowed < 200 && !module; ++allowed) {
        heap_fail_after(allowed);
        module = memory_stream_load(bytes);
        heap_fail_after(-1);
        EXPECT_EQ(memory_stream_open_count(), 0) << allowed;
        if (!module) ++failing_loads;
    }
    ASSERT_NE(module, nullptr);
    expect_playable(module);
    module_release(module);
    // Module, stream handle, pattern array, 4 cell arrays, instrument array,
    // 3 samples with their header and data buffer: the load cannot get by on fewer.
    EXPECT_GE(failing_loads, 1 + 1 + 1 + 4 + 1 + 3 * 2);
#ifdef QUILL_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Random bytes changed in a well-formed file; a fixed seed keeps it repeatable.
TEST(LoaderHardening, RandomlyDamagedFiles) {
    const Bytes whole = xm_write(varied_song());
    std::uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = whole;
        int changes = 1 + static_cast<int>(next() % 4);
        for (int c = 0; c < changes; ++c) {
            // Most changes land after the order table, where the loader does the most.
            std::size_t span = bytes.size() - 60;
            std::size_t at = 60 + next() % span;
            bytes[at] = static_cast<std::uint8_t>(next());
        }
        if (next() % 8 == 0) bytes.resize(ORDER_TABLE_END + next() % (bytes.size() - ORDER_TABLE_END));
        std::string what = "round " + std::to_string(round);
        if (load_checked(bytes, what.c_str())) ++loaded;
        if (HasFailure()) break;
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

// The parts of a whole XM file, walked from its own header fields: where each
// starts and what a cut inside it should be called.
struct FileSpan {
    std::size_t start, end;
    FilePart part;
    std::int32_t index, sample;
};

std::vector<FileSpan> file_spans(const Bytes& file) {
    const auto u16 = [&file](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<FileSpan> spans;
    std::size_t at = 60 + u32(60);
    spans.push_back({0, at, FilePart::header, 0, 0});
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(u16(70)); ++i) {
        const std::size_t end = at + u32(at) + u16(at + 7);
        spans.push_back({at, end, FilePart::pattern, i, 0});
        at = end;
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(u16(72)); ++i) {
        const std::uint32_t samples = u16(at + 27);
        std::size_t data = at + u32(at) + (samples > 0 ? 40 * samples : 0);
        spans.push_back({at, data, FilePart::instrument, i, 0});
        for (std::uint32_t j = 0; j < samples; ++j) {
            const std::size_t length = u32(at + u32(at) + 40 * j);
            if (length > 0) spans.push_back({data, data + length, FilePart::sample, i, static_cast<std::int32_t>(j)});
            data += length;
        }
        at = data;
    }
    return spans;
}

// Loads a cut of `whole` and checks its record of the cut: the part the
// first missing byte belongs to, where the file ends, and a count of missing
// bytes that is at least 1 and no more than the cut took.
void expect_cut_recorded(const Bytes& whole, std::size_t cut, const std::vector<FileSpan>& spans,
                         const std::string& what) {
    const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    Module* module = memory_stream_load(bytes);
    if (!module) return;  // refused (a header cut short): nothing to report
    const FileCut& recorded = module->cut;
    const FileSpan* span = nullptr;
    for (const FileSpan& s : spans)
        if (s.start <= cut && cut < s.end) span = &s;
    ASSERT_NE(span, nullptr) << what;
    EXPECT_EQ(recorded.part, span->part) << what;
    EXPECT_EQ(recorded.index, span->index) << what;
    if (span->part == FilePart::sample) {
        EXPECT_EQ(recorded.sample, span->sample) << what;
    }
    EXPECT_EQ(recorded.file_bytes, static_cast<std::int64_t>(cut)) << what;
    EXPECT_GE(recorded.missing_bytes, 1) << what;
    EXPECT_LE(recorded.missing_bytes, static_cast<std::int64_t>(whole.size() - cut)) << what;
    module_release(module);
}

}  // namespace

// A cut-off file still loads (its missing bytes read as zeros) and says where
// it ends: which pattern, instrument or sample, and how much is missing.
TEST(LoaderHardening, ACutFileRecordsWhereItEndsAndWhatItLacks) {
    const Bytes whole = xm_write(varied_song());
    Module* module = memory_stream_load(whole);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->cut.part, FilePart::none) << "a whole file is not cut";
    module_release(module);
    const std::vector<FileSpan> spans = file_spans(whole);
    for (std::size_t cut = ORDER_TABLE_END; cut < whole.size(); ++cut) {
        expect_cut_recorded(whole, cut, spans, "cut at " + std::to_string(cut));
        if (HasFatalFailure()) return;
    }
}

TEST(LoaderHardening, RealSongsCutAnywhereSayWhereTheyEnd) {
    for (const std::string& path : corpus_songs()) {
        const Bytes whole = read_file_bytes(path);
        Module* module = memory_stream_load(whole);
        ASSERT_NE(module, nullptr) << path;
        EXPECT_EQ(module->cut.part, FilePart::none) << path << " is whole";
        module_release(module);
        const std::vector<FileSpan> spans = file_spans(whole);
        // Every part's first and last bytes, and a walk through the rest.
        std::set<std::size_t> cuts;
        for (const FileSpan& span : spans) cuts.insert({span.start, span.end - 1});
        for (std::size_t cut = ORDER_TABLE_END; cut < whole.size(); cut += 1999) cuts.insert(cut);
        for (std::size_t cut : cuts) {
            if (cut < ORDER_TABLE_END || cut >= whole.size()) continue;
            expect_cut_recorded(whole, cut, spans, path + " cut at " + std::to_string(cut));
            if (HasFatalFailure()) return;
        }
    }
}
