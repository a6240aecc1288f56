#include "app/list_player.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/no_sound.h"
#include "app/player_keys.h"
#include "app/play_order.h"
#include "app/song_credit.h"
#include "app/song_list.h"
#include "app/status_line.h"
#include "app/texts.h"
#include "device/device.h"
#include "module/module.h"
#include "module/song_file.h"
#include "sequencer/song_choice.h"
#include "platform/console_events.h"
#include "platform/console_keys.h"
#include "platform/console_lines.h"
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
// Songs loaded lately, kept for the jumps back and forth between them.
constexpr std::size_t recent_songs_kept = 4;
// The ring leaves a copy of its render state this often, so that a seek
// renders at most this much more than the distance it asks for.
constexpr std::int64_t checkpoint_frames = std::int64_t{10} * mix_rate;

struct PlayerFree {
    void operator()(Player* player) const { player_free(player); }
};
using OwnedPlayer = std::unique_ptr<Player, PlayerFree>;

// The render state at a frame of a song, with the tracks muted as then.
struct Checkpoint {
    std::int64_t frame;
    std::uint32_t muted_tracks;
    OwnedPlayer state;
};

// A loaded song and what its dry runs found, shared by every start of it on
// the ring. The list player holds them, and lets one go once no start of it
// is on the ring and it was not loaded lately.
struct LoadedSong {
    Module* module = nullptr;
    std::size_t index = 0;      // in the list
    std::int64_t total_frames = -1;  // its natural length, -1 when it has none (the status line)
    std::int64_t end_frame = -1;     // where the next song starts; -1 never (--loop)
    std::vector<Checkpoint> checkpoints;  // by frame
    LoadedSong() = default;
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;
    ~LoadedSong() {
        checkpoints.clear();  // before the song they point into
        module_release(module);
    }
};
// Plain pointers, not std::shared_ptr: its atomic count would bring the
// thread and unwinding runtimes into the Windows program (about 70 KB).
using SongRef = LoadedSong*;

// The order's songs as they come, kept: previous and next walk through it.
struct LineupSong {
    std::size_t index;    // in the list
    std::int32_t number;  // in its pass through the list, from 1
};

// A start of a song on the ring: a song of the list, or a jump in it.
struct ListSong {
    SongRef song;
    std::size_t lineup_at;
    Player* start;             // its prepared start, queued on the player; null for the first song
    std::int64_t start_frame;  // the song's frame it starts at
    std::uint32_t serial;      // the ring's count of songs when it starts
    bool dropped;              // jumped over: never to be heard
    bool same_as_heard;        // a jump within the song heard: no credit line
};

