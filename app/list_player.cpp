#include "app/list_player.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/no_sound.h"
#include "app/play_order.h"
#include "app/song_credit.h"
#include "app/song_list.h"
#include "app/status_line.h"
#include "app/texts.h"
#include "device/device.h"
#include "module/module.h"
#include "module/song_file.h"
#include "platform/console_events.h"
#include "platform/platform.h"
#include "platform/text_output.h"
#include "player/config.h"
#include "player/player.h"

namespace {

constexpr std::int64_t length_limit_frames = std::int64_t{30} * 60 * mix_rate;
// A song without a natural end ends as the program's own song does: four
// seconds after its last order position is first played.
constexpr std::int64_t after_last_order_frames = std::int64_t{countdown_ms} * mix_rate / 1000;
// Songs are loaded and queued this far beyond what the ring already holds,
// so that the ring never reaches a song's end with nothing to go on with.
constexpr std::int64_t queue_ahead_frames = std::int64_t{6} * mix_rate;

struct ListSong {
    Module* module;
    Player* start;             // its prepared start, queued on the player; null for the first song
    std::int64_t total_frames;  // its natural length, -1 when it has none (the status line)
    std::int64_t end_frame;    // where the next song starts; -1 never (--loop)
    std::int32_t number;       // in its pass through the list, from 1
    std::uint32_t serial;      // the ring's count of songs when it starts
};

struct ListPlay {
    const Command* command;
    SongList list;
    PlayOrder order;
    std::vector<bool> failed;   // named once as skipped; not tried again
    bool skipped;
    bool list_done;             // no more songs to load
    std::deque<ListSong> songs;  // from the song heard to the last one queued
    std::uint32_t next_serial;
    Player* player;
    bool sound;
    StatusLine status;
};

// One at a time: the main loop's hooks are plain functions.
ListPlay* playing = nullptr;

void tell(const std::string& line) {
    // Songs load ahead while the status line is up: it is wiped first, so
    // that the message starts a line of its own (and it comes back).
    if (playing) status_line_print_above(playing->status, "");
    text_write(stderr, "quillamoro: " + line + "\n");
    std::fflush(stderr);
}

std::int64_t song_end_frame(const Module* module, bool loop, std::int64_t& total_frames) {
    total_frames = output_song_frames(module, mix_rate, length_limit_frames);
    if (loop) return -1;
    if (total_frames >= 0) return total_frames;
    const std::int64_t last_order =
        output_order_frame(module, mix_rate, module->song_length - 1, length_limit_frames);
    return last_order >= 0 ? last_order + after_last_order_frames : length_limit_frames;
}

// The next song of the order that loads; false when none is left.
bool load_next(ListPlay& play, ListSong& song) {
    if (play.list_done) return false;
    std::size_t index = 0;
    while (play_order_next(play.order, index)) {
        if (play.failed[index]) {
            // Every song failed: a repeat for ever would go round for nothing.
            if (std::all_of(play.failed.begin(), play.failed.end(), [](bool failed) { return failed; })) break;
            continue;
        }
        const Replay replay = play.command->replay;
        const SongLoad load = song_load_file(play.list.paths[index].c_str(), replay, replay_tick_handler(replay));
        if (!load.module) {
            // A song alone is not skipped: it is what failed.
            tell(play.list.paths.size() > 1 ? "skipping: " + load.message : load.message);
            play.failed[index] = true;
            play.skipped = true;
            continue;
        }
        if (!load.warning.empty()) tell("warning: " + load.warning);
        song = ListSong{load.module, nullptr, -1, -1, static_cast<std::int32_t>(play.order.next), play.next_serial++};
        song.end_frame = song_end_frame(load.module, play.command->loop, song.total_frames);
        return true;
    }
    play.list_done = true;
    return false;
}

// Frames queued beyond the song the ring plays now.
std::int64_t frames_queued(const ListPlay& play) {
    const std::uint32_t ring_song = player_songs_taken(play.player);
    std::int64_t frames = 0;
    for (const ListSong& song : play.songs)
        if (song.serial > ring_song) frames += song.end_frame;
    return frames;
}

// Keeps songs queued ahead of the ring: loaded, set up at their start and
// handed to the player, as many as its queue holds.
void queue_songs(ListPlay& play) {
    for (;;) {
        const ListSong& last = play.songs.back();
        if (last.end_frame < 0 || frames_queued(play) >= queue_ahead_frames) return;
        if (last.serial - player_songs_taken(play.player) >= static_cast<std::uint32_t>(SONG_QUEUE_SIZE)) return;
        ListSong song{};
        if (!load_next(play, song)) return;
        song.start = player_create(mix_rate);
        if (!song.start || !output_prepare(song.start, song.module)) {
            tell("skipping: out of memory for the next song");
            player_free(song.start);
            module_release(song.module);
            play.skipped = true;
            --play.next_serial;
            continue;
        }
        song.start->end_frame = song.end_frame;
        player_queue_song(play.player, song.start);  // there is room: this thread alone queues
        play.songs.push_back(song);
    }
}

void show_credit(ListPlay& play, const ListSong& song) {
    const std::string credit = song_credit_line(*song.module);
    status_line_print_above(play.status, credit);
    // One song alone is no list: no song field.
    const bool list = play.list.paths.size() > 1;
    status_line_song(play.status, song.module, song.total_frames, list ? song.number : 0,
                     list ? static_cast<std::int32_t>(play.list.paths.size()) : 0);
}

// Each pass of the main loop: songs the ring has taken lose their prepared
// start, the song heard moves on (its credit printed), more are queued.
void list_pass(Player* player) {
    ListPlay& play = *playing;
    if (!play.sound) {
        status_line_pass(play.status, player);
        return;
    }
    const std::uint32_t taken = player_songs_taken(player);
    for (ListSong& song : play.songs)
        if (song.start && song.serial <= taken) {
            player_free(song.start);
            song.start = nullptr;
        }
    const HeardPosition heard = player_heard(player);
    while (play.songs.size() > 1 && heard.song >= play.songs[1].serial) {
        module_release(play.songs.front().module);
        play.songs.pop_front();
        show_credit(play, play.songs.front());
    }
    queue_songs(play);
    status_line_pass(play.status, player);
}

bool list_over(Player* player) {
    const ListPlay& play = *playing;
    if (!play.list_done || play.songs.size() != 1) return false;
    const ListSong& last = play.songs.front();
    const HeardPosition heard = player_heard(player);
    return last.end_frame >= 0 && heard.song == last.serial && heard.frame >= last.end_frame;
}

void release_all(ListPlay& play) {
    player_free(play.player);  // stops the device first
    for (ListSong& song : play.songs) {
        player_free(song.start);
        module_release(song.module);
    }
    play.songs.clear();
}

}  // namespace

