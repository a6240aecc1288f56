// Writes the small seed files of the fuzzer's corpus: songs that reach the
// loaders' odd corners and every effect and volume-column command, XM and MOD.
#include <cstdio>
#include <string>

#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"

namespace {

// Writes the whole buffer to directory/name. It returns true only when the file opened, every byte
// was written and the close succeeded. The close runs even after a short write, so the handle is
// never left open.
bool save_bytes(const std::string& directory, const char* name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen((directory + "/" + name).c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Serialises the song with xm_write and saves the bytes as one seed.
bool save(const std::string& directory, const char* name, const XmSong& song) {
    return save_bytes(directory, name, xm_write(song));
}

XmSong every_effect() {
    // Starts from the four-track basic song. The first instrument gets a three-point volume
    // envelope with type bits 1, 2 and 4, a sustain on point 1 and a loop over points 0 to 1, plus
    // a fade-out and auto-vibrato, so that code runs under the effects.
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
    // Track 0 walks the effect numbers 0 to 0x14 as row % 0x15, while note, instrument, volume and
    // parameter change with other periods. Row 35, for example, gives note 40 + 11 = 51,
    // instrument 1, volume 0x10 + 105 = 0x79, effect 14 and parameter 35 * 37 = 1295, which is
    // stored as 15 in a byte.
    for (int row = 0; row < 64; ++row) {
        xm_cell(song, 0, static_cast<std::size_t>(row), 0) = {
            static_cast<std::uint8_t>(row % 5 == 0 ? 40 + row % 24 : 0), static_cast<std::uint8_t>(row % 7 == 0),
            static_cast<std::uint8_t>(0x10 + row * 3 % 0xF0), static_cast<std::uint8_t>(row % 0x15),
            static_cast<std::uint8_t>(row * 37)};
        // Track 1 has note 97 on every third row and instrument 1, no volume byte and effect 0xE,
        // with parameters 0x60, 0x61 and 0x62 in turn.
        xm_cell(song, 0, static_cast<std::size_t>(row), 1) = {static_cast<std::uint8_t>(row % 3 ? 0 : 97), 1, 0, 0xE,
                                                               static_cast<std::uint8_t>(0x60 + row % 3)};
    }
    return song;
}

XmSong odd_structures() {
    XmSong song = xm_song_basic(2);
    // The second pattern has three rows, a packed-size field of 0 and no data. The order list is
    // {0, 1, 3, 0}, and the restart position 2 lands on the order that names pattern 3.
    song.patterns.push_back(xm_pattern(3));
    song.patterns[1].packed_size_field = 0;
    song.patterns[1].omit_data = true;
    song.orders = {0, 1, 3, 0};
    song.restart_position = 2;
    // One instrument has no samples. The next has a 16-bit ping-pong sample and an 8-bit forward
    // sample, and its note map sends note 41 to sample 9, past its two samples.
    song.instruments.push_back(xm_instrument({}));
    song.instruments.push_back(xm_instrument({xm_sample_16bit({0, 9000, -9000, 4000}, XM_LOOP_PINGPONG, 1, 2),
                                              xm_sample_8bit({5, -5, 100}, XM_LOOP_FORWARD, 0, 3)}));
    song.instruments.back().note_map[40] = 1;
    song.instruments.back().note_map[41] = 9;
    xm_cell(song, 0, 0, 0) = {41, 3, 0, 3, 4};
    xm_cell(song, 0, 1, 1) = {42, 2, 0xF3, 0, 0};
    return song;
}

// The pitch and volume ends: the Amiga table, 32 tracks, the fastest speed and
// tempo, notes at both ends of the keyboard with extreme relative notes and
// finetunes, and every slide at full speed.
XmSong pitch_extremes() {
    XmSong song = xm_song_basic(32);
    song.flags = 0;
    song.speed = 1;
    song.bpm = 255;
    // The low sample takes the smallest relative note and finetune, the high one the largest.
    // Notes 48 to 95 are mapped to the high sample.
    XmSample low = xm_sample_8bit({127, -128, 127, -128}, XM_LOOP_PINGPONG, 0, 1);
    low.relative_note = -128;
    low.finetune = -128;
    XmSample high = xm_sample_16bit({32767, -32768, 0}, XM_LOOP_FORWARD, 2, 1);
    high.relative_note = 127;
    high.finetune = 127;
    song.instruments[0].samples = {low, high};
    for (int note = 48; note < 96; ++note) song.instruments[0].note_map[note] = 1;
    const std::uint8_t effects[][2] = {{0x0, 0xFF}, {0x1, 0xFF}, {0x2, 0xFF}, {0x3, 0xFF}, {0x4, 0xFF},
                                       {0x6, 0xF0}, {0x8, 0xFF}, {0xA, 0x0F}, {0xC, 0xFF}, {0xE, 0xC1},
                                       {0xE, 0x63}, {0xE, 0xEF}, {0xF, 0x00}, {0xF, 0x20}, {0xD, 0x99},
                                       {0x14, 0x00}};
    // Every second row of each track takes an entry from the 16-entry table at (track + row) % 16,
    // so neighbouring tracks are shifted by one. Track 3, row 10 takes entry 13, {0xF, 0x20}. Its
    // note is 96 because 10 % 4 is 2, and its volume is 0x60 + 58 = 0x9A.
    for (std::size_t track = 0; track < 32; ++track) {
        for (std::size_t row = 0; row < 64; row += 2) {
            const auto* effect = effects[(track + row) % (sizeof effects / sizeof effects[0])];
            const auto note = static_cast<std::uint8_t>(row % 4 == 0 ? 1 : 96);
            const auto volume = static_cast<std::uint8_t>(0x60 + (track * 16 + row) % 0xA0);
            xm_cell(song, 0, row, track) = {note, 1, volume, effect[0], effect[1]};
        }
    }
    return song;
}

// Loops and envelopes at the edges of what the records hold: loops ending
// among the guard values, one-value ping-pong loops, a 16-bit sample of odd
// byte length, sixteen samples, note map entries past them, a twelve-point
// envelope running backwards in x with sustain and loop, the largest fade-out.
XmSong edge_loops() {
    XmSong song = xm_song_basic(4);
    XmInstrument& instrument = song.instruments[0];
    instrument.samples.clear();
    // Even slots get an 8-bit forward sample and odd slots a 16-bit ping-pong one. Slot 2 is then
    // marked 16-bit with a 9-byte length, and slot 3 gets a loop start of 100 bytes, past its
    // data.
    for (int i = 0; i < 16; ++i) {
        XmSample sample = i % 2 ? xm_sample_16bit({1000, -1000, 500, -500, 250}, XM_LOOP_PINGPONG, 4, 1)
                                : xm_sample_8bit({10, 20, 30, 40, 50, 60}, XM_LOOP_FORWARD, 3, 10);
        if (i == 2) sample.length_bytes = 9;  // odd byte count of a 16-bit sample below
        if (i == 2) sample.sixteen_bit = true;
        if (i == 3) sample.loop_start_bytes = 100;
        instrument.samples.push_back(sample);
    }
    // With note % 20, notes such as 16 to 19 and 36 to 39 are sent to sample numbers 16 to 19,
    // past the sixteen samples.
    for (int note = 0; note < 96; ++note) instrument.note_map[note] = static_cast<std::uint8_t>(note % 20);
    instrument.volume_envelope.point_count = 12;
    // The x values run 0, 4, 2, 12, 16, 5, 24, 28, 8, 36, 40, 11, so every third point steps back.
    // The y value i * 37 % 65 stays within 0..64.
    for (int i = 0; i < 12; ++i)
        instrument.volume_envelope.points[i] = {static_cast<std::uint16_t>(i % 3 == 2 ? i : i * 4),
                                                static_cast<std::uint16_t>(i * 37 % 65)};
    instrument.volume_envelope.type = 1 | 2 | 4;
    instrument.volume_envelope.sustain = 5;
    instrument.volume_envelope.loop_start = 2;
    instrument.volume_envelope.loop_end = 9;
    instrument.fadeout = 0xFFFF;
    instrument.vibrato_type = 2;
    instrument.vibrato_depth = 255;
    instrument.vibrato_rate = 255;
    instrument.vibrato_sweep = 1;
    // Each row plays one note on track row % 4, with note 1 + row * 3 % 96. Rows 8, 17, 26 and so
    // on also put a key-off on the next track over.
    for (std::size_t row = 0; row < 64; ++row) {
        xm_cell(song, 0, row, row % 4) = {static_cast<std::uint8_t>(1 + row * 3 % 96), 1, 0, 0, 0};
        if (row % 9 == 8) xm_cell(song, 0, row, (row + 1) % 4) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};
    }
    return song;
}

// The largest pattern (256 rows of 32 tracks), every cell packed with its
// flag byte and all five fields: six bytes a cell, the most a pattern takes.
XmSong full_six_byte_cells() {
    XmSong song = xm_song_basic(32);
    song.patterns[0] = xm_pattern(256);
    song.patterns[0].encoding = XmCellEncoding::flag_always;
    // In every cell the note (1 to 96), instrument (1), volume (0x10 to 0x4F) and effect (1 to 15)
    // are non-zero.
    for (std::size_t row = 0; row < 256; ++row)
        for (std::size_t track = 0; track < 32; ++track)
            xm_cell(song, 0, row, track) = {static_cast<std::uint8_t>(1 + (row + track) % 96), 1,
                                            static_cast<std::uint8_t>(0x10 + row % 0x40),
                                            static_cast<std::uint8_t>(1 + track % 0xF),
                                            static_cast<std::uint8_t>(1 + row)};
    return song;
}

// Every MOD effect and E command on a few notes, two samples (one looped).
ModSong mod_every_effect(int channels, const char* signature) {
    ModSong song = mod_song_basic(channels);
    song.signature = signature;
    ModSample plain;
    // The plain sample alternates -90, 89, -88, 87 and so on over 40 values. It gets finetune -3
    // only when the signature is non-empty.
    for (int i = 0; i < 40; ++i) plain.data.push_back(static_cast<std::int8_t>(i % 2 ? 90 - i : i - 90));
    plain.finetune = signature[0] ? -3 : 0;  // a 15-sample file has none
    plain.volume = 48;
    song.samples.push_back(plain);
    song.orders = {0, 1, 0};
    // Each pattern runs effect (row + pattern * 8) % 16, so pattern 1 is shifted by eight. An E
    // command takes row % 16 as its high nibble and row % 5 as its low one. Row 14 of pattern 0 is
    // effect 0xE with parameter 14 * 16 + 4 = 0xE4, on channel 14 % channels, with no period since
    // 14 % 3 is 2, and sample 1.
    for (int pattern = 0; pattern < 2; ++pattern)
        for (int row = 0; row < 64; ++row) {
            const int effect = (row + pattern * 8) % 16;
            const auto param = static_cast<std::uint8_t>(effect == 0xE ? (row % 16) * 16 + row % 5 : row * 11 % 256);
            mod_cell(song, pattern, row, row % channels) = {
                static_cast<std::uint16_t>(row % 3 ? 0 : mod_note_period(1 + row % 36)),
                static_cast<std::uint8_t>(row % 4 ? 1 + row % 2 : 0), static_cast<std::uint8_t>(effect), param};
        }
    return song;
}

// Loops the loader stretches, halves, clips or drops, and an empty sample
// between them; a 15-sample file's loop start in bytes.
ModSong mod_loops(const char* signature) {
    ModSong song = mod_song_basic(4);
    song.signature = signature;
    const std::vector<std::int8_t> data = song.samples[0].data;
    // Each of the eight start and length pairs, given in words, goes onto a copy of the basic
    // song's first sample, and an empty sample follows it. The list therefore alternates looped
    // and empty, sixteen samples in all.
    const std::uint16_t loops[][2] = {{0, 1}, {14, 12}, {8, 12}, {40, 4}, {65535, 2}, {2, 0}, {0, 16}, {3, 3}};
    song.samples.clear();
    for (const auto& loop : loops) {
        ModSample sample;
        sample.data = data;
        sample.loop_start_words = loop[0];
        sample.loop_length_words = loop[1];
        song.samples.push_back(sample);
        song.samples.push_back(ModSample{});
    }
    // Sample numbers 1 + row % 16 reach all sixteen samples, with each note on channel row % 4.
    for (int row = 0; row < 64; row += 2)
        mod_cell(song, 0, row, row % 4) = {mod_note_period(1 + row % 36), static_cast<std::uint8_t>(1 + row % 16), 0, 0};
    return song;
}

bool save_mods(const std::string& directory) {
    // The M.K. bytes are kept so the last seed can reuse them.
    const std::vector<std::uint8_t> every_effect = mod_write(mod_every_effect(4, "M.K."));
    // The && chain stops at the first failed save, so later files are not written. The last seed
    // is only the first 1084 + 1024 + 300 = 2408 bytes of the M.K. file, a song that ends early.
    return save_bytes(directory, "mod_every_effect.mod", every_effect) &&
           save_bytes(directory, "mod_flt4.mod", mod_write(mod_every_effect(4, "FLT4"))) &&
           save_bytes(directory, "mod_flt8.mod", mod_write(mod_every_effect(8, "FLT8"))) &&
           save_bytes(directory, "mod_6chn.mod", mod_write(mod_every_effect(6, "6CHN"))) &&
           save_bytes(directory, "mod_32ch.mod", mod_write(mod_every_effect(32, "32CH"))) &&
           save_bytes(directory, "mod_soundtracker.mod", mod_write(mod_every_effect(4, ""))) &&
           save_bytes(directory, "mod_loops.mod", mod_write(mod_loops("M.K."))) &&
           save_bytes(directory, "mod_soundtracker_loops.mod", mod_write(mod_loops(""))) &&
           save_bytes(directory, "mod_cut.mod", std::vector<std::uint8_t>(every_effect.begin(), every_effect.begin() + 1084 + 1024 + 300));
}

}  // namespace

int main(int argc, char** argv) {
    // Without exactly one argument it prints the usage and exits with 2. Any failed save makes it
    // exit with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    // The saves run in order and stop at the first failure, and the MOD seeds come last.
    bool ok = save(directory, "basic.xm", xm_song_basic(4)) && save(directory, "every_effect.xm", every_effect()) &&
              save(directory, "odd_structures.xm", odd_structures()) &&
              save(directory, "pitch_extremes.xm", pitch_extremes()) && save(directory, "edge_loops.xm", edge_loops()) &&
              save(directory, "full_six_byte_cells.xm", full_six_byte_cells()) && save_mods(directory);
    return ok ? 0 : 1;
}