struct ListPlay {
    const Command* command;
    SongList list;
    PlayOrder order;
    std::vector<bool> failed;   // named once as skipped; not tried again
    bool skipped;
    std::vector<LineupSong> lineup;
    bool order_done;            // the order gives no more songs
    bool list_done;             // nothing loads after the last song queued
    std::deque<ListSong> songs;  // from the song heard to the last one queued
    std::list<LoadedSong> loaded;
    std::deque<SongRef> recent;  // the songs loaded last, newest first
    std::uint32_t next_serial;
    Player* player;
    bool sound;
    bool quit;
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

// The lineup's song at `at`, taking the next from the order when needed;
// false past the order's end.
bool lineup_has(ListPlay& play, std::size_t at) {
    while (play.lineup.size() <= at && !play.order_done) {
        std::size_t index = 0;
        // Every song failed: a repeat for ever would go round for nothing.
        const bool all_failed =
            std::all_of(play.failed.begin(), play.failed.end(), [](bool failed) { return failed; });
        if (all_failed || !play_order_next(play.order, index)) {
            play.order_done = true;
            break;
        }
        play.lineup.push_back({index, static_cast<std::int32_t>(play.order.next)});
    }
    return at < play.lineup.size();
}

SongRef load_song(ListPlay& play, std::size_t index) {
    for (const SongRef& song : play.recent)
        if (song->index == index) return song;
    const SongLoad load = song_load_chosen(play.list.paths[index].c_str(), play.command->song_replay());
    if (!load.module) {
        // A song alone is not skipped: it is what failed.
        tell(play.list.paths.size() > 1 ? "skipping: " + load.message : load.message);
        play.failed[index] = true;
        play.skipped = true;
        return nullptr;
    }
    if (!load.warning.empty()) tell("warning: " + load.warning);
    LoadedSong* song = &play.loaded.emplace_front();
    song->module = load.module;
    song->index = index;
    song->end_frame = song_end_frame(load.module, play.command->loop, song->total_frames);
    play.recent.push_front(song);
    if (play.recent.size() > recent_songs_kept) play.recent.pop_back();
    return song;
}

// The first song from lineup position `at` on (step +1) or back (step -1)
// that loads; `at` is left on it. Null when none does.
SongRef load_from(ListPlay& play, std::size_t& at, int step) {
    for (;;) {
        if (!lineup_has(play, at)) return nullptr;
        const std::size_t index = play.lineup[at].index;
        if (!play.failed[index])
            if (SongRef song = load_song(play, index)) return song;
        if (step < 0 && at == 0) return nullptr;
        at += step;
    }
}

// The latest checkpoint of `song` at or before `frame` with the tracks
// muted as `muted`; null when there is none.
const Checkpoint* checkpoint_before(const LoadedSong& song, std::int64_t frame, std::uint32_t muted) {
    const Checkpoint* best = nullptr;
    for (const Checkpoint& checkpoint : song.checkpoints)
        if (checkpoint.frame <= frame && checkpoint.muted_tracks == muted) best = &checkpoint;
    return best;
}

// A player set up to start `song` at `frame` (or at order position `order`
// when it is not -1 and never reached from the start), muted as the ring is:
// rendered into nothing from the song's start, or from a checkpoint before
// the frame. Null when memory fails.
Player* song_start(const ListPlay& play, const LoadedSong& song, std::int64_t frame, std::int32_t order = -1) {
    Player* start = player_create(mix_rate);
    if (!start || !output_prepare(start, song.module)) {
        player_free(start);
        return nullptr;
    }
    const std::uint32_t muted = play.player->muted_tracks.load();
    start->muted_tracks.store(muted);
    if (order >= 0) {
        player_seek(start, order);
    } else if (const Checkpoint* checkpoint = checkpoint_before(song, frame, muted)) {
        player_take_render_state(start, checkpoint->state.get());
        player_render_skip(start, frame - checkpoint->frame);
    } else if (frame > 0) {
        player_seek_frame(start, frame);
    }
    start->end_frame = song.end_frame;
    return start;
}

// An empty player for the ring to leave its next checkpoint in.
void lend_checkpoint(ListPlay& play, Player* empty) {
    if (!empty) {
        empty = player_create(mix_rate);
        if (!empty || !output_prepare(empty, play.songs.front().song->module)) {
            player_free(empty);
            return;
        }
    }
    player_lend_checkpoint(play.player, empty);
}

// Files the ring's checkpoint under its song, and lends another player.
void keep_checkpoint(ListPlay& play) {
    Player* filled = player_take_checkpoint(play.player);
    if (!filled) return;
    for (const ListSong& entry : play.songs) {
        if (entry.serial != filled->song_serial) continue;
        std::vector<Checkpoint>& checkpoints = entry.song->checkpoints;
        const std::int64_t frame = filled->rendered_frames;
        auto at = std::find_if(checkpoints.begin(), checkpoints.end(),
                               [&](const Checkpoint& checkpoint) { return checkpoint.frame >= frame; });
        // One near another adds nothing (a seek back plays over old ground).
        const bool close_by = (at != checkpoints.end() && at->frame - frame < checkpoint_frames / 2) ||
                          (at != checkpoints.begin() && frame - std::prev(at)->frame < checkpoint_frames / 2);
        if (close_by) break;
        checkpoints.insert(at, Checkpoint{frame, filled->muted_tracks.load(), OwnedPlayer(filled)});
        filled = nullptr;
        break;
    }
    lend_checkpoint(play, filled);
}

// Lets go of the songs no start on the ring plays and that were not loaded
// lately: the ring has moved past them.
void release_unused(ListPlay& play) {
    play.loaded.remove_if([&](const LoadedSong& song) {
        const auto is_it = [&](const auto& other) { return other == &song; };
        const bool on_ring = std::any_of(play.songs.begin(), play.songs.end(),
                                         [&](const ListSong& entry) { return entry.song == &song; });
        return !on_ring && std::none_of(play.recent.begin(), play.recent.end(), is_it);
    });
}

// Frames queued beyond the song the ring plays now.
std::int64_t frames_queued(const ListPlay& play) {
    const std::uint32_t ring_song = player_songs_taken(play.player);
    std::int64_t frames = 0;
    for (const ListSong& song : play.songs)
        if (!song.dropped && song.serial > ring_song) frames += song.song->end_frame - song.start_frame;
    return frames;
}

// Songs queued and not yet taken by the ring, jumped over or not.
std::uint32_t songs_waiting(const ListPlay& play) {
    return play.songs.back().serial - player_songs_taken(play.player);
}

// Keeps songs queued ahead of the ring: loaded, set up at their start and
// handed to the player. One place of its queue stays free for a jump.
void queue_songs(ListPlay& play) {
    while (!play.list_done) {
        const ListSong& last = play.songs.back();
        if (last.song->end_frame < 0 || frames_queued(play) >= queue_ahead_frames) return;
        if (songs_waiting(play) >= static_cast<std::uint32_t>(SONG_QUEUE_SIZE - 1)) return;
        std::size_t at = last.lineup_at + 1;
        SongRef song = load_from(play, at, +1);
        if (!song) {
            play.list_done = true;
            return;
        }
        Player* start = song_start(play, *song, 0);
        if (!start) {
            tell("skipping: out of memory for the next song");
            play.skipped = true;
            play.list_done = true;
            return;
        }
        player_queue_song(play.player, start);  // there is room: this thread alone queues
        play.songs.push_back({song, at, start, 0, ++play.next_serial, false, false});
    }
}

void show_credit(ListPlay& play, const ListSong& song) {
    if (!song.same_as_heard) status_line_print_above(play.status, song_credit_line(*song.song->module));
    // One song alone is no list: no song field.
    const bool list = play.list.paths.size() > 1;
    status_line_song(play.status, song.song->module, song.song->total_frames,
                     list ? play.lineup[song.lineup_at].number : 0,
                     list ? static_cast<std::int32_t>(play.list.paths.size()) : 0);
}

// The ring goes on at once with `song` from `frame` (or order position
// `order`): queued, and every song queued before it dropped. False when the
// queue has no room (jumps faster than the ring takes them) or memory fails.
bool jump(ListPlay& play, const SongRef& song, std::size_t lineup_at, std::int64_t frame, std::int32_t order = -1) {
    if (!play.sound || songs_waiting(play) >= static_cast<std::uint32_t>(SONG_QUEUE_SIZE)) return false;
    Player* start = song_start(play, *song, frame, order);
    if (!start) return false;
    const bool same_as_heard = lineup_at == play.songs.front().lineup_at;
    for (std::size_t i = 1; i < play.songs.size(); ++i) play.songs[i].dropped = true;
    player_queue_song(play.player, start);
    play.songs.push_back({song, lineup_at, start, start->rendered_frames, ++play.next_serial, false, same_as_heard});
    player_skip_to_song(play.player, play.next_serial);
    play.list_done = false;
    return true;
}

// The song after the one heard, or the end of the list when there is none.
void next_song(ListPlay& play) {
    std::size_t at = play.songs.front().lineup_at + 1;
    if (SongRef song = load_from(play, at, +1))
        jump(play, song, at, 0);
    else
        play.quit = true;
}

void previous_song(ListPlay& play) {
    const ListSong& heard = play.songs.front();
    if (heard.lineup_at > 0) {
        std::size_t at = heard.lineup_at - 1;
        if (SongRef song = load_from(play, at, -1)) {
            jump(play, song, at, 0);
            return;
        }
    }
    jump(play, heard.song, heard.lineup_at, 0);  // the first song: from its start again
}

void seek_by(ListPlay& play, std::int64_t frames) {
    const ListSong& heard = play.songs.front();
    std::int64_t target = player_heard(play.player).frame + frames;
    if (target < 0) target = 0;
    if (heard.song->end_frame >= 0 && target >= heard.song->end_frame)
        next_song(play);
    else
        jump(play, heard.song, heard.lineup_at, target);
}

void step_order(ListPlay& play, std::int32_t step) {
    const ListSong& heard = play.songs.front();
    const Module* module = heard.song->module;
    const std::int32_t order = player_heard(play.player).position.order + step;
    if (order < 0) {
        jump(play, heard.song, heard.lineup_at, 0);
    } else if (order >= module->song_length) {
        next_song(play);
    } else {
        const std::int64_t frame = output_order_frame(module, mix_rate, order, length_limit_frames);
        // Never reached from the start: the order position itself, as a jump there.
        jump(play, heard.song, heard.lineup_at, frame, frame < 0 ? order : -1);
    }
}

void act_on(ListPlay& play, const KeyCommand& command) {
    Player* player = play.player;
    switch (command.action) {
    case KeyAction::none:
        return;
    case KeyAction::quit:
        play.quit = true;
        return;
    case KeyAction::show_keys:
        status_line_print_above(play.status, player_keys_help());
        return;
    default:
        break;
    }
    // The rest changes what plays: nothing to change without a device.
    if (!play.sound) return;
    switch (command.action) {
    case KeyAction::pause:
        player_set_paused(player, player->paused.load(std::memory_order_relaxed) == 0);
        return;
    case KeyAction::seek_back:
        seek_by(play, -std::int64_t{seek_step_seconds} * mix_rate);
        return;
    case KeyAction::seek_forward:
        seek_by(play, std::int64_t{seek_step_seconds} * mix_rate);
        return;
    case KeyAction::previous_order:
        step_order(play, -1);
        return;
    case KeyAction::next_order:
        step_order(play, +1);
        return;
    case KeyAction::next_song:
        next_song(play);
        return;
    case KeyAction::previous_song:
        previous_song(play);
        return;
    case KeyAction::toggle_track:
        player->muted_tracks.fetch_xor(std::uint32_t{1} << command.track);
        return;
    case KeyAction::unmute_all:
        player->muted_tracks.store(0);
        return;
    default:
        return;
    }
}

// The song heard moves on: the last song begun that is heard now leads the
// list; those before it are over, and songs jumped over go with them.
void follow_heard(ListPlay& play) {
    const HeardPosition heard = player_heard(play.player);
    std::size_t heard_at = 0;
    for (std::size_t i = 1; i < play.songs.size(); ++i)
        if (!play.songs[i].dropped && play.songs[i].serial <= heard.song) heard_at = i;
    if (heard_at == 0) return;
    play.songs.erase(play.songs.begin(), play.songs.begin() + static_cast<std::ptrdiff_t>(heard_at));
    show_credit(play, play.songs.front());
    release_unused(play);
}

// The main loop's key check: every key typed since the last pass acts; true
// when one ends the program.
bool list_keys() {
    ListPlay& play = *playing;
    // A seek goes from the song heard, which may have changed since the last pass.
    if (play.sound) follow_heard(play);
    ConsoleKey keys[16];
    const std::size_t count = console_keys_read(keys, std::size(keys));
    for (std::size_t i = 0; i < count && !play.quit; ++i) act_on(play, key_command(keys[i]));
    return play.quit;
}

// The keys are read by list_keys: the Escape key state is not asked, as that
// would take the console's keys for itself.
SHORT WINAPI no_key_state(int) { return 0; }

// Each pass of the main loop: songs the ring has taken lose their prepared
// start, the song heard moves on (its credit printed), more are queued.
void list_pass(Player* player) {
    ListPlay& play = *playing;
    if (!play.sound) {
        status_line_pass(play.status, player);
        return;
    }
    keep_checkpoint(play);
    const std::uint32_t taken = player_songs_taken(player);
    for (ListSong& song : play.songs)
        if (song.start && song.serial <= taken) {
            player_free(song.start);
            song.start = nullptr;
        }
    follow_heard(play);
    queue_songs(play);
    status_line_pass(play.status, player);
}

bool list_over(Player* player) {
    const ListPlay& play = *playing;
    if (!play.list_done || play.songs.size() != 1) return false;
    const ListSong& last = play.songs.front();
    const HeardPosition heard = player_heard(player);
    return last.song->end_frame >= 0 && heard.song == last.serial && heard.frame >= last.song->end_frame;
}

void release_all(ListPlay& play) {
    if (play.player) {
        player_stop(play.player);  // the ring lets go of what it was lent
        player_free(play.player->checkpoint_lent.exchange(nullptr));
        player_free(player_take_checkpoint(play.player));
    }
    player_free(play.player);
    for (ListSong& song : play.songs) player_free(song.start);
    play.songs.clear();
    play.recent.clear();
    play.loaded.clear();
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
    std::size_t first_at = 0;
    SongRef first = load_from(play, first_at, +1);
    if (!first) return 2;
    play.songs.push_back({first, first_at, nullptr, 0, 0, false, false});
    playing = &play;

    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND console_window = GetConsoleWindow();
    console_events_watch();
    SetConsoleTitleA(console_title);
    DWORD written = 0;
    console_write_cp437(output, console_banner.data(), static_cast<DWORD>(console_banner.size()), &written);

    // The first credit before the next songs load: what they say comes after it.
    status_line_start(play.status, output, first->module, first->total_frames);
    status_line_show_meters(play.status, console_speaks_utf8(output));
    show_credit(play, play.songs.front());

    play.player = player_create(mix_rate);
    bool& sound = play.sound;
    if (play.player && output_prepare(play.player, first->module)) {
        play.player->end_frame = first->end_frame;
        play.player->muted_tracks.store(command.muted_tracks);
        player_set_stereo(play.player, command.stereo_percent);
        // Levels cost a little mixing time: only when the meters show.
        play.player->levels_on.store(play.status.shown && play.status.meter_glyphs != nullptr);
        // A short ring, so that a key is heard at once: by default four
        // blocks, of which the refill thread, waking every 5 ms and mixing a
        // block in well under one, keeps two or more in hand.
        player_set_ring_length(play.player, command.buffer_ms);
        player_keep_checkpoints(play.player, checkpoint_frames);
        lend_checkpoint(play, nullptr);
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
              {no_key_state, GetForegroundWindow, player_get_order, Sleep, list_pass, list_keys,
               console_end_requested, sound ? list_over : nullptr});
    status_line_close(play.status);
    release_all(play);
    playing = nullptr;
    if (console_end_requested()) return static_cast<int>(console_control_exit_status);
    return play.skipped ? 1 : 0;
}
