// composer OUT.xm: writes the embedded song. Same bytes on every run.
#include <cstdio>

#include "tools/composer/composer.h"

namespace {

double song_seconds(const XmSong& song) {
    // Nominal length at the default tempo, ignoring tempo changes: for the summary line only.
    std::size_t rows = 0;
    for (std::uint8_t order : song.orders) rows += song.patterns[order].rows;
    return rows * 6 * 2.5 / 125.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: composer OUT.xm\n");
        return 2;
    }
    XmSong song;
    song.name = "Quillamoro";
    song.tracker_name = "quillamoro composer";
    song.channel_count = TRACKS;
    song.restart_position = 0;
    song.flags = 1;
    song.speed = 6;
    song.bpm = 125;
    arrange_song();
    score_to_song(song);
    song.instruments = make_instruments();
    // The shape the program and its tests expect of the embedded song.
    if (song.orders.size() != SONG_ORDER_COUNT || song.patterns.size() != SONG_PATTERN_COUNT ||
        song.instruments.size() != SONG_INSTRUMENT_COUNT) {
        std::fprintf(stderr, "composer: the song has %zu orders, %zu patterns, %zu instruments (want %d, %d, %d)\n",
                     song.orders.size(), song.patterns.size(), song.instruments.size(), SONG_ORDER_COUNT,
                     SONG_PATTERN_COUNT, SONG_INSTRUMENT_COUNT);
        return 1;
    }
    std::vector<std::uint8_t> bytes = xm_write(song);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "composer: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %zu orders, %zu patterns, %zu instruments, about %.0f s at 125 BPM\n", argv[1],
                bytes.size(), song.orders.size(), song.patterns.size(), song.instruments.size(), song_seconds(song));
    return 0;
}
