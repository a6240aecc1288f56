// Row processing and the later ticks of a row, played through the tick
// driver on small songs from the XM writer. Expected values are worked out by
// hand from the period, volume and envelope rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "mixer/mixer.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_writer.h"

namespace {

// File note numbers (1-based) and the linear periods of their 0-based notes.
constexpr std::uint8_t A3 = 46;  // 7680 - 64 * 45 = 4800
constexpr std::uint8_t C4 = 49;  // 7680 - 64 * 48 = 4608
constexpr std::uint8_t D4 = 51;  // 4480
constexpr std::uint8_t E4 = 53;  // 4352
constexpr std::uint8_t C5 = 61;  // 3840

constexpr std::int32_t linear_period(std::uint8_t file_note) { return 7680 - 64 * (file_note - 1); }

constexpr std::uint8_t KEY_OFF_EFFECT = 0x14;

// Instrument 1: sample volume 40, panning 200, fade-out 2000 per tick.
// Instrument 2: sample volume 20, panning 50.
XmSong two_instrument_song(std::uint16_t channels = 2) {
    XmSong song = xm_song_basic(channels);
    song.instruments[0].samples[0].volume = 40;
    song.instruments[0].samples[0].panning = 200;
    song.instruments[0].fadeout = 1000;
    XmInstrument second = xm_instrument({xm_sample_8bit({0, 50, 100, 50, 0, -50, -100, -50})});
    second.samples[0].volume = 20;
    second.samples[0].panning = 50;
    song.instruments.push_back(second);
    return song;
}

// Volume envelope (0, 64), (4, 32), (8, 0) holding at point 1 until key-off:
// 64, 56, 48, 40, then 32; after key-off 32, 24, 16, 8, 0.
void give_sustain_envelope(XmInstrument& instrument) {
    XmEnvelope& envelope = instrument.volume_envelope;
    envelope.points[0] = {0, 64};
    envelope.points[1] = {4, 32};
    envelope.points[2] = {8, 0};
    envelope.point_count = 3;
    envelope.sustain = 1;
    envelope.type = 1 | 2;
}

// A loaded song and a player set up to play it from the start; the tests
// drive its sequencer tick by tick and look at its tracks and voices.
struct Playing {
    Module* module = nullptr;  // null when the song or the player could not be made
    TestPlayer player;
    Sequencer* sequencer = nullptr;
    Channel* channels = nullptr;  // the sequencer's tracks
    Voice* voices = nullptr;      // the mixer's voices

    explicit Playing(const XmSong& song) {
        module = memory_stream_load(xm_write(song));
        if (module == nullptr) return;
        player = test_player(module);
        if (player == nullptr) {
            module_release(module);
            module = nullptr;
            return;
        }
        sequencer = &player->sequencer;
        channels = sequencer->channels;
        voices = player->mixer.voices;
    }
    ~Playing() { module_free(player.get(), module); }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;

    void ticks(int count) {
        for (int i = 0; i < count; ++i) sequencer_tick(sequencer);
    }
    // Plays ticks and records a field of track 0 after each.
    template <typename Field>
    std::vector<std::int32_t> trace(int count, Field field) {
        std::vector<std::int32_t> values;
        for (int i = 0; i < count; ++i) {
            sequencer_tick(sequencer);
            values.push_back(field(channels[0]));
        }
        return values;
    }
    // The (order, row) of each row tick among the next `count` ticks.
    std::vector<std::pair<std::int32_t, std::int32_t>> rows_played(int count) {
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;
        for (int i = 0; i < count; ++i) {
            const bool row_tick = sequencer->tick == 0;
            sequencer_tick(sequencer);
            if (row_tick) rows.emplace_back(sequencer->order_position, sequencer->row);
        }
        return rows;
    }
};

std::int32_t period_of(const Channel& channel) { return channel.period; }
std::int32_t volume_of(const Channel& channel) { return channel.volume; }
std::int32_t delta_of(const Channel& channel) { return channel.period_delta; }
std::int32_t env_of(const Channel& channel) { return channel.env_volume; }

// 32.32 step of a frequency at 44,100 Hz, computed apart from the engine.
std::uint32_t step_frac_of(std::uint64_t hz) { return static_cast<std::uint32_t>(((hz % 44100) << 32) / 44100); }

TEST(RowProcessing, TrackNeverGivenAnInstrumentIsSilent) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 0, 0x50, 0, 0};  // note and full volume, no instrument
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(6);

    const Channel& track = play.channels[0];
    EXPECT_EQ(track.period, linear_period(C4));
    EXPECT_EQ(track.fadeout_volume, 0);
    const Voice& voice = *track.voice;
    EXPECT_EQ(voice.sample, play.module->instruments[0].samples[0]);  // first instrument's sample
    EXPECT_EQ(voice.volume, 0);
    EXPECT_EQ(voice.left_volume, 0);
    EXPECT_EQ(voice.right_volume, 0);
    // A track without any cell content never starts a voice.
    EXPECT_EQ(play.channels[1].voice->sample, nullptr);
}

