// The public C interface over the player layer. Each song holds its records
// loaded for each replay of its format (an XM's two replays read a few header
// fields differently; a MOD has protracker alone); each quill_player is a
// Player with the song it plays.
#include "quillamoro.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "module/module.h"
#include "module/song_file.h"
#include "device/device.h"
#include "player/player.h"
#include "platform/platform.h"
#include "sequencer/channel.h"

// Slots in modules are indexed by static_cast<int>(Replay). The struct is placed with new in
// LocalAlloc memory, so it is ended by quill_song_free: destructor first, then LocalFree.
struct quill_song {
    Module* modules[REPLAY_COUNT];     // by replay; null where that replay could not load it
    std::atomic<std::int32_t> players;  // players created for it and not yet freed
};

// Made by quill_player_create, which adds one to the song's players. module is the slot of the
// replay chosen then, and seeks, device start and device stop all prepare from it.
struct quill_player {
    Player* player;
    quill_song* song;
    const Module* module;
};

namespace {

// Dry runs stop at this many seconds times the mix rate: at 48000 frames a second, 1800 * 48000 =
// 86,400,000 frames.
constexpr std::int64_t LENGTH_LIMIT_SECONDS = 30 * 60;

// Copies at most reason_size - 1 bytes and always ends with a NUL: with reason_size 8, "out of
// memory" becomes "out of ". A null buffer or a size of zero gets nothing written.
void copy_reason(const std::string& text, char* reason, size_t reason_size) {
    if (!reason || reason_size == 0) return;
    const size_t length = text.size() < reason_size - 1 ? text.size() : reason_size - 1;
    std::memcpy(reason, text.data(), length);
    reason[length] = '\0';
}

// Folds the load statuses into three public codes. Trouble reaching the file gives FILE, memory
// gives MEMORY, and anything about the content gives FORMAT. FORMAT is also the answer for a
// status outside the switch.
quill_error error_of(SongLoadStatus status) {
    switch (status) {
    case SongLoadStatus::loaded: return QUILL_OK;
    case SongLoadStatus::missing:
    case SongLoadStatus::unreadable:
    case SongLoadStatus::not_regular_file:
    case SongLoadStatus::too_large: return QUILL_ERROR_FILE;
    case SongLoadStatus::out_of_memory: return QUILL_ERROR_MEMORY;
    case SongLoadStatus::not_xm:
    case SongLoadStatus::cut_short:
    case SongLoadStatus::unsupported:
    case SongLoadStatus::wrong_replay: return QUILL_ERROR_FORMAT;
    }
    return QUILL_ERROR_FORMAT;
}

// False for any value but the three public replay constants; callers turn that into
// QUILL_ERROR_ARGUMENT or -1.
bool replay_of(quill_replay replay, Replay& out) {
    if (replay == QUILL_REPLAY_COMPACT) out = Replay::compact;
    else if (replay == QUILL_REPLAY_TRACKER) out = Replay::tracker;
    else if (replay == QUILL_REPLAY_PROTRACKER) out = Replay::protracker;
    else return false;
    return true;
}

// Loads the bytes for each replay of their format, the programs' choice
// first: a MOD for protracker alone; an XM for tracker, then compact. The song
// stands when its first replay loads it (the `compact` replay refuses a few
// files the tracker reads); the reason given is that replay's, which reads
// the most files.
quill_error load_song(const std::uint8_t* bytes, std::int32_t size, const std::string& name, quill_song** song,
                      char* reason, size_t reason_size) {
    // A null song pointer is refused before anything is written. Past this point *song is null on
    // every failure, and reason is empty on success.
    if (!song) return QUILL_ERROR_ARGUMENT;
    *song = nullptr;
    copy_reason("", reason, reason_size);
    void* memory = LocalAlloc(LMEM_ZEROINIT, sizeof(quill_song));
    if (!memory) return QUILL_ERROR_MEMORY;
    auto* loaded = new (memory) quill_song{};
    const Replay first = song_default_replay(bytes, size);
    // Each load stores its module, null or not, in its replay's slot. Whatever loaded then belongs
    // to the song and is released by quill_song_free, on the failure path too.
    const auto load = [&](Replay replay) {
        SongLoad load = song_load_memory(bytes, size, name, replay, replay_tick_handler(replay));
        loaded->modules[static_cast<int>(replay)] = load.module;
        return load;
    };
    SongLoad main = load(first);
    // Only an XM first tried with tracker is loaded again with compact. Compact refusing the file
    // leaves the song standing with that slot empty. Only compact running out of memory replaces
    // the main result, so the whole load fails with QUILL_ERROR_MEMORY.
    if (first == Replay::tracker && main.status != SongLoadStatus::out_of_memory) {
        const SongLoad compact = load(Replay::compact);
        if (compact.status == SongLoadStatus::out_of_memory) main = compact;
    }
    // players is still zero here, so quill_song_free cannot answer BUSY and frees the partly
    // loaded song.
    if (!main.module || main.status == SongLoadStatus::out_of_memory) {
        quill_song_free(loaded);
        copy_reason(main.message, reason, reason_size);
        return error_of(main.status);
    }
    *song = loaded;
    return QUILL_OK;
}

// The messages are built in std::string, which may throw when memory fails;
// no exception leaves the library.
template <typename Call>
quill_error guarded(Call call) {
#if defined(__cpp_exceptions)
    // Any exception thrown by the call comes back as QUILL_ERROR_MEMORY; built without exception
    // support, the call runs bare.
    try {
        return call();
    } catch (...) {
        return QUILL_ERROR_MEMORY;
    }
#else
    return call();
#endif
}

// A player with a PCM ring counts as playing on the device. Direct rendering is then refused, and
// seeks go through a second player.
bool on_device(const quill_player* player) { return player->player->pcm_ring != nullptr; }

// A seek: done on the player itself, or while it plays on the device, on a
// second player of the same song, whose state the refill thread then takes
// between two blocks.
template <typename Seek>
quill_error seek_with(quill_player* player, Seek seek) {
    if (!on_device(player)) {
        seek(player->player);
        return QUILL_OK;
    }
    // The working player matches the heard one in mix rate, module, muted tracks and level
    // metering, so the state it hands over sounds as the heard player would after the seek.
    Player* work = player_create(player->player->mix_rate);
    if (!work || !output_prepare(work, player->module)) {
        player_free(work);
        return QUILL_ERROR_MEMORY;
    }
    work->muted_tracks.store(player->player->muted_tracks.load());
    work->levels_on.store(player->player->levels_on.load());
    seek(work);
    // A refused hand-over is reported as QUILL_ERROR_BUSY; the working player is freed either way.
    const bool taken = player_hand_state(player->player, work);
    player_free(work);
    return taken ? QUILL_OK : QUILL_ERROR_BUSY;
}

}  // namespace

