// The public C interface as a program uses it: loading with reasons, the
// song's facts, players that render what the engine renders, the song held
// while a player has it, seeking, positions, muting and the device.
#include "quillamoro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/embedded_module.h"
#include "module/song_file.h"
#include "platform/host.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "tests/support/files.h"
#include "tests/support/test_player.h"

namespace {

// Builds the path of a fixed song in QUILL_CORPUS_DIR.
const std::string corpus(const char* name) { return std::string(QUILL_CORPUS_DIR) + "/" + name; }

// Frees the song when the handle leaves scope. Declare it before any PlayerHandle of the same
// song: the players are then destroyed first, while freeing a song a player still holds gives
// QUILL_ERROR_BUSY.
struct SongHandle {
    quill_song* song = nullptr;
    ~SongHandle() { quill_song_free(song); }
};

struct PlayerHandle {
    quill_player* player = nullptr;
    ~PlayerHandle() { quill_player_free(player); }
};

// Interleaved stereo, two int16 values per frame. The status is only EXPECTed, so the buffer is
// still returned on failure.
std::vector<std::int16_t> api_render(quill_player* player, std::int32_t frames) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(quill_render_int16(player, pcm.data(), frames), QUILL_OK);
    return pcm;
}

// The engine's own render of a song file, as xmrender makes it.
std::vector<std::int16_t> engine_render(const std::string& path, Replay replay, std::int32_t rate,
                                        std::int32_t frames, std::int32_t stereo_percent = 100) {
    // The reference sound comes from the engine directly, without the public interface, so the
    // library's players are compared against it.
    const SongLoad load = song_load_file(path.c_str(), replay, replay_tick_handler(replay));
    EXPECT_NE(load.module, nullptr);
    if (!load.module) return {};
    std::vector<std::int16_t> pcm;
    {
        // In its own scope, so the test player is gone before module_release frees the module it
        // plays.
        TestPlayer player = test_player(load.module, rate);
        player_set_stereo(player.get(), stereo_percent);
        if (player) pcm = test_render(player.get(), frames);
    }
    module_release(load.module);
    return pcm;
}

TEST(LibraryApi, LoadFailuresSayWhy) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        quill_error error;
        const char* reason_part;
    };
    const Case cases[] = {
        {"not xm", {'h', 'e', 'l', 'l', 'o'}, QUILL_ERROR_FORMAT, "is not a song"},
        {"header cut", std::vector<std::uint8_t>(embedded_module, embedded_module + 40), QUILL_ERROR_FORMAT,
         "cut short"},
        {"empty", {}, QUILL_ERROR_FORMAT, "is not a song"},
    };
    for (const Case& c : cases) {
        // The pointer is preset to a non-null value, so a failing load has to write null into it
        // for the check below to pass.
        quill_song* song = reinterpret_cast<quill_song*>(&song);  // must be overwritten with null
        // Preset, so that finding the reason text proves the call wrote into the buffer.
        char reason[200] = "untouched";
        EXPECT_EQ(quill_song_load_memory(c.bytes.data(), c.bytes.size(), &song, reason, sizeof reason), c.error)
            << c.name;
        EXPECT_EQ(song, nullptr) << c.name;
        EXPECT_NE(std::strstr(reason, c.reason_part), nullptr) << c.name << ": " << reason;
    }
    quill_song* song = nullptr;
    char reason[200];
    EXPECT_EQ(quill_song_load_file("/no/such/song.xm", &song, reason, sizeof reason), QUILL_ERROR_FILE);
    EXPECT_NE(std::strstr(reason, "no such file"), nullptr) << reason;
    // A short reason buffer gets as much as fits, still terminated.
    char tiny[6];
    EXPECT_EQ(quill_song_load_file("/no/such/song.xm", &song, tiny, sizeof tiny), QUILL_ERROR_FILE);
    EXPECT_EQ(std::strlen(tiny), 5u);
    EXPECT_EQ(quill_song_load_file(nullptr, &song, nullptr, 0), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_song_load_memory(nullptr, 10, &song, nullptr, 0), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, nullptr, nullptr, 0),
              QUILL_ERROR_ARGUMENT);
}

