// Writes the small seed files of the fuzzer's corpus: songs that reach the
// loader's odd corners and every effect and volume-column command.
#include <cstdio>
#include <string>

#include "tests/support/xm_writer.h"

namespace {

bool save(const std::string& directory, const char* name, const XmSong& song) {
    std::vector<std::uint8_t> bytes = xm_write(song);
    std::FILE* out = std::fopen((directory + "/" + name).c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

XmSong every_effect() {
    XmSong song = xm_song_basic(4);
    song.instruments[0].volume_envelope.point_count = 3;
    song.instruments[0].volume_envelope.points[0] = {0, 64};
    song.instruments[0].volume_envelope.points[1] = {4, 32};
    song.instruments[0].volume_envelope.points[2] = {16, 0};
    song.instruments[0].volume_envelope.type = 1 | 2 | 4;
    song.instruments[0].volume_envelope.sustain = 1;
    song.instruments[0].volume_envelope.loop_start = 0;
    song.instruments[0].volume_envelope.loop_end = 1;
    song.instruments[0].fadeout = 300;
    song.instruments[0].vibrato_depth = 8;
    song.instruments[0].vibrato_rate = 20;
    song.instruments[0].vibrato_sweep = 4;
    for (int row = 0; row < 64; ++row) {
        xm_cell(song, 0, static_cast<std::size_t>(row), 0) = {
            static_cast<std::uint8_t>(row % 5 == 0 ? 40 + row % 24 : 0), static_cast<std::uint8_t>(row % 7 == 0),
            static_cast<std::uint8_t>(0x10 + row * 3 % 0xF0), static_cast<std::uint8_t>(row % 0x15),
            static_cast<std::uint8_t>(row * 37)};
        xm_cell(song, 0, static_cast<std::size_t>(row), 1) = {static_cast<std::uint8_t>(row % 3 ? 0 : 97), 1, 0, 0xE,
                                                               static_cast<std::uint8_t>(0x60 + row % 3)};
    }
    return song;
}

XmSong odd_structures() {
    XmSong song = xm_song_basic(2);
    song.patterns.push_back(xm_pattern(3));
    song.patterns[1].packed_size_field = 0;
    song.patterns[1].omit_data = true;
    song.orders = {0, 1, 3, 0};
    song.restart_position = 2;
    song.instruments.push_back(xm_instrument({}));
    song.instruments.push_back(xm_instrument({xm_sample_16bit({0, 9000, -9000, 4000}, XM_LOOP_PINGPONG, 1, 2),
                                              xm_sample_8bit({5, -5, 100}, XM_LOOP_FORWARD, 0, 3)}));
    song.instruments.back().note_map[40] = 1;
    song.instruments.back().note_map[41] = 9;
    xm_cell(song, 0, 0, 0) = {41, 3, 0, 3, 4};
    xm_cell(song, 0, 1, 1) = {42, 2, 0xF3, 0, 0};
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    bool ok = save(directory, "basic.xm", xm_song_basic(4)) && save(directory, "every_effect.xm", every_effect()) &&
              save(directory, "odd_structures.xm", odd_structures());
    return ok ? 0 : 1;
}
