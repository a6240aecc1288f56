// The player's keys as a listener types them into a real terminal, with
// SDL's disk driver capturing what is heard: the capture is pieces of the
// songs' renders, each piece starting where the key says, and the first
// frames of each piece tell how long a key takes to be heard.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quillamoro.h"
#include "tests/support/files.h"
#include "tests/support/on_terminal.h"
#include "xm_writer/xm_writer.h"

namespace {

using Frames = std::vector<std::uint32_t>;  // a stereo 16-bit frame as one number

const std::string program = std::string(QUILL_BIN_DIR) + "/quillamoro";
constexpr std::int64_t rate = 44100;
constexpr std::int64_t seek_step = 5 * rate;
constexpr std::int64_t row_frames = 6 * 882;

// Four patterns of 32 rows at speed 6 (3.84 s each), played twice (30.7 s),
// two tracks that never stop sounding: notes on track 1 every 8 rows, on
// track 2 between them.
std::vector<std::uint8_t> key_song(const std::string& name, std::uint8_t note) {
    XmSong song = xm_song_basic(2);
    song.name = name;
    song.speed = 6;
    std::vector<std::int16_t> wave;
    for (int i = 0; i < 50; ++i) wave.push_back(static_cast<std::int16_t>((i * 29 % 50 - 25) * 4));
    song.instruments[0].samples[0] = xm_sample_8bit(wave, XM_LOOP_FORWARD, 0, 50);
    song.patterns = {xm_pattern(32), xm_pattern(32), xm_pattern(32), xm_pattern(32)};
    song.orders = {0, 1, 2, 3, 0, 1, 2, 3};
    for (std::size_t pattern = 0; pattern < 4; ++pattern)
        for (std::size_t row = 0; row < 32; row += 4)
            xm_cell(song, pattern, row, row / 4 % 2) = {
                static_cast<std::uint8_t>(note + pattern * 2 + row / 8 + (row / 4 % 2) * 7), 1, 0, 0, 0};
    return xm_write(song);
}

// The song's render under the tracker replay, `muted` tracks (bit t) silenced
// from the start.
Frames render(const std::string& path, std::uint32_t muted = 0, std::int64_t frames = 31 * rate) {
    quill_song* song = nullptr;
    char reason[256];
    EXPECT_EQ(quill_song_load_file(path.c_str(), &song, reason, sizeof reason), QUILL_OK) << reason;
    quill_player* player = nullptr;
    EXPECT_EQ(quill_player_create(song, rate, QUILL_REPLAY_TRACKER, &player), QUILL_OK);
    for (int track = 0; track < 32; ++track)
        if (muted & (1u << track)) quill_mute_track(player, track, 1);
    Frames out(static_cast<std::size_t>(frames));
    quill_render_int16(player, reinterpret_cast<std::int16_t*>(out.data()), static_cast<std::int32_t>(frames));
    quill_player_free(player);
    quill_song_free(song);
    return out;
}

// Frames equal from a[i] and b[j] on.
std::size_t run_length(const Frames& a, std::size_t i, const Frames& b, std::size_t j) {
    std::size_t n = 0;
    while (i + n < a.size() && j + n < b.size() && a[i + n] == b[j + n]) ++n;
    return n;
}

Frames frames_of(const std::string& capture_path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(capture_path);
    Frames frames(bytes.size() / 4);
    if (!frames.empty()) std::memcpy(frames.data(), bytes.data(), frames.size() * 4);
    return frames;
}

std::size_t first_sound(const Frames& frames) {
    std::size_t at = 0;
    while (at < frames.size() && frames[at] == 0) ++at;
    return at;
}

// After the last frame of sound (the device may write silence after it stops).
std::size_t sound_end(const Frames& frames) {
    std::size_t end = frames.size();
    while (end > 0 && frames[end - 1] == 0) --end;
    return end;
}

// One piece of the capture: from capture frame `at`, frames of `song`'s
// render from its frame `from`.
struct Piece {
    std::size_t at;
    std::size_t song;
    std::int64_t from;
    std::size_t length;
};

// Where the capture goes on after a key: its song and the frames of it where
// the piece may start (the key's own time is known only roughly).
struct Expected {
    std::size_t song;
    std::int64_t lowest;
    std::int64_t highest;
};

// Splits the capture (from its first sound) into pieces of the renders: the
// first from song 0's start, each next one found by `next`, given the pieces
// so far. Stops at a piece that cannot be found, or at the capture's end.
std::vector<Piece> pieces_of(const Frames& capture, const std::vector<Frames>& renders,
                             const std::function<Expected(const std::vector<Piece>&)>& next, std::size_t count) {
    std::vector<Piece> pieces;
    const std::size_t start = first_sound(capture);
    std::size_t at = start;
    Piece piece{at, 0, static_cast<std::int64_t>(first_sound(renders[0])), 0};
    for (;;) {
        piece.length = run_length(capture, at, renders[piece.song], static_cast<std::size_t>(piece.from));
        pieces.push_back(piece);
        at += piece.length;
        if (at >= capture.size() || pieces.size() == count) return pieces;
        const Expected expected = next(pieces);
        Piece found{at, expected.song, -1, 0};
        std::size_t best = 0;
        for (std::int64_t from = std::max<std::int64_t>(0, expected.lowest); from <= expected.highest; ++from) {
            const std::size_t length = run_length(capture, at, renders[expected.song], static_cast<std::size_t>(from));
            if (length > best) {
                best = length;
                found.from = from;
            }
        }
        if (best < 4096 && at + best < capture.size()) return pieces;
        piece = found;
    }
}

struct KeyRun {
    TempDir folder;
    std::string capture = folder.file("device.raw");
    std::vector<std::string> songs;
    std::vector<Frames> renders;
    std::vector<std::int64_t> frames_at_key;  // the capture's frames when each key was typed
    std::string said;
    int status = -1;