TEST(RowProcessing, NoteWithInstrumentAndTonePortaSlidesWithoutRestart) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0x20, 0, 0};  // volume 16
    xm_cell(song, 0, 1, 0) = {E4, 2, 0, 0x3, 0x05};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(7);  // row 0 and the row tick of row 1

    const Channel& track = play.channels[0];
    EXPECT_EQ(track.voice, &play.voices[0]);
    EXPECT_EQ(play.voices[32].sample, nullptr);  // no hand-over: the sound goes on
    EXPECT_EQ(track.note, C4 - 1);
    EXPECT_EQ(track.instrument, 0);
    EXPECT_EQ(track.target_period, linear_period(E4));
    EXPECT_EQ(track.porta_target, linear_period(E4));
    EXPECT_EQ(track.period, linear_period(C4));
    // The instrument number restarts the old instrument's sample settings.
    EXPECT_EQ(track.volume, 40);
    EXPECT_EQ(track.pan, 200);

    EXPECT_EQ(play.trace(5, period_of), (std::vector<std::int32_t>{4588, 4568, 4548, 4528, 4508}));
    EXPECT_EQ(play.voices[32].sample, nullptr);
}

TEST(RowProcessing, TonePortaVolumeSlideOnlyHoldsTheLatch) {
    // 5xy keeps note, instrument and period like 3xx, but sets no porta
    // target, restarts the sample and does nothing on the later ticks.
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
    xm_cell(song, 0, 1, 0) = {E4, 2, 0, 0x5, 0x0F};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(7);
    const Channel& track = play.channels[0];
    EXPECT_EQ(track.note, C4 - 1);
    EXPECT_EQ(track.instrument, 0);
    EXPECT_EQ(track.period, linear_period(C4));
    EXPECT_EQ(track.target_period, linear_period(E4));
    EXPECT_EQ(track.porta_target, 0);
    EXPECT_EQ(track.voice, &play.voices[32]);  // restarted on the partner voice
    EXPECT_EQ(track.voice->sample, play.module->instruments[0].samples[0]);
    play.ticks(5);
    EXPECT_EQ(track.period, linear_period(C4));
    EXPECT_EQ(track.volume, 40);
}