extern "C" {

const char* quill_version_text(void) { return "1.3.0"; }

const char* quill_error_text(quill_error error) {
    switch (error) {
    case QUILL_OK: return "no error";
    case QUILL_ERROR_ARGUMENT: return "invalid argument";
    case QUILL_ERROR_MEMORY: return "out of memory";
    case QUILL_ERROR_FILE: return "the file cannot be read";
    case QUILL_ERROR_FORMAT: return "not a song this player can load";
    case QUILL_ERROR_BUSY: return "in use";
    case QUILL_ERROR_DEVICE: return "no sound device";
    }
    return "unknown error";
}

quill_error quill_song_load_memory(const void* bytes, size_t size, quill_song** song, char* reason,
                                   size_t reason_size) {
    // Null bytes are accepted only with a size of zero, which goes on to the loader.
    if (!bytes && size > 0) return QUILL_ERROR_ARGUMENT;
    // Refused here, before size is cast to int32 for load_song. *song is nulled only when the
    // caller passed somewhere to put it.
    if (size > static_cast<size_t>(SONG_FILE_MAX_BYTES)) {
        if (song) *song = nullptr;
        copy_reason("the song is too large", reason, reason_size);
        return QUILL_ERROR_FILE;
    }
    return guarded([&] {
        return load_song(static_cast<const std::uint8_t*>(bytes), static_cast<std::int32_t>(size), "the song", song,
                         reason, reason_size);
    });
}

quill_error quill_song_load_file(const char* path, quill_song** song, char* reason, size_t reason_size) {
    if (!path) return QUILL_ERROR_ARGUMENT;
    return guarded([&] {
        // Read once: each replay loads the same bytes.
        SongFileBytes file = song_file_read(path);
        if (!file.bytes) {
            if (song) *song = nullptr;
            copy_reason(file.failure.message, reason, reason_size);
            // With a null song pointer the file is still read and its reason copied, but
            // QUILL_ERROR_ARGUMENT is returned rather than the file's status.
            return song ? error_of(file.failure.status) : QUILL_ERROR_ARGUMENT;
        }
        const quill_error error = load_song(file.bytes, file.size, file.name, song, reason, reason_size);
        song_file_release(file);
        return error;
    });
}

// A null song is no error. While players are still counted, the song stays and BUSY comes back, so
// every player must be freed first.
quill_error quill_song_free(quill_song* song) {
    if (!song) return QUILL_OK;
    if (song->players.load() > 0) return QUILL_ERROR_BUSY;
    for (Module* module : song->modules) module_release(module);
    song->~quill_song();
    LocalFree(song);
    return QUILL_OK;
}

namespace {
// Any replay's records: the facts below are the same in each.
const Module* any_module(const quill_song* song) {
    // Returns the first loaded slot in Replay order; null when the song is null or no slot loaded.
    if (!song) return nullptr;
    for (const Module* module : song->modules)
        if (module) return module;
    return nullptr;
}
}  // namespace

const char* quill_song_name(const quill_song* song) {
    const Module* module = any_module(song);
    return module ? module->name : "";
}

const char* quill_song_tracker(const quill_song* song) {
    const Module* module = any_module(song);
    return module ? module->tracker_name : "";
}

int32_t quill_song_channels(const quill_song* song) {
    const Module* module = any_module(song);
    return module ? module->channel_count : 0;
}

int32_t quill_song_orders(const quill_song* song) {
    const Module* module = any_module(song);
    return module ? module->song_length : 0;
}

int32_t quill_song_format(const quill_song* song) {
    const Module* module = any_module(song);
    if (!module) return -1;
    return module->format == SongFormat::mod ? QUILL_FORMAT_MOD : QUILL_FORMAT_XM;
}

int32_t quill_song_default_replay(const quill_song* song) {
    const Module* module = any_module(song);
    if (!module) return -1;
    return module->format == SongFormat::mod ? QUILL_REPLAY_PROTRACKER : QUILL_REPLAY_TRACKER;
}

// Returns -1 for a null song, an unknown replay, a replay that could not load the song, or a rate
// outside LOWEST_MIX_RATE to HIGHEST_MIX_RATE. Otherwise it returns the dry run's count, bounded
// by 30 minutes at that rate.
int64_t quill_song_frames(const quill_song* song, quill_replay replay, int32_t sample_rate) {
    Replay chosen;
    if (!song || !replay_of(replay, chosen)) return -1;
    const Module* module = song->modules[static_cast<int>(chosen)];
    if (!module || sample_rate < LOWEST_MIX_RATE || sample_rate > HIGHEST_MIX_RATE) return -1;
    return output_song_frames(module, sample_rate, LENGTH_LIMIT_SECONDS * sample_rate);
}

quill_error quill_player_create(const quill_song* song, int32_t sample_rate, quill_replay replay,
                                quill_player** player) {
    // Only a null player pointer returns before *player is nulled; every later failure leaves it
    // null.
    if (!player) return QUILL_ERROR_ARGUMENT;
    *player = nullptr;
    Replay chosen;
    if (!song || !replay_of(replay, chosen) || sample_rate < LOWEST_MIX_RATE || sample_rate > HIGHEST_MIX_RATE)
        return QUILL_ERROR_ARGUMENT;
    const Module* module = song->modules[static_cast<int>(chosen)];
    // An empty slot gives QUILL_ERROR_FORMAT, not an argument error: the song exists, but that
    // replay refused it.
    if (!module) return QUILL_ERROR_FORMAT;
    void* memory = LocalAlloc(LMEM_ZEROINIT, sizeof(quill_player));
    Player* inner = player_create(sample_rate);
    // Both allocations are made before either is checked, so a failure frees whichever one
    // succeeded.
    if (!memory || !inner || !output_prepare(inner, module)) {
        if (memory) LocalFree(memory);
        player_free(inner);
        return QUILL_ERROR_MEMORY;
    }
    // The song is only read; the count is what makes freeing it refuse.
    auto* holder = const_cast<quill_song*>(song);
    holder->players.fetch_add(1);
    *player = new (memory) quill_player{inner, holder, module};
    return QUILL_OK;
}

// Drops the song's player count, so the song can be freed once its last player is. The song must
// outlive every player made from it.
void quill_player_free(quill_player* player) {
    if (!player) return;
    player_free(player->player);
    player->song->players.fetch_sub(1);
    LocalFree(player);
}

quill_error quill_render_int16(quill_player* player, int16_t* destination, int32_t frames) {
    // A negative frame count, or a null destination with frames to fill, is refused. While the
    // device plays the ring, direct rendering is refused with BUSY.
    if (!player || (!destination && frames > 0) || frames < 0) return QUILL_ERROR_ARGUMENT;
    if (on_device(player)) return QUILL_ERROR_BUSY;
    player_render_pcm16(player->player, destination, frames);
    return QUILL_OK;
}

quill_error quill_render_float(quill_player* player, float* destination, int32_t frames) {
    if (!player || (!destination && frames > 0) || frames < 0) return QUILL_ERROR_ARGUMENT;
    if (on_device(player)) return QUILL_ERROR_BUSY;
    player_render_float(player->player, destination, frames);
    return QUILL_OK;
}

quill_error quill_seek(quill_player* player, int32_t order) {
    if (!player) return QUILL_ERROR_ARGUMENT;
    const std::int32_t rate = player->player->mix_rate;
    // The order's frame comes from a dry run capped at 30 minutes. A negative answer means the
    // order is not reached from the start, so the seek goes by order position instead of by frame.
    const std::int64_t frame = output_order_frame(player->module, rate, order, LENGTH_LIMIT_SECONDS * rate);
    return seek_with(player, [&](Player* target) {
        if (frame >= 0)
            player_seek_frame(target, frame);
        else
            player_seek(target, order);
    });
}

quill_error quill_seek_frame(quill_player* player, int64_t frame) {
    // Only a negative frame is refused here; frames past the song's end are left to
    // player_seek_frame.
    if (!player || frame < 0) return QUILL_ERROR_ARGUMENT;
    return seek_with(player, [&](Player* target) { player_seek_frame(target, frame); });
}

int64_t quill_player_frame(const quill_player* player) {
    if (!player) return -1;
    return player_heard(player->player).frame;
}

quill_error quill_pause(quill_player* player, int paused) {
    if (!player) return QUILL_ERROR_ARGUMENT;
    player_set_paused(player->player, paused != 0);
    return QUILL_OK;
}

quill_error quill_measure_levels(quill_player* player, int on) {
    if (!player) return QUILL_ERROR_ARGUMENT;
    // Read by the refill thread at its next block; a late look only delays the meter.
    player->player->levels_on.store(on != 0, std::memory_order_relaxed);
    return QUILL_OK;
}

quill_error quill_track_levels(const quill_player* player, float* levels, int32_t count) {
    // count may run from 0 to CHANNEL_COUNT. Each measured level, 0 to 255, is scaled to 0..1, so
    // 128 becomes about 0.502.
    if (!player || (!levels && count > 0) || count < 0 || count > CHANNEL_COUNT) return QUILL_ERROR_ARGUMENT;
    std::uint8_t measured[CHANNEL_COUNT];
    player_track_levels(player->player, measured);
    for (int32_t track = 0; track < count; ++track) levels[track] = static_cast<float>(measured[track]) / 255.0f;
    return QUILL_OK;
}

quill_error quill_player_set_stereo(quill_player* player, int32_t percent) {
    // 0 is mono and STEREO_FULL_PERCENT the full width; values outside that range are refused.
    if (!player || percent < 0 || percent > STEREO_FULL_PERCENT) return QUILL_ERROR_ARGUMENT;
    player_set_stereo(player->player, percent);
    return QUILL_OK;
}

quill_position quill_player_position(const quill_player* player) {
    // A null player gets all zeros. pattern is looked up in the order table of the player's own
    // module, at the heard order.
    quill_position position{0, 0, 0};
    if (!player) return position;
    const PositionRecord heard = player_heard(player->player).position;
    position.order = heard.order;
    position.pattern = player->module->order_table[heard.order];
    position.row = heard.row;
    return position;
}

quill_error quill_device_start(quill_player* player) {
    if (!player) return QUILL_ERROR_ARGUMENT;
    // On failure, the open result is kept before the stop and prepare that follow. A failed device
    // open gives QUILL_ERROR_DEVICE; any other failure gives QUILL_ERROR_MEMORY.
    if (player_play(player->player, player->module)) return QUILL_OK;
    const MMRESULT opened = player->player->wave_out_open_result;
    // Back at the start, ready to render, as after a stop.
    player_stop(player->player);
    if (!output_prepare(player->player, player->module)) return QUILL_ERROR_MEMORY;
    return opened != MMSYSERR_NOERROR ? QUILL_ERROR_DEVICE : QUILL_ERROR_MEMORY;
}

quill_error quill_device_stop(quill_player* player) {
    if (!player) return QUILL_ERROR_ARGUMENT;
    player_stop(player->player);
    // Stopping is followed by a fresh prepare, so the player can be rendered directly again; only
    // that prepare can fail.
    return output_prepare(player->player, player->module) ? QUILL_OK : QUILL_ERROR_MEMORY;
}

quill_error quill_mute_track(quill_player* player, int32_t track, int muted) {
    if (!player || track < 0 || track >= CHANNEL_COUNT) return QUILL_ERROR_ARGUMENT;
    // Track t owns bit t, so track 3 is 0x8; setting and clearing touch only that bit.
    const std::uint32_t bit = std::uint32_t{1} << track;
    if (muted)
        player->player->muted_tracks.fetch_or(bit, std::memory_order_relaxed);
    else
        player->player->muted_tracks.fetch_and(~bit, std::memory_order_relaxed);
    return QUILL_OK;
}

}  // extern "C"