int list_play(const Command& command) {
    ListPlay play{};
    play.command = &command;
    play.list = song_list_build(command.songs, command.playlists);
    for (const std::string& warning : play.list.warnings) tell("warning: " + warning);
    play.skipped = !play.list.warnings.empty();
    if (play.list.paths.empty()) {
        tell("no songs to play");
        return 2;
    }
    play.failed.assign(play.list.paths.size(), false);
    const std::uint64_t seed = command.seed_given ? command.seed : play_order_clock_seed();
    play.order = play_order_start(play.list.paths.size(), command.shuffle, seed, command.repeats);
    // The first song loads before anything is shown: when nothing loads, the
    // terminal is left as it was.
    ListSong first{};
    if (!load_next(play, first)) return 2;
    play.songs.push_back(first);
    playing = &play;

    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND console_window = GetConsoleWindow();
    console_events_watch();
    SetConsoleTitleA(console_title);
    DWORD written = 0;
    console_write_cp437(output, console_banner.data(), static_cast<DWORD>(console_banner.size()), &written);

    // The first credit before the next songs load: what they say comes after it.
    status_line_start(play.status, output, first.module, first.total_frames);
    show_credit(play, first);

    play.player = player_create(mix_rate);
    bool& sound = play.sound;
    if (play.player && output_prepare(play.player, first.module)) {
        play.player->end_frame = first.end_frame;
        queue_songs(play);  // before the ring's first fill: a short first song goes straight on
        sound = player_start_device(play.player) != 0;
    }
    if (!sound) {
        const NoSound action = no_sound_action(true, console_window != nullptr);
        tell(no_sound_line(play.player ? play.player->wave_out_open_result : MMSYSERR_NOMEM));
        if (action == NoSound::tell_and_exit) {
            release_all(play);
            playing = nullptr;
            return exit_nothing_can_end;
        }
    }
    play.status.silent = !sound;
    main_loop(play.player, console_window, no_end_order,
              {GetAsyncKeyState, GetForegroundWindow, player_get_order, Sleep, list_pass,
               console_escape_typed, console_end_requested, sound ? list_over : nullptr});
    status_line_close(play.status);
    release_all(play);
    playing = nullptr;
    if (console_end_requested()) return static_cast<int>(console_control_exit_status);
    return play.skipped ? 1 : 0;
}