TEST(RowProcessing, InstrumentStartRestartsEnvelopeAndAutoVibrato) {
    struct Case {
        const char* name;
        void (*shape)(XmInstrument&);
        std::int32_t (*field)(const Channel&);
        std::vector<std::int32_t> values;  // rows 0 and 1, 6 ticks each
    };
    const std::vector<Case> cases = {
        // Points (3, 64), (6, 0): the value is not reset, so the restarted
        // envelope holds the last value until its first point.
        {"envelope from tick 3",
         [](XmInstrument& instrument) {
             instrument.volume_envelope.points[0] = {3, 64};
             instrument.volume_envelope.points[1] = {6, 0};
             instrument.volume_envelope.point_count = 2;
             instrument.volume_envelope.type = 1;
         },
         env_of, {0, 0, 0, 64, 42, 21, 21, 21, 21, 64, 42, 21}},
        // Square wave at depth 8 (+8 at full strength), ramped in over 4 ticks.
        {"auto-vibrato sweep",
         [](XmInstrument& instrument) {
             instrument.vibrato_type = 1;
             instrument.vibrato_depth = 8;
             instrument.vibrato_sweep = 4;
         },
         delta_of, {0, 2, 4, 6, 8, 8, 0, 2, 4, 6, 8, 8}},
        // Square wave at depth 4, a quarter turn per tick: +4, +4, -4, -4.
        {"auto-vibrato phase",
         [](XmInstrument& instrument) {
             instrument.vibrato_type = 1;
             instrument.vibrato_depth = 4;
             instrument.vibrato_rate = 64;
         },
         delta_of, {4, 4, -4, -4, 4, 4, 4, 4, -4, -4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        c.shape(song.instruments[0]);
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
        xm_cell(song, 0, 1, 0) = {0, 1, 0, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.trace(12, c.field), c.values);
    }
}

TEST(RowProcessing, InstrumentWithoutNoteResetsWithoutRestart) {
    XmSong song = two_instrument_song();
    give_sustain_envelope(song.instruments[0]);
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
    xm_cell(song, 0, 1, 0) = {XM_NOTE_KEY_OFF, 0, 0x10, 0x8, 0x10};  // key-off, volume 0, pan 16
    xm_cell(song, 0, 2, 0) = {0, 1, 0, 0, 0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(12);
    const Channel& track = play.channels[0];
    ASSERT_EQ(track.key_off, 1);
    ASSERT_LT(track.fadeout_volume, 65536);
    ASSERT_EQ(track.volume, 0);
    ASSERT_EQ(track.pan, 16);

    play.ticks(1);  // row 2: the instrument alone
    EXPECT_EQ(track.volume, 40);
    EXPECT_EQ(track.pan, 200);
    EXPECT_EQ(track.key_off, 0);
    EXPECT_EQ(track.fadeout_volume, 65536);
    EXPECT_EQ(track.env_volume, 64);  // the envelope restarted at its first point
    EXPECT_EQ(track.env_tick, 1);
    EXPECT_EQ(track.voice, &play.voices[0]);
    EXPECT_EQ(play.voices[32].sample, nullptr);
    EXPECT_EQ(track.voice->volume, 80);  // 40 of 64 at full envelope and fade-out
}

struct KeyOffCase {
    const char* name;
    bool envelope;
    std::uint8_t instrument_in_cell;
    std::vector<std::int32_t> env_volumes;  // row tick of the key-off row, then ticks 1..5
    std::int32_t volume_on_row;
};

TEST(RowProcessing, KeyOff) {
    const std::vector<KeyOffCase> cases = {
        {"no envelope: cut at once", false, 0, {0, 0, 0, 0, 0, 0}, 16},
        {"no envelope, instrument first", false, 1, {0, 0, 0, 0, 0, 0}, 40},
        {"envelope: sustain released", true, 0, {32, 24, 16, 8, 0, 0}, 16},
        {"envelope, instrument first", true, 1, {64, 56, 48, 40, 32, 24}, 40},
    };
    for (const KeyOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        if (c.envelope) give_sustain_envelope(song.instruments[0]);
        xm_cell(song, 0, 0, 0) = {C4, 1, 0x20, 0, 0};  // volume 16
        xm_cell(song, 0, 1, 0) = {XM_NOTE_KEY_OFF, c.instrument_in_cell, 0, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(6);
        EXPECT_EQ(play.channels[0].key_off, 0);

        const std::vector<std::int32_t> env = play.trace(6, env_of);
        EXPECT_EQ(env, c.env_volumes);
        const Channel& track = play.channels[0];
        EXPECT_EQ(track.key_off, 1);
        EXPECT_EQ(track.volume, c.volume_on_row);
        EXPECT_EQ(track.fadeout_volume, 65536 - 6 * 2000);
        EXPECT_EQ(play.voices[32].sample, nullptr);  // a key-off starts nothing
        if (!c.envelope) {
            EXPECT_EQ(track.voice->volume, 0);
        }
    }
}

TEST(RowProcessing, KeyOffEffectActsOnTheRow) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
    xm_cell(song, 0, 1, 0) = {0, 0, 0, KEY_OFF_EFFECT, 0x05};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(6);
    EXPECT_EQ(play.channels[0].key_off, 0);
    play.ticks(1);
    EXPECT_EQ(play.channels[0].key_off, 1);
    EXPECT_EQ(play.channels[0].env_volume, 0);
    EXPECT_EQ(play.channels[0].voice->volume, 0);
}

using RowList = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct PositionCase {
    const char* name;
    std::uint8_t effect;
    std::uint8_t param;
    RowList rows;  // (order, row) of the first row ticks
};

TEST(RowProcessing, PatternBreak) {
    // Orders {0, 1}, restart at 1; pattern 0 has 32 rows, pattern 1 has 64.
    const std::vector<PositionCase> cases = {
        {"D1F reads its digits as they are", 0xD, 0x1F, {{0, 0}, {1, 25}, {1, 26}}},
        {"D70 is beyond 63: row 0", 0xD, 0x70, {{0, 0}, {1, 0}, {1, 1}}},
        {"D63 is the last row it reaches", 0xD, 0x63, {{0, 0}, {1, 63}, {1, 0}}},
        {"D64 is beyond 63: row 0", 0xD, 0x64, {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        song.patterns[0] = xm_pattern(32);
        song.patterns.push_back(xm_pattern(64));
        song.orders = {0, 1};
        song.restart_position = 1;
        xm_cell(song, 0, 0, 0) = {0, 0, 0, c.effect, c.param};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.rows_played(3 * 6), c.rows);
    }
}

TEST(RowProcessing, BreakAtLastOrderGoesToTheFirstNotTheRestart) {
    XmSong song = two_instrument_song();
    song.patterns[0] = xm_pattern(2);
    song.patterns.push_back(xm_pattern(2));
    song.orders = {0, 1};
    song.restart_position = 1;
    song.speed = 1;
    xm_cell(song, 1, 0, 1) = {0, 0, 0, 0xD, 0x01};
    {
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(3);  // up to the break row
        EXPECT_EQ(play.sequencer->next_order, 0);
        EXPECT_EQ(play.sequencer->next_row, 1);
    }
    {
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.rows_played(6), (RowList{{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}}));
    }
    // Without the break the end of the list goes to the restart position.
    song.patterns[1].cells.clear();
    Playing plain(song);
    ASSERT_NE(plain.module, nullptr);
    EXPECT_EQ(plain.rows_played(6), (RowList{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}}));
}

TEST(RowProcessing, PatternLoopPlaysRowsThreeTimes) {
    XmSong song = two_instrument_song();
    song.patterns[0] = xm_pattern(10);
    song.speed = 1;
    xm_cell(song, 0, 4, 0) = {0, 0, 0, 0xE, 0x60};
    xm_cell(song, 0, 7, 0) = {0, 0, 0, 0xE, 0x62};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    RowList expected;
    for (std::int32_t row : {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 0}) expected.emplace_back(0, row);
    EXPECT_EQ(play.rows_played(19), expected);
}

// Ticks from the row tick of row 0 to the row tick of row 1.
int ticks_of_first_row(Playing& play) {
    int count = 0;
    do {
        play.ticks(1);
        ++count;
    } while (play.sequencer->row == 0 && count < 1000);
    return count - 1;
}

TEST(RowProcessing, RowLengthAndTempo) {
    struct Case {
        const char* name;
        XmCell track0;
        XmCell track1;
        int ticks;
        std::int32_t samples_per_tick;
    };
    const std::vector<Case> cases = {
        {"no effect", {}, {}, 6, 882},
        {"EE3 at speed 6", {}, {0, 0, 0, 0xE, 0xE3}, 24, 882},
        {"F1F sets speed 31", {}, {0, 0, 0, 0xF, 0x1F}, 31, 882},
        {"F03 sets speed 3", {}, {0, 0, 0, 0xF, 0x03}, 3, 882},
        {"F20 sets 32 BPM", {}, {0, 0, 0, 0xF, 0x20}, 6, 3445},
        // The delay counts in the speed in force when its track is processed.
        {"F03 then EE2", {0, 0, 0, 0xF, 0x03}, {0, 0, 0, 0xE, 0xE2}, 3 + 6, 882},
        {"EE2 then F03", {0, 0, 0, 0xE, 0xE2}, {0, 0, 0, 0xF, 0x03}, 3 + 12, 882},
        {"the higher track wins", {0, 0, 0, 0xF, 0x03}, {0, 0, 0, 0xF, 0x04}, 4, 882},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = c.track0;
        xm_cell(song, 0, 0, 1) = c.track1;
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(ticks_of_first_row(play), c.ticks);
        EXPECT_EQ(play.sequencer->samples_per_tick, c.samples_per_tick);
        EXPECT_EQ(play.sequencer->pattern_delay_ticks, 0);  // the next row has no delay
    }
}

TEST(RowProcessing, SetVolumeAboveRangeThenSlideUpClamps) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0xC, 0x50};
    xm_cell(song, 0, 1, 0) = {0, 0, 0x71, 0, 0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(1);
    EXPECT_EQ(play.channels[0].volume, 80);
    EXPECT_EQ(play.channels[0].voice->volume, 159);  // 80 * 255 / 128, no limit at 64
    play.ticks(6);
    EXPECT_EQ(play.channels[0].volume, 64);
}

TEST(RowProcessing, VolumeColumn) {
    struct Case {
        std::uint8_t volume_byte;
        std::int32_t volume_after_row_tick;
        std::int32_t volume_after_row;
        std::int32_t pan_after_row;
    };
    // The instrument starts at volume 40, pan 200; speed 6.
    const std::vector<Case> cases = {
        {0x10, 0, 0, 200},    {0x50, 64, 64, 200},  {0x55, 40, 40, 200},  {0x0F, 40, 40, 200},
        {0x65, 35, 10, 200},  {0x63, 37, 22, 200},  {0x6F, 25, 0, 200},   {0x75, 45, 64, 200},
        {0x85, 35, 35, 200},  {0x93, 43, 43, 200},  {0xC8, 40, 40, 128},  {0xC0, 40, 40, 0},
        {0xD3, 40, 40, 182},  {0xE3, 40, 40, 218},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume byte 0x" << std::hex << int{c.volume_byte});
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, c.volume_byte, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(1);
        EXPECT_EQ(play.channels[0].volume, c.volume_after_row_tick);
        play.ticks(5);
        EXPECT_EQ(play.channels[0].volume, c.volume_after_row);
        EXPECT_EQ(play.channels[0].pan, c.pan_after_row);
    }
}

TEST(RowProcessing, VolumeColumnTonePortaKeepsTheSoundAndSlidesBack) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
    xm_cell(song, 0, 1, 0) = {D4, 0, 0xF1, 0, 0};  // speed 16 per tick: 64 period units
    xm_cell(song, 0, 2, 0) = {0, 0, 0xF0, 0, 0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(7);
    // The note latched: the pitch jumps, without a new sample start.
    EXPECT_EQ(play.channels[0].period, linear_period(D4));
    EXPECT_EQ(play.channels[0].note, D4 - 1);
    EXPECT_EQ(play.voices[32].sample, nullptr);
    play.ticks(5);
    EXPECT_EQ(play.channels[0].period, linear_period(D4));  // already at its target
    play.channels[0].period = linear_period(C4);  // as after a slide away from the note
    EXPECT_EQ(play.trace(6, period_of), (std::vector<std::int32_t>{4608, 4544, 4480, 4480, 4480, 4480}));
}

TEST(TickEffects, Arpeggio) {
    struct Case {
        std::uint8_t param;
        std::vector<std::int32_t> deltas;  // row tick, ticks 1..5, next row tick
    };
    const std::vector<Case> cases = {
        {0x37, {0, 192, 448, 0, 192, 448, 0}},
        {0x00, {0, 0, 0, 0, 0, 0, 0}},
        {0xC0, {0, 768, 0, 0, 768, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.param});
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x0, c.param};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.trace(7, delta_of), c.deltas);
        EXPECT_EQ(play.channels[0].period, linear_period(C4));
    }
}