    explicit KeyRun(const std::vector<std::pair<std::string, std::uint8_t>>& list) {
        for (const auto& [name, note] : list) {
            songs.push_back(folder.file(name + ".xm"));
            write_file_bytes(songs.back(), key_song(name, note));
            renders.push_back(render(songs.back()));
        }
    }

    std::int64_t captured() const {
        struct stat info {};
        return stat(capture.c_str(), &info) == 0 ? info.st_size / 4 : 0;
    }

    // Plays the songs, typing each key `gap` seconds after the one before
    // (the first `first` seconds after the status line shows, `gap` when
    // not given), then Escape.
    void play(const std::vector<std::string>& keys, double gap, const std::vector<std::string>& options = {},
              double first = 0) {
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), songs.begin(), songs.end());
        OnTerminal terminal(arguments,
                            {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "SDL_AUDIODRIVER=disk",
                             "SDL_DISKAUDIOFILE=" + capture},
                            80);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (terminal.said.find("Order ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            terminal.collect(10);
        for (const std::string& key : keys) {
            terminal.collect_for(frames_at_key.empty() && first > 0 ? first : gap);
            frames_at_key.push_back(captured());
            terminal.send(key);
        }
        terminal.collect_for(gap);
        terminal.send("\x1B");
        EXPECT_TRUE(terminal.wait_end(10)) << "still playing 10 s after Escape";
        said = terminal.said;
        status = terminal.status;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal.errors;
    }

    // Frames from the key's typing to its piece of the capture.
    double key_delay_ms(std::size_t key, const Piece& piece) const {
        return static_cast<double>(static_cast<std::int64_t>(piece.at) - frames_at_key[key]) * 1000.0 / rate;
    }
};

constexpr char right[] = "\x1B[C";
constexpr char left[] = "\x1B[D";
constexpr char up[] = "\x1B[A";
constexpr char down[] = "\x1B[B";

// A key is heard within about 100 ms; the bound leaves room for a loaded machine.
constexpr double key_delay_bound_ms = 250;

// The first key comes after the ring's first checkpoint (10 s), so that the
// seek starts from it.
TEST(PlayerKeys, ArrowsSeekExactlyAndAreHeardAtOnce) {
    KeyRun run({{"alpha", 49}});
    run.play({right, left, down, up}, 1.5, {}, 11.5);
    const Frames capture = frames_of(run.capture);
    constexpr std::int64_t pattern_frames = 32 * row_frames;
    // The arrows go from the frame heard when the key was read: within the
    // second before the piece starts.
    const auto next = [&](const std::vector<Piece>& pieces) -> Expected {
        const Piece& last = pieces.back();
        const std::int64_t heard = last.from + static_cast<std::int64_t>(last.length);
        switch (pieces.size()) {
        case 1: return {0, heard - rate + seek_step, heard + seek_step};
        case 2: return {0, heard - rate - seek_step, heard - seek_step};
        default: {
            // Up and down: to the start of an order position next to the one
            // heard (the key's time known within a second: either of two).
            const std::int64_t step = pieces.size() == 3 ? 1 : -1;
            const std::int64_t lowest = std::max<std::int64_t>(0, (heard - rate) / pattern_frames + step);
            const std::int64_t highest = std::max<std::int64_t>(0, heard / pattern_frames + step);
            for (std::int64_t order = lowest; order <= highest; ++order)
                if (run_length(capture, last.at + last.length, run.renders[0],
                               static_cast<std::size_t>(order * pattern_frames)) >= 4096)
                    return {0, order * pattern_frames, order * pattern_frames};
            return {0, lowest * pattern_frames, lowest * pattern_frames};
        }
        }
    };
    const std::vector<Piece> pieces = pieces_of(capture, run.renders, next, 5);
    for (const Piece& piece : pieces)
        std::printf("capture %zu: song %zu from %lld, %zu frames\n", piece.at, piece.song,
                    static_cast<long long>(piece.from), piece.length);
    ASSERT_EQ(pieces.size(), 5u) << "the capture is not the render's pieces the keys asked for";
    EXPECT_GT(pieces[4].length, static_cast<std::size_t>(rate)) << "the last piece runs to the end";
    for (std::size_t key = 0; key < 4; ++key) {
        const double delay = run.key_delay_ms(key, pieces[key + 1]);
        std::printf("key %zu heard %.0f ms after it was typed\n", key + 1, delay);
        RecordProperty("key_delay_ms_" + std::to_string(key + 1), static_cast<int>(delay));
        EXPECT_GT(delay, 0);
        EXPECT_LT(delay, key_delay_bound_ms);
    }
}

TEST(PlayerKeys, PauseHoldsThePositionAndPlaysOnFromIt) {
    KeyRun run({{"alpha", 49}});
    run.play({" ", " "}, 1.5);
    const Frames capture = frames_of(run.capture);
    const std::vector<Piece> pieces =
        pieces_of(capture, run.renders, [](const std::vector<Piece>&) { return Expected{0, 0, 0}; }, 1);
    const std::size_t paused_at = pieces[0].at + pieces[0].length;
    std::size_t silence = 0;
    while (paused_at + silence < capture.size() && capture[paused_at + silence] == 0) ++silence;
    EXPECT_GT(silence, static_cast<std::size_t>(rate)) << "about 1.5 s of pause";
    // On from the frame the pause began at.
    const std::size_t resumed = run_length(capture, paused_at + silence, run.renders[0],
                                           static_cast<std::size_t>(pieces[0].from) + pieces[0].length);
    EXPECT_GT(resumed, static_cast<std::size_t>(rate));
    EXPECT_NE(run.said.find("Paused"), std::string::npos) << "the status line says paused";
}

TEST(PlayerKeys, ADigitSilencesExactlyThatTrack) {
    KeyRun run({{"alpha", 49}});
    run.play({"1"}, 1.5);
    const Frames capture = frames_of(run.capture);
    const Frames muted = render(run.songs[0], 1u);
    ASSERT_NE(muted, run.renders[0]);
    const std::vector<Piece> pieces =
        pieces_of(capture, run.renders, [](const std::vector<Piece>&) { return Expected{0, 0, 0}; }, 1);
    const std::size_t changed = pieces[0].at + pieces[0].length;
    const std::int64_t song_frame = pieces[0].from + static_cast<std::int64_t>(pieces[0].length);
    // The track fades out over the tick it is muted in; then the capture is
    // the render with that track muted, to the end.
    constexpr std::size_t fade = 882 + 128;
    const std::size_t same = run_length(capture, changed + fade, muted, static_cast<std::size_t>(song_frame) + fade);
    EXPECT_GT(same, static_cast<std::size_t>(rate)) << "not the muted render after the key";
    EXPECT_GE(changed + fade + same, sound_end(capture)) << "differs from the muted render again";
}

TEST(PlayerKeys, NextAndPreviousMoveThroughTheList) {
    KeyRun run({{"alpha", 49}, {"beta", 56}, {"gamma", 61}});
    run.play({"n", "n", "p"}, 1.5);
    const std::vector<std::size_t> songs{1, 2, 1};
    const auto next = [&](const std::vector<Piece>& pieces) {
        return Expected{songs[pieces.size() - 1], 0, 0};
    };
    const std::vector<Piece> pieces = pieces_of(frames_of(run.capture), run.renders, next, 4);
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t key = 0; key < 3; ++key) {
        EXPECT_EQ(pieces[key + 1].song, songs[key]);
        EXPECT_LT(run.key_delay_ms(key, pieces[key + 1]), key_delay_bound_ms);
    }
    std::vector<std::string> credited;
    for (std::size_t at = run.said.find("Song: "); at != std::string::npos; at = run.said.find("Song: ", at + 1))
        credited.push_back(run.said.substr(at + 6, run.said.find("  ", at + 6) - at - 6));
    EXPECT_EQ(credited, (std::vector<std::string>{"alpha", "beta", "gamma", "beta"}));
}

TEST(PlayerKeys, MuteOptionSilencesTracksFromTheStart) {
    KeyRun run({{"alpha", 49}});
    run.play({}, 1.5, {"--mute", "2"});
    const Frames capture = frames_of(run.capture);
    const Frames muted = render(run.songs[0], 2u);
    const std::size_t start = first_sound(capture);
    EXPECT_GT(run_length(capture, start, muted, first_sound(muted)), static_cast<std::size_t>(rate));
}

}  // namespace
