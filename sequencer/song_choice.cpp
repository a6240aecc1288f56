#include "sequencer/song_choice.h"

#include "sequencer/channel.h"

Replay replay_chosen(ReplayChoice choice, const std::uint8_t* bytes, std::int32_t size) {
    return choice.forced ? choice.replay : song_default_replay(bytes, size);
}

SongLoad song_load_for(const SongFileBytes& file, Replay replay) {
    return song_load_memory(file.bytes, file.size, file.name, replay, replay_tick_handler(replay));
}

SongLoad song_load_chosen(const char* path, ReplayChoice choice) {
    SongFileBytes file = song_file_read(path);
    if (!file.bytes) return file.failure;
    SongLoad load = song_load_for(file, replay_chosen(choice, file.bytes, file.size));
    song_file_release(file);
    return load;
}

std::string replay_names_listed() {
    std::string text;
    for (int i = 0; i < REPLAY_COUNT; ++i) {
        if (i > 0) text += i + 1 == REPLAY_COUNT ? " or " : ", ";
        text += replay_name(all_replays[i]);
    }
    return text;
}