TEST(TickEffects, ArpeggioZeroLeavesThePitchAtTheNote) {
    // The flag itself cannot be seen from outside (the auto-vibrato raises the
    // frequency flag on every tick); what shows is that every tick plays the note.
    XmSong song = two_instrument_song();
    song.instruments[0].samples[0].relative_note = 12;  // C-4 plays as C-5: 16726 Hz
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x0, 0x00};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    for (int tick = 0; tick < 6; ++tick) {
        play.ticks(1);
        EXPECT_EQ(play.channels[0].voice->step_int, 0);
        EXPECT_EQ(play.channels[0].voice->step_frac, step_frac_of(16726));
    }
}

TEST(TickEffects, Portamentos) {
    struct Case {
        const char* name;
        std::uint8_t note;
        std::int8_t relative_note;
        std::int8_t finetune;
        std::uint8_t effect;
        std::uint8_t param;
        std::vector<std::int32_t> periods;  // ticks 1..5
    };
    // File note 96 with relative note 23 and finetune 56: 7680 - 64 * 118 - 28 = 100.
    const std::vector<Case> cases = {
        {"1xx stops at 56, not at 20", 96, 23, 56, 0x1, 0x14, {56, 56, 56, 56, 56}},
        {"1xx slides by 4 per unit", C4, 0, 0, 0x1, 0x10, {4544, 4480, 4416, 4352, 4288}},
        {"2xx slides up the period", C4, 0, 0, 0x2, 0x10, {4672, 4736, 4800, 4864, 4928}},
        {"3xx with speed 0 stays", C4, 0, 0, 0x3, 0x00, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        song.instruments[0].samples[0].relative_note = c.relative_note;
        song.instruments[0].samples[0].finetune = c.finetune;
        xm_cell(song, 0, 0, 0) = {c.note, 1, 0, c.effect, c.param};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(1);
        EXPECT_EQ(play.trace(5, period_of), c.periods);
    }
}

TEST(TickEffects, TonePortaLandsExactly) {
    struct Case {
        std::uint8_t to_note;
        std::vector<std::int32_t> periods;  // ticks 1..5 of the porta row
    };
    const std::vector<Case> cases = {
        {D4, {4564, 4520, 4480, 4480, 4480}},  // 44 per tick down to 4480
        {A3, {4652, 4696, 4740, 4784, 4800}},  // and up to 4800
        {C4, {4608, 4608, 4608, 4608, 4608}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.to_note});
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
        xm_cell(song, 0, 1, 0) = {c.to_note, 0, 0, 0x3, 0x0B};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(7);
        EXPECT_EQ(play.trace(5, period_of), c.periods);
    }
}