TEST(LibraryApi, ErrorTextsNameEveryCode) {
    // Walks every code from QUILL_OK to QUILL_ERROR_DEVICE as consecutive integers, and requires a
    // specific text for each one.
    for (int code = QUILL_OK; code <= QUILL_ERROR_DEVICE; ++code) {
        const char* text = quill_error_text(static_cast<quill_error>(code));
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "unknown error") << code;
    }
    EXPECT_STREQ(quill_error_text(static_cast<quill_error>(99)), "unknown error");
    EXPECT_STREQ(quill_version_text(), "1.3.0");
    // The version number packs major, minor and patch as major × 10000 + minor × 100 + patch:
    // 1.3.0 gives 10300.
    EXPECT_EQ(QUILL_VERSION_MAJOR * 10000 + QUILL_VERSION_MINOR * 100 + QUILL_VERSION_PATCH, 10300);
}

TEST(LibraryApi, SongFactsAndLengthUnderEachReplay) {
    SongHandle song;
    ASSERT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, &song.song, nullptr, 0), QUILL_OK);
    EXPECT_EQ(quill_song_orders(song.song), 108);
    EXPECT_GE(quill_song_channels(song.song), 1);
    EXPECT_LE(quill_song_channels(song.song), 32);
    const std::int64_t compact = quill_song_frames(song.song, QUILL_REPLAY_COMPACT, 44100);
    const std::int64_t tracker = quill_song_frames(song.song, QUILL_REPLAY_TRACKER, 44100);
    // More than 200 seconds, that is 8,820,000 frames at 44100 Hz, under either replay.
    EXPECT_GT(compact, 200 * 44100);
    EXPECT_GT(tracker, 200 * 44100);
    const SongLoad engine = song_load_memory(embedded_module, embedded_module_size, "", Replay::compact,
                                             replay_tick_handler(Replay::compact));
    ASSERT_NE(engine.module, nullptr);
    // The engine's dry run is capped at 30 × 60 × 44100 = 79,380,000 frames, and the library's
    // compact length must equal it.
    EXPECT_EQ(compact, output_song_frames(engine.module, 44100, std::int64_t{30} * 60 * 44100))
        << "the engine's dry run";
    module_release(engine.module);
    // A rate of 7999 gives -1 instead of a length; player creation refuses the same rate below.
    EXPECT_EQ(quill_song_frames(song.song, QUILL_REPLAY_COMPACT, 7999), -1);
    EXPECT_EQ(quill_song_frames(nullptr, QUILL_REPLAY_COMPACT, 44100), -1);

    SongHandle file_song;
    ASSERT_EQ(quill_song_load_file(corpus("vor--mph.xm").c_str(), &file_song.song, nullptr, 0), QUILL_OK);
    EXPECT_STRNE(quill_song_name(file_song.song), "");
    EXPECT_EQ(quill_song_channels(nullptr), 0);
    EXPECT_STREQ(quill_song_name(nullptr), "");
}

// The format is found in the bytes: an XM has its two replays, a MOD its one;
// a replay of the other format is refused as the header says.
TEST(LibraryApi, EachFormatHasItsReplays) {
    const std::vector<std::uint8_t> mod_bytes = read_file_bytes(corpus("gemdropx--citron.mod"));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t format, default_replay;
        std::vector<quill_replay> plays, refuses;
    } cases[] = {
        {"embedded XM", std::vector<std::uint8_t>(embedded_module, embedded_module + embedded_module_size),
         QUILL_FORMAT_XM, QUILL_REPLAY_TRACKER, {QUILL_REPLAY_COMPACT, QUILL_REPLAY_TRACKER}, {QUILL_REPLAY_PROTRACKER}},
        {"MOD", mod_bytes, QUILL_FORMAT_MOD, QUILL_REPLAY_PROTRACKER, {QUILL_REPLAY_PROTRACKER},
         {QUILL_REPLAY_COMPACT, QUILL_REPLAY_TRACKER}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongHandle song;
        ASSERT_EQ(quill_song_load_memory(c.bytes.data(), c.bytes.size(), &song.song, nullptr, 0), QUILL_OK);
        EXPECT_EQ(quill_song_format(song.song), c.format);
        EXPECT_EQ(quill_song_default_replay(song.song), c.default_replay);
        EXPECT_GT(quill_song_orders(song.song), 0);
        for (const quill_replay replay : c.plays) {
            PlayerHandle player;
            // Each accepted replay gets a player, which its handle frees at the end of the
            // iteration.
            EXPECT_EQ(quill_player_create(song.song, 44100, replay, &player.player), QUILL_OK) << replay;
            EXPECT_GT(quill_song_frames(song.song, replay, 44100), 0) << replay;
        }
        for (const quill_replay replay : c.refuses) {
            quill_player* player = nullptr;
            // A replay of the other format is refused with QUILL_ERROR_FORMAT and leaves the
            // output pointer null.
            EXPECT_EQ(quill_player_create(song.song, 44100, replay, &player), QUILL_ERROR_FORMAT) << replay;
            EXPECT_EQ(player, nullptr);
            EXPECT_EQ(quill_song_frames(song.song, replay, 44100), -1) << replay;
        }
    }
    EXPECT_EQ(quill_song_format(nullptr), -1);
    EXPECT_EQ(quill_song_default_replay(nullptr), -1);
}

