#include "xm_writer/mod_writer.h"

#include <algorithm>
#include <cstddef>

#include "module/mod_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u16_be(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void put_text(Bytes& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

std::uint16_t data_words(const ModSample& sample) { return static_cast<std::uint16_t>((sample.data.size() + 1) / 2); }

void put_sample_header(Bytes& out, const ModSample& sample) {
    put_text(out, sample.name, MOD_SAMPLE_NAME_BYTES);
    put_u16_be(out, sample.length_words_field ? *sample.length_words_field : data_words(sample));
    out.push_back(static_cast<std::uint8_t>(sample.finetune & 0x0F));
    out.push_back(sample.volume);
    put_u16_be(out, sample.loop_start_words);
    put_u16_be(out, sample.loop_length_words);
}

void put_cell(Bytes& out, const ModCell& cell) {
    out.push_back(static_cast<std::uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(cell.period & 0xFF));
    out.push_back(static_cast<std::uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
    out.push_back(cell.param);
}

// Tracks first_channel .. first_channel + channels - 1 of every row.
void put_pattern(Bytes& out, const std::vector<ModCell>& cells, int song_channels, int first_channel, int channels) {
    for (int row = 0; row < MOD_ROWS; ++row)
        for (int channel = first_channel; channel < first_channel + channels; ++channel) {
            const std::size_t at = static_cast<std::size_t>(row) * song_channels + channel;
            put_cell(out, at < cells.size() ? cells[at] : ModCell{});
        }
}

}  // namespace

std::vector<std::uint8_t> mod_write(const ModSong& song) {
    const bool soundtracker = song.signature.empty();
    const bool startrekker8 = song.signature == "FLT8";
    const int sample_slots = soundtracker ? MOD_SOUNDTRACKER_SAMPLES : MOD_SAMPLES;
    Bytes out;
    put_text(out, song.name, MOD_TITLE_BYTES);
    for (int i = 0; i < sample_slots; ++i)
        put_sample_header(out, i < static_cast<int>(song.samples.size()) ? song.samples[i] : ModSample{{}, {}, 0, 0, 0, 1, {}});
    out.push_back(song.length_field ? *song.length_field : static_cast<std::uint8_t>(std::min<std::size_t>(song.orders.size(), 255)));
    out.push_back(song.restart);
    for (int i = 0; i < MOD_ORDER_ENTRIES; ++i) {
        const std::uint8_t order = i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0;
        // StarTrekker numbers the 4-track halves: a song pattern n is halves 2n and 2n + 1.
        out.push_back(startrekker8 ? static_cast<std::uint8_t>(order * 2) : order);
    }
    if (!soundtracker) put_text(out, song.signature, 4);
    for (const std::vector<ModCell>& cells : song.patterns) {
        if (startrekker8) {
            put_pattern(out, cells, song.channels, 0, 4);
            put_pattern(out, cells, song.channels, 4, std::max(song.channels - 4, 0));
        } else {
            put_pattern(out, cells, song.channels, 0, song.channels);
        }
    }
    for (int i = 0; i < sample_slots && i < static_cast<int>(song.samples.size()); ++i) {
        for (std::int8_t value : song.samples[i].data) out.push_back(static_cast<std::uint8_t>(value));
        if (song.samples[i].data.size() % 2) out.push_back(0);
    }
    return out;
}

std::string mod_signature_for(int channels) {
    if (channels == 4) return "M.K.";
    if (channels < 10) return std::to_string(channels) + "CHN";
    return std::to_string(channels) + "CH";
}

ModSong mod_song_basic(int channels) {
    ModSong song;
    song.channels = channels;
    song.signature = mod_signature_for(channels);
    ModSample sample;
    sample.name = "basic";
    for (int i = 0; i < 32; ++i) sample.data.push_back(static_cast<std::int8_t>(i < 16 ? i * 8 : (32 - i) * 8 - 1));
    sample.loop_start_words = 4;
    sample.loop_length_words = 12;
    song.samples.push_back(sample);
    song.patterns.emplace_back(static_cast<std::size_t>(MOD_ROWS) * channels);
    return song;
}

ModCell& mod_cell(ModSong& song, int pattern, int row, int channel) {
    if (static_cast<int>(song.patterns.size()) <= pattern) song.patterns.resize(pattern + 1);
    std::vector<ModCell>& cells = song.patterns[pattern];
    const std::size_t needed = std::max<std::size_t>(static_cast<std::size_t>(MOD_ROWS) * song.channels,
                                                     static_cast<std::size_t>(row) * song.channels + channel + 1);
    if (cells.size() < needed) cells.resize(needed);
    return cells[static_cast<std::size_t>(row) * song.channels + channel];
}

std::uint16_t mod_note_period(int note) {
    if (note < 1 || note > MOD_PERIOD_COUNT) return 0;
    return mod_period_table[note - 1];
}