TEST(TickEffects, NoteCut) {
    struct Case {
        std::uint8_t param;
        bool delay_row;                     // EE1 on track 1: the row lasts 12 ticks
        std::vector<std::int32_t> volumes;  // ticks 1..
    };
    const std::vector<Case> cases = {
        {0xC3, false, {40, 40, 0, 0, 0}},
        {0xC0, false, {40, 40, 40, 40, 40}},
        {0xC7, false, {40, 40, 40, 40, 40}},
        {0xC7, true, {40, 40, 40, 40, 40, 40, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "EC" << (c.param & 0xF) << (c.delay_row ? " with delay" : ""));
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0xE, c.param};
        if (c.delay_row) xm_cell(song, 0, 0, 1) = {0, 0, 0, 0xE, 0xE1};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(1);
        EXPECT_EQ(play.channels[0].volume, 40);
        EXPECT_EQ(play.trace(static_cast<int>(c.volumes.size()), volume_of), c.volumes);
    }
}

TEST(TickEffects, VolumeSlide) {
    struct Case {
        std::uint8_t volume_byte;  // sets the volume the slide starts from
        std::uint8_t effect;
        std::uint8_t param;
        std::vector<std::int32_t> volumes;  // row tick, then ticks 1..5
    };
    const std::vector<Case> cases = {
        {0x20, 0xA, 0x4F, {16, 20, 24, 28, 32, 36}},  // the high nibble wins
        {0, 0xA, 0x0F, {40, 25, 10, 0, 0, 0}},
        {0x48, 0xA, 0x30, {56, 59, 62, 64, 64, 64}},
        {0, 0x6, 0x02, {40, 38, 36, 34, 32, 30}},
        {0, 0xA, 0x00, {40, 40, 40, 40, 40, 40}},  // nothing remembered yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.effect} << int{c.param});
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, c.volume_byte, c.effect, c.param};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.trace(6, volume_of), c.volumes);
    }
}