// A player renders exactly what the engine renders, in any chunks, at the
// rates programs use, under every replay of the song's format, at full and
// narrowed stereo.
TEST(LibraryApi, PlayersRenderTheEnginesSound) {
    const struct {
        std::string path;
        std::vector<std::pair<quill_replay, Replay>> replays;
    } songs[] = {
        {corpus("bomberclone-data--zb-tnt.xm"),
         {{QUILL_REPLAY_COMPACT, Replay::compact}, {QUILL_REPLAY_TRACKER, Replay::tracker}}},
        {corpus("bomberclone-data--cinderella_clown.mod"), {{QUILL_REPLAY_PROTRACKER, Replay::protracker}}},
    };
    for (const auto& s : songs) {
        SongHandle song;
        ASSERT_EQ(quill_song_load_file(s.path.c_str(), &song.song, nullptr, 0), QUILL_OK) << s.path;
        for (const std::int32_t rate : {22050, 44100, 48000}) {
            for (const auto& [replay, engine_replay] : s.replays) {
                for (const std::int32_t stereo : {100, 40}) {
                    PlayerHandle player;
                    ASSERT_EQ(quill_player_create(song.song, rate, replay, &player.player), QUILL_OK);
                    if (stereo != 100) {
                        ASSERT_EQ(quill_player_set_stereo(player.player, stereo), QUILL_OK);
                    }
                    std::vector<std::int16_t> pcm;
                    // The odd chunk sizes cross block boundaries in different places. Their sum,
                    // 24545 frames, is the length of the engine render compared below.
                    for (const std::int32_t chunk : {1, 7, 441, 4096, 20000}) {
                        const std::vector<std::int16_t> part = api_render(player.player, chunk);
                        pcm.insert(pcm.end(), part.begin(), part.end());
                    }
                    // Guard: if the render were all zeros, two silent renders would match without
                    // proving anything.
                    ASSERT_NE(pcm, std::vector<std::int16_t>(pcm.size(), 0)) << "a silent render would prove nothing";
                    EXPECT_EQ(pcm, engine_render(s.path, engine_replay, rate, 1 + 7 + 441 + 4096 + 20000, stereo))
                        << s.path << ", " << rate << " Hz, replay " << replay << ", stereo " << stereo;
                }
            }
        }
    }
    const std::string path = corpus("bomberclone-data--zb-tnt.xm");
    SongHandle song;
    ASSERT_EQ(quill_song_load_file(path.c_str(), &song.song, nullptr, 0), QUILL_OK);
    PlayerHandle player;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &player.player), QUILL_OK);
    // The float render and the 16-bit render each come from a fresh player at the start of the
    // song. So mix_to_pcm16 applied to the floats must give the twin's int16 frames.
    std::vector<float> floats(2 * 1000);
    ASSERT_EQ(quill_render_float(player.player, floats.data(), 1000), QUILL_OK);
    PlayerHandle twin;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &twin.player), QUILL_OK);
    const std::vector<std::int16_t> pcm = api_render(twin.player, 1000);
    std::vector<std::int16_t> converted(2 * 1000);
    mix_to_pcm16(converted.data(), floats.data(), 1000);
    EXPECT_EQ(converted, pcm) << "float frames are the 16-bit ones before rounding";
}

