/*
 * Runs --info: builds the song list, writes each list warning to standard error, writes the song
 * blocks, and counts every warning as a skipped song in the exit status.
 */
#include "app/info_command.h"

#include <cstdio>

#include "app/song_info.h"
#include "app/song_list.h"
#include "platform/text_output.h"

int info_command_run(const Command& command) {
    const SongList list = song_list_build(command.songs, command.playlists);
    for (const std::string& warning : list.warnings) text_write(stderr, "quillamoro: warning: " + warning + "\n");
    SongInfoCounts counts = song_info_write(list.paths, command.song_replay(), "quillamoro", stdout, stderr);
    counts.skipped += list.warnings.size();
    return song_info_status(counts);
}