TEST(TickEffects, VibratoPhaseWrapsAbove31) {
    struct Case {
        std::uint8_t param;
        std::vector<std::int32_t> phases;  // row tick, then ticks 1..7
    };
    const std::vector<Case> cases = {
        {0x51, {0, 5, 10, 15, 20, 25, 30, -29}},  // 30 + 5 = 35, less 64
        {0x81, {0, 8, 16, 24, -32, -24, -16, -8}},
        {0xF1, {0, 15, 30, -19, -4, 11, 26, -23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.param});
        XmSong song = two_instrument_song();
        song.speed = 8;
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x4, c.param};
        xm_cell(song, 0, 1, 0) = {0, 1, 0, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        const auto phase = [](const Channel& channel) { return std::int32_t{channel.vibrato_position}; };
        EXPECT_EQ(play.trace(8, phase), c.phases);
        EXPECT_EQ(play.channels[0].vibrato_speed, c.param >> 4);
        EXPECT_EQ(play.channels[0].vibrato_depth, 1);
        play.ticks(1);  // an instrument start puts the phase back to 0
        EXPECT_EQ(play.channels[0].vibrato_position, 0);
    }
}

TEST(TickEffects, VolumeColumnDepthAppliesAgainOnLaterTicks) {
    // Bx sets depth 2 on the row, then 4x8 sets 8; on the later ticks Bx comes
    // first again, so both vibratos run at depth 2 and each advances the phase.
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0xB2, 0x4, 0x88};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(1);
    EXPECT_EQ(play.channels[0].vibrato_depth, 8);
    play.ticks(1);
    EXPECT_EQ(play.channels[0].vibrato_depth, 2);
    EXPECT_EQ(play.channels[0].vibrato_position, 16);
    EXPECT_EQ(play.channels[0].period_delta, -8);  // phase 8: (181 * 2) >> 5 = 11, low bits cleared
}

TEST(TickEffects, PortamentosCancelAVolumeColumnVibrato) {
    struct Case {
        std::uint8_t effect;
        std::vector<std::int32_t> deltas;  // ticks 1..5 of row 1
    };
    // Row 0 sets vibrato speed 8; row 1 has depth 15 in the volume column.
    const std::vector<Case> cases = {
        {0x0, {0, -84, -120, -84, 0}},
        {0x1, {0, 0, 0, 0, 0}},
        {0x2, {0, 0, 0, 0, 0}},
        {0x3, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.effect});
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, 0xA8, 0, 0};
        xm_cell(song, 0, 1, 0) = {0, 0, 0xBF, c.effect, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(7);
        EXPECT_EQ(play.channels[0].period_delta, 0);  // the row tick sets the depth only
        EXPECT_EQ(play.trace(5, delta_of), c.deltas);
    }
}

TEST(TickEffects, VibratoUsesThePhaseBeforeAdvancing) {
    // Depth 15 at phase 16 gives -120; the first later tick uses the row's phase.
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x4, 0x8F};
    xm_cell(song, 0, 1, 0) = {0, 0, 0, 0x4, 0x00};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    // Row 0 uses phases 0, 0, 8, 16, 24, 32 - 64 = -32; row 1 starts at -24.
    // Phase 8: |sin(pi / 4)| * 256 = 181, (181 * 15) >> 5 = 84.
    EXPECT_EQ(play.trace(7, delta_of), (std::vector<std::int32_t>{0, 0, -84, -120, -84, 0, 84}));
}

TEST(RowProcessing, ZeroParameterKeepsMemories) {
    struct Case {
        const char* name;
        std::uint8_t effect;
        std::uint8_t first;
        std::uint8_t second;
        std::int32_t (*memory)(const Channel&);
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"1xx", 0x1, 0x08, 0x00, [](const Channel& c) { return std::int32_t{c.porta_up_speed}; }, 8},
        {"2xx", 0x2, 0x08, 0x00, [](const Channel& c) { return std::int32_t{c.porta_down_speed}; }, 8},
        {"3xx", 0x3, 0x08, 0x00, [](const Channel& c) { return std::int32_t{c.porta_speed}; }, 8},
        {"Axy", 0xA, 0x21, 0x00, [](const Channel& c) { return std::int32_t{c.volume_slide}; }, 0x21},
        {"6xy", 0x6, 0x21, 0x00, [](const Channel& c) { return std::int32_t{c.volume_slide}; }, 0x21},
        {"4xy speed kept", 0x4, 0x48, 0x03, [](const Channel& c) { return std::int32_t{c.vibrato_speed}; }, 4},
        {"4xy depth kept", 0x4, 0x48, 0x60, [](const Channel& c) { return std::int32_t{c.vibrato_depth}; }, 8},
        {"4xy speed set", 0x4, 0x48, 0x60, [](const Channel& c) { return std::int32_t{c.vibrato_speed}; }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
        xm_cell(song, 0, 1, 0) = {0, 0, 0, c.effect, c.first};
        xm_cell(song, 0, 2, 0) = {0, 0, 0, c.effect, c.second};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(13);
        EXPECT_EQ(c.memory(play.channels[0]), c.expected);
    }
}