TEST(LibraryApi, BadPlayerArgumentsAreRefused) {
    SongHandle song;
    ASSERT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, &song.song, nullptr, 0), QUILL_OK);
    quill_player* player = nullptr;
    // 7999 and 48001 lie just outside the rates that work elsewhere in these tests, up to 48000.
    EXPECT_EQ(quill_player_create(song.song, 7999, QUILL_REPLAY_COMPACT, &player), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_create(song.song, 48001, QUILL_REPLAY_COMPACT, &player), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_create(song.song, 44100, static_cast<quill_replay>(7), &player), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_create(nullptr, 44100, QUILL_REPLAY_COMPACT, &player), QUILL_ERROR_ARGUMENT);
    // The pointer started out null, and none of the refused calls may have written a player into
    // it.
    EXPECT_EQ(player, nullptr);
    PlayerHandle good;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_COMPACT, &good.player), QUILL_OK);
    std::int16_t pcm[8];
    EXPECT_EQ(quill_render_int16(good.player, pcm, -1), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_render_int16(good.player, nullptr, 4), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_render_int16(nullptr, pcm, 4), QUILL_ERROR_ARGUMENT);
    // A count of zero frames is accepted and renders nothing.
    EXPECT_EQ(quill_render_int16(good.player, pcm, 0), QUILL_OK);
    // Tracks 0 to 31 are valid (muting all 32 works below), so 32 and -1 are refused.
    EXPECT_EQ(quill_mute_track(good.player, 32, 1), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_mute_track(good.player, -1, 1), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_set_stereo(good.player, -1), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_set_stereo(good.player, 101), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_set_stereo(nullptr, 50), QUILL_ERROR_ARGUMENT);
    EXPECT_EQ(quill_player_set_stereo(good.player, 0), QUILL_OK);
    EXPECT_EQ(quill_player_set_stereo(good.player, 100), QUILL_OK);
}

// The stereo width through the interface: 100 keeps the bits, 0 gives both
// sides their mid, and between them the side shrinks while the mid stays.
// The width is the player's, not its render state's: after a seek, and set
// back to 100 in the middle of a block, the bits are the plain player's again.
TEST(LibraryApi, StereoWidthNarrowsTheFramesHandedOut) {
    SongHandle song;
    ASSERT_EQ(quill_song_load_file(corpus("bomberclone-data--zb-tnt.xm").c_str(), &song.song, nullptr, 0), QUILL_OK);
    constexpr std::int32_t frames = 30000;
    PlayerHandle plain;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &plain.player), QUILL_OK);
    std::vector<float> wide(2 * frames);
    ASSERT_EQ(quill_render_float(plain.player, wide.data(), frames), QUILL_OK);
    std::int32_t apart = 0;
    // Counts the frames whose two sides differ. More than 15000 of the 30000 must differ, or
    // narrowing the stereo would show nothing.
    for (std::int32_t i = 0; i < frames; ++i) apart += wide[2 * i] != wide[2 * i + 1];
    ASSERT_GT(apart, frames / 2) << "a song panned to the middle would prove nothing";
    for (const std::int32_t percent : {100, 0, 25, 70}) {
        SCOPED_TRACE(percent);
        PlayerHandle player;
        ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &player.player), QUILL_OK);
        ASSERT_EQ(quill_player_set_stereo(player.player, percent), QUILL_OK);
        std::vector<float> narrow(2 * frames);
        ASSERT_EQ(quill_render_float(player.player, narrow.data(), 1000), QUILL_OK);
        // The narrow render is made as 1000 frames and then 29000 frames written 2000 floats in,
        // so the width has to hold across calls.
        ASSERT_EQ(quill_render_float(player.player, narrow.data() + 2000, frames - 1000), QUILL_OK);
        if (percent == 100) {
            EXPECT_EQ(std::memcmp(narrow.data(), wide.data(), narrow.size() * sizeof(float)), 0);
            continue;
        }
        for (std::int32_t i = 0; i < frames; ++i) {
            const float left = wide[2 * i], right = wide[2 * i + 1];
            // Mid is the average of the sides, and side is half their difference. For left 0.5 and
            // right 0.3, mid is 0.4 and side is 0.1.
            const float mid = (left + right) / 2, side = (left - right) / 2;
            if (percent == 0) {
                ASSERT_EQ(narrow[2 * i], narrow[2 * i + 1]) << "frame " << i;
                ASSERT_EQ(narrow[2 * i], mid) << "frame " << i;
                continue;
            }
            // Float rounding, at most a few steps of the louder side's last bit.
            const float tolerance = 4e-7f * (std::fabs(left) + std::fabs(right) + 1);
            ASSERT_NEAR((narrow[2 * i] + narrow[2 * i + 1]) / 2, mid, tolerance) << "frame " << i;
            // The side is scaled by the width: at 25 %, a side of 0.1 must come out as 0.025,
            // while the mid stays 0.4.
            ASSERT_NEAR((narrow[2 * i] - narrow[2 * i + 1]) / 2, side * percent / 100, tolerance) << "frame " << i;
        }
    }
    // A seek, then full width again from the middle of a block: the plain
    // player's bits from there on.
    PlayerHandle changing;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &changing.player), QUILL_OK);
    ASSERT_EQ(quill_player_set_stereo(changing.player, 0), QUILL_OK);
    // Seeks to frame 10000 while the width is 0, so the 500 frames that follow must have equal
    // sides.
    ASSERT_EQ(quill_seek_frame(changing.player, 10000), QUILL_OK);
    std::vector<std::int16_t> mono = api_render(changing.player, 500);
    for (std::size_t i = 0; i < mono.size(); i += 2) ASSERT_EQ(mono[i], mono[i + 1]) << "frame " << i / 2;
    ASSERT_EQ(quill_player_set_stereo(changing.player, 100), QUILL_OK);
    // The plain player is at frame 30000 from its earlier render, so it seeks to 10500, where the
    // changing player now stands.
    ASSERT_EQ(quill_seek_frame(plain.player, 10500), QUILL_OK);
    EXPECT_EQ(api_render(changing.player, 5000), api_render(plain.player, 5000));
}

