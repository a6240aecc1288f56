// A small MOD file writer for test fixtures, beside the XM writer:
//
//     ModSong song = mod_song_basic();                          // 4 tracks, "M.K.", 1 pattern, 1 looped sample
//     mod_cell(song, 0, 0, 0) = {mod_note_period(13), 1, 0xC, 0x20};  // C-2, sample 1, volume 32
//     std::vector<std::uint8_t> bytes = mod_write(song);
//
// Values are file values: periods (0 none), samples 1-based (0 none), the
// effect nibble and its byte. The signature decides the layout: "" writes a
// 15-sample Soundtracker file (no signature, 600-byte header), "FLT8" writes
// each pattern as StarTrekker does (two 4-track halves, order numbers
// doubled), anything else 31 samples, the four bytes at 1080, then patterns
// of `channels` cells a row. A signature that disagrees with `channels`
// is written all the same. A cut file is a cut of the returned vector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ModSample {
    std::string name;
    std::vector<std::int8_t> data;  // written as given, one zero added to an odd count
    std::int8_t finetune = 0;       // -8..7, written as its low nibble
    std::uint8_t volume = 64;
    std::uint16_t loop_start_words = 0;
    std::uint16_t loop_length_words = 1;  // 1: no loop, as ProTracker writes it
    // The length field written instead of the data's words; the data stays as given.
    std::optional<std::uint16_t> length_words_field;
};

struct ModCell {
    std::uint16_t period = 0;  // 12 bits written
    std::uint8_t sample = 0;   // 0..31
    std::uint8_t effect = 0;   // 0..15
    std::uint8_t param = 0;
};

struct ModSong {
    std::string name = "test";        // 20 bytes written (padded or cut)
    std::string signature = "M.K.";   // "" writes a 15-sample file
    int channels = 4;                 // cells a row in each pattern
    std::vector<ModSample> samples;   // up to 31 (15), the rest written empty
    std::vector<std::uint8_t> orders = {0};  // at most 128 written, the rest of the table 0
    std::optional<std::uint8_t> length_field;  // the song length byte; default orders.size()
    std::uint8_t restart = 127;
    std::vector<std::vector<ModCell>> patterns;  // each 64 x channels cells, row by row; missing cells empty
};

// 1 pattern, 1 looping 8-bit sample (32 values, looped from value 8 to the
// end); 4 tracks "M.K.", other counts "6CHN", "8CHN", "12CH" and so on.
ModSong mod_song_basic(int channels = 4);
// The cell of a pattern, growing the song's patterns and the pattern's cells as needed.
ModCell& mod_cell(ModSong& song, int pattern, int row, int channel);
std::vector<std::uint8_t> mod_write(const ModSong& song);
// Note 1..36 (C-1..B-3) to ProTracker's period at finetune 0; 0 outside them.
std::uint16_t mod_note_period(int note);
// The signature ProTracker and the trackers after it wrote for a track count.
std::string mod_signature_for(int channels);