TEST(RowProcessing, SlideKeepsItsSpeedThroughAZeroParameter) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x1, 0x02};
    xm_cell(song, 0, 1, 0) = {0, 0, 0, 0x1, 0x00};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(12);
    EXPECT_EQ(play.channels[0].period, linear_period(C4) - 10 * 8);
}

TEST(RowProcessing, PeriodFromNoteSampleAndFinetune) {
    struct Case {
        std::uint8_t note;
        std::int8_t relative_note;
        std::int8_t finetune;
        std::int32_t period;
    };
    const std::vector<Case> cases = {
        {C4, 0, 0, 4608},
        {C4, 12, 0, 3840},
        {C4, 0, -27, 4608 + 13},  // the halving truncates toward zero
        {C4, 0, 127, 4608 - 63},
        {1, -1, 0, 7680 - 64 * 255},  // a note below 0 wraps as a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.note} << " " << int{c.relative_note} << " " << int{c.finetune});
        XmSong song = two_instrument_song();
        song.instruments[0].samples[0].relative_note = c.relative_note;
        song.instruments[0].samples[0].finetune = c.finetune;
        xm_cell(song, 0, 0, 0) = {c.note, 1, 0, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(1);
        EXPECT_EQ(play.channels[0].target_period, c.period);
        EXPECT_EQ(play.channels[0].period, c.period);
    }
}

TEST(RowProcessing, SecondNoteHandsOverToThePartnerVoice) {
    XmSong song = two_instrument_song(4);
    xm_cell(song, 0, 0, 3) = {C4, 1, 0, 0, 0};
    xm_cell(song, 0, 1, 3) = {C5, 0, 0, 0, 0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(7);
    EXPECT_EQ(play.channels[3].voice, &play.voices[35]);
    EXPECT_EQ(play.voices[3].volume, 0);
    EXPECT_EQ(play.channels[3].period, linear_period(C5));
    EXPECT_EQ(play.voices[35].volume, 80);
}

// Without the linear flag notes get Amiga periods, 1712 at C-4, halving per
// octave, so they play in tune through the Amiga frequency rule.
TEST(RowProcessing, AmigaTablePeriods) {
    struct Case {
        std::uint8_t note;
        std::int32_t period;
        std::uint32_t hz;  // 14317056 / period
    };
    const std::vector<Case> cases = {{C4, 1712, 8362}, {C5, 856, 16725}, {37, 3424, 4181}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.note});
        XmSong song = two_instrument_song();
        song.flags = 0;
        xm_cell(song, 0, 0, 0) = {c.note, 1, 0, 0, 0};
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        play.ticks(1);
        EXPECT_EQ(play.channels[0].period, c.period);
        EXPECT_EQ(play.channels[0].voice->step_frac, step_frac_of(c.hz));
    }
}

TEST(TickEffects, AmigaArpeggioRaisesThePitch) {
    XmSong song = two_instrument_song();
    song.flags = 0;
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0x0, 0xC0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    // An octave up halves the period: an offset of -856 on ticks 1 and 4.
    EXPECT_EQ(play.trace(6, delta_of), (std::vector<std::int32_t>{0, -856, 0, 0, -856, 0}));
}

TEST(RowProcessing, NoteBytesBeyondTheNoteRangeAreNoNote) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0x20, 0, 0};
    for (std::size_t row = 1; row < 8; ++row) {
        xm_cell(song, 0, row, 0) = {static_cast<std::uint8_t>(97 + 22 * row), 1, 0, 0, 0};  // 119 .. 251
    }
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(8 * 6);
    EXPECT_EQ(play.channels[0].note, C4 - 1);
    EXPECT_EQ(play.channels[0].period, linear_period(C4));
    EXPECT_EQ(play.voices[32].sample, nullptr);  // never restarted
    EXPECT_EQ(play.channels[0].volume, 40);      // the instrument numbers still acted
}