TEST(LibraryApi, ASongHeldByAPlayerIsNotFreed) {
    quill_song* song = nullptr;
    ASSERT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, &song, nullptr, 0), QUILL_OK);
    quill_player* first = nullptr;
    quill_player* second = nullptr;
    ASSERT_EQ(quill_player_create(song, 44100, QUILL_REPLAY_COMPACT, &first), QUILL_OK);
    ASSERT_EQ(quill_player_create(song, 44100, QUILL_REPLAY_TRACKER, &second), QUILL_OK);
    // Each player holds the song, so it stays BUSY until the last of the two is freed.
    EXPECT_EQ(quill_song_free(song), QUILL_ERROR_BUSY);
    quill_player_free(first);
    EXPECT_EQ(quill_song_free(song), QUILL_ERROR_BUSY);
    // Still whole: the player that holds it plays on.
    const std::vector<std::int16_t> pcm = api_render(second, 44100);
    EXPECT_NE(pcm, std::vector<std::int16_t>(pcm.size(), 0));
    quill_player_free(second);
    EXPECT_EQ(quill_song_free(song), QUILL_OK);
    // Freeing a null song returns QUILL_OK, and a null player is accepted as well.
    EXPECT_EQ(quill_song_free(nullptr), QUILL_OK);
    quill_player_free(nullptr);
}

TEST(LibraryApi, SeekAndPositionFollowTheSong) {
    SongHandle song;
    ASSERT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, &song.song, nullptr, 0), QUILL_OK);
    for (const quill_replay replay : {QUILL_REPLAY_COMPACT, QUILL_REPLAY_TRACKER}) {
        PlayerHandle player;
        ASSERT_EQ(quill_player_create(song.song, 44100, replay, &player.player), QUILL_OK);
        quill_position at = quill_player_position(player.player);
        EXPECT_EQ(at.order, 0);
        EXPECT_EQ(at.row, 0);
        ASSERT_EQ(quill_seek(player.player, 5), QUILL_OK);
        // 884 frames are one block, enough to leave the seek target but not to pass row 1.
        api_render(player.player, 884);  // one block: row 0 and a little of row 1 at most
        at = quill_player_position(player.player);
        EXPECT_EQ(at.order, 5) << replay;
        EXPECT_LE(at.row, 1) << replay;
        api_render(player.player, 44100);
        at = quill_player_position(player.player);
        EXPECT_TRUE(at.order > 5 || at.row > 1) << replay << ": a second later the song has moved on";
        // An order past the song's end plays from the first position instead of failing.
        ASSERT_EQ(quill_seek(player.player, 1000), QUILL_OK);  // outside the song: the first position
        api_render(player.player, 884);
        EXPECT_EQ(quill_player_position(player.player).order, 0) << replay;
    }
    // Seeking to an order gives what a play from the start reaches there,
    // when the song's speed and tempo have not changed on the way.
    PlayerHandle seeker;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_COMPACT, &seeker.player), QUILL_OK);
    ASSERT_EQ(quill_seek(seeker.player, 0), QUILL_OK);
    PlayerHandle fresh;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_COMPACT, &fresh.player), QUILL_OK);
    api_render(seeker.player, 1000);
    ASSERT_EQ(quill_seek(seeker.player, 0), QUILL_OK);
    // The seeker played 1000 frames and then sought back to order 0. Its next 5000 frames must
    // match a fresh player's.
    EXPECT_EQ(api_render(seeker.player, 5000), api_render(fresh.player, 5000));
}