TEST(RowProcessing, JumpPastTheEndOfAPatternPlaysAnEmptyRow) {
    struct Case {
        const char* name;
        std::uint16_t rows0;
        std::size_t row0;
        XmCell cell0;  // track 0 of pattern 0
        std::size_t row1;
        XmCell cell1;  // track 0 of pattern 1 (4 rows)
        RowList rows;
    };
    const std::vector<Case> cases = {
        {"break to row 20 of a 4-row pattern", 4, 1, {0, 0, 0, 0xD, 0x20}, 0, {C4, 1, 0, 0, 0},
         {{0, 0}, {0, 1}, {1, 20}, {0, 0}}},
        {"loop back to a row the next pattern lacks", 6, 5, {0, 0, 0, 0xE, 0x60}, 1, {C4, 1, 0, 0xE, 0x61},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 1}, {1, 5}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = two_instrument_song();
        song.speed = 2;
        song.patterns[0] = xm_pattern(c.rows0);
        song.patterns.push_back(xm_pattern(4));
        song.orders = {0, 1};
        xm_cell(song, 0, c.row0, 0) = c.cell0;
        xm_cell(song, 1, c.row1, 0) = c.cell1;
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        EXPECT_EQ(play.rows_played(static_cast<int>(c.rows.size()) * 2), c.rows);
    }
}

TEST(RowProcessing, OrderWithoutPatternSkipsTheCells) {
    XmSong song = two_instrument_song();
    xm_cell(song, 0, 0, 0) = {C4, 1, 0, 0, 0};
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.module->order_table[0] = 200;  // beyond the pattern slots
    play.ticks(12);
    EXPECT_EQ(play.channels[0].voice->sample, nullptr);
    EXPECT_EQ(play.channels[0].period, 0);
}

TEST(TickEffects, LongSlidesSaturateInsteadOfWrapping) {
    XmSong song = two_instrument_song();
    song.speed = 31;
    xm_cell(song, 0, 0, 0) = {C4, 1, 0xEF, 0x2, 0xFF};  // pan up 15, period up 1020 per tick
    Playing play(song);
    ASSERT_NE(play.module, nullptr);
    play.ticks(1);
    play.channels[0].period = INT32_MAX - 2000;
    play.channels[0].pan = INT32_MAX - 20;
    play.ticks(10);
    EXPECT_GT(play.channels[0].period, 0);
    EXPECT_GE(play.channels[0].pan, INT32_MAX - 20);
    EXPECT_EQ(play.channels[0].voice->pan, 255);
}

// Any bytes in the cells, on a few patterns of odd lengths, played and mixed:
// the track state stays in its ranges (and, under the sanitizers, nothing
// reads out of bounds or overflows).
TEST(RowProcessing, ArbitraryCellsStayInBounds) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        XmSong song = two_instrument_song(5);
        give_sustain_envelope(song.instruments[1]);
        song.instruments[1].vibrato_depth = 200;
        song.instruments[1].vibrato_rate = 90;
        song.instruments[1].vibrato_sweep = 3;
        song.flags = round % 4 == 3 ? 0 : 1;
        song.speed = 1 + round % 7;
        song.patterns.clear();
        for (std::uint16_t rows : {3, 17, 64}) song.patterns.push_back(xm_pattern(rows));
        song.orders = {2, 0, 1, 2, 1};
        song.restart_position = static_cast<std::uint16_t>(round % 6);
        for (std::size_t pattern = 0; pattern < song.patterns.size(); ++pattern) {
            for (std::size_t row = 0; row < song.patterns[pattern].rows; ++row) {
                for (std::size_t track = 0; track < 5; ++track) {
                    XmCell cell;
                    const std::uint32_t bits = random();
                    cell.note = static_cast<std::uint8_t>(bits % 3 == 0 ? random() : random() % 98);
                    cell.instrument = static_cast<std::uint8_t>(random() % 4);
                    cell.volume = static_cast<std::uint8_t>(bits % 5 < 2 ? random() : 0);
                    cell.effect = static_cast<std::uint8_t>(random() % 0x18);
                    cell.param = static_cast<std::uint8_t>(random());
                    xm_cell(song, pattern, row, track) = cell;
                }
            }
        }
        Playing play(song);
        ASSERT_NE(play.module, nullptr);
        float mix[2 * 64] = {};
        for (int tick = 0; tick < 3000; ++tick) {
            play.ticks(1);
            mixer_mix(&play.player->mixer, mix, 64);
            for (int track = 0; track < 5; ++track) {
                const Channel& channel = play.channels[track];
                ASSERT_TRUE(channel.voice == &play.voices[track] || channel.voice == &play.voices[track + 32]);
                ASSERT_LT(channel.note, 96);
                ASSERT_GE(channel.volume, 0);
                ASSERT_LE(channel.volume, 255);
                ASSERT_GE(channel.vibrato_position, -32);
                ASSERT_LE(channel.vibrato_position, 31);
                ASSERT_GE(channel.fadeout_volume, 0);
                ASSERT_LE(channel.fadeout_volume, 65536);
            }
        }
    }
}

}  // namespace