TEST(LibraryApi, MutedTracksAreSilentAndComeBack) {
    SongHandle song;
    ASSERT_EQ(quill_song_load_file(corpus("gemdropx--2force.xm").c_str(), &song.song, nullptr, 0), QUILL_OK);
    PlayerHandle player;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_TRACKER, &player.player), QUILL_OK);
    // Every track from 0 to 31 is muted. A whole second must then be zeros, and unmuting must
    // bring the sound back.
    for (int track = 0; track < 32; ++track) ASSERT_EQ(quill_mute_track(player.player, track, 1), QUILL_OK);
    const std::vector<std::int16_t> muted = api_render(player.player, 44100);
    EXPECT_EQ(muted, std::vector<std::int16_t>(muted.size(), 0));
    for (int track = 0; track < 32; ++track) ASSERT_EQ(quill_mute_track(player.player, track, 0), QUILL_OK);
    const std::vector<std::int16_t> heard = api_render(player.player, 44100);
    EXPECT_NE(heard, std::vector<std::int16_t>(heard.size(), 0));
}

// On the test device: the device plays, rendering waits its turn, and a stop
// brings the player back to the start for rendering.
TEST(LibraryApi, DeviceStartAndStop) {
    // The test clock device is chosen and its position set to 0, so the device starts from a known
    // state.
    wave_backend_select(WaveBackend::test_clock);
    test_device_set_position(0);
    SongHandle song;
    ASSERT_EQ(quill_song_load_memory(embedded_module, embedded_module_size, &song.song, nullptr, 0), QUILL_OK);
    PlayerHandle player;
    ASSERT_EQ(quill_player_create(song.song, 44100, QUILL_REPLAY_COMPACT, &player.player), QUILL_OK);
    // Recorded before the device starts. A stopped or failed device must bring the player back to
    // exactly these frames.
    const std::vector<std::int16_t> start = api_render(player.player, 2000);
    ASSERT_EQ(quill_device_start(player.player), QUILL_OK);
    std::int16_t pcm[8];
    // While the device plays the player, a direct render is refused with BUSY.
    EXPECT_EQ(quill_render_int16(player.player, pcm, 4), QUILL_ERROR_BUSY);
    // A seek waits for the feeding thread to take it; this device stands
    // still, so after a second it is refused and the player left as it was.
    EXPECT_EQ(quill_seek(player.player, 3), QUILL_ERROR_BUSY);
    // The song is held by the playing player, so freeing it is refused.
    EXPECT_EQ(quill_song_free(song.song), QUILL_ERROR_BUSY);
    EXPECT_EQ(quill_device_stop(player.player), QUILL_OK);
    EXPECT_EQ(api_render(player.player, 2000), start);

    // Makes opening the device fail, to check the error code and that the player is left at the
    // start.
    test_device_log().fail_open = true;
    EXPECT_EQ(quill_device_start(player.player), QUILL_ERROR_DEVICE);
    test_device_log().fail_open = false;
    EXPECT_EQ(api_render(player.player, 2000), start) << "a failed start leaves the player at the start";
    // Sets the wave backend back to sdl after the test clock.
    wave_backend_select(WaveBackend::sdl);
}

}  // namespace
