// Telling a MOD from other bytes: the signature at 1080 for 31-sample files,
// and for the old 15-sample Soundtracker files, which have none, the
// checks OpenMPT makes (Load_mod.cpp, ValidateHeader for M15 files).
#include <cstdint>
#include <cstring>

#include "module/mod_loader.h"
#include "module/xm_format.h"

namespace {

// The signatures with a fixed track count, and the word --info shows for
// the tracker that wrote each: ProTracker wrote M.K. (M!K! past 64
// patterns), StarTrekker FLTn, and 4CHN is FastTracker's way of saying 4.
struct KnownSignature {
    char text[MOD_SIGNATURE_BYTES + 1];
    std::int32_t channels;
    const char* tracker;
};
constexpr KnownSignature known_signatures[] = {
    {"M.K.", 4, "ProTracker"},
    {"M!K!", 4, "ProTracker"},
    {"FLT4", 4, "StarTrekker"},
    {"FLT8", 8, "StarTrekker"},
};
// xCHN (1..9 tracks) and xxCH (10..32): FastTracker 2 and the PC trackers after it.
constexpr const char* MULTICHANNEL_TRACKER = "FastTracker";
constexpr const char* SOUNDTRACKER = "Soundtracker";

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Tracks the signature names, 0 when it is none this loader knows.
std::int32_t signature_channels(const std::uint8_t* id, const char*& tracker, bool& startrekker8) {
    startrekker8 = false;
    for (const KnownSignature& known : known_signatures)
        if (std::memcmp(id, known.text, MOD_SIGNATURE_BYTES) == 0) {
            tracker = known.tracker;
            startrekker8 = known.channels == 8;
            return known.channels;
        }
    tracker = MULTICHANNEL_TRACKER;
    if (id[0] >= '1' && id[0] <= '9' && std::memcmp(id + 1, "CHN", 3) == 0) return id[0] - '0';
    if (is_digit(id[0]) && is_digit(id[1]) && id[2] == 'C' && id[3] == 'H') {
        const std::int32_t channels = (id[0] - '0') * 10 + (id[1] - '0');
        if (channels >= 10 && channels <= MAX_CHANNELS) return channels;
    }
    return 0;
}

// Text that a tracker could have typed: printable ASCII, or zero padding.
std::int32_t unprintable_bytes(const std::uint8_t* text, std::int32_t size) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < size; ++i)
        if (text[i] != 0 && (text[i] < ' ' || text[i] > 126)) ++count;
    return count;
}

// OpenMPT's limits: a few stray bytes pass (real files have them), more do not.
constexpr std::int32_t MOST_UNPRINTABLE_IN_TITLE = 5;
constexpr std::int32_t MOST_UNPRINTABLE_IN_TEXTS = 48;
constexpr std::uint32_t SOUNDTRACKER_LONGEST_SAMPLE_WORDS = 32768;
constexpr std::uint8_t SOUNDTRACKER_HIGHEST_PATTERN = 63;
constexpr std::uint8_t SOUNDTRACKER_HIGHEST_TEMPO = 220;  // the restart byte holds its tempo
constexpr std::uint8_t HIGHEST_VOLUME = 64;

// The header of a 15-sample file, and the patterns it needs: 0 when it is not one.
std::int64_t soundtracker_bytes_needed(const std::uint8_t* header) {
    std::int32_t unprintable = unprintable_bytes(header, MOD_TITLE_BYTES);
    if (unprintable > MOST_UNPRINTABLE_IN_TITLE) return 0;
    std::uint32_t total_words = 0;
    std::uint8_t any_volume = 0;
    for (std::int32_t i = 0; i < MOD_SOUNDTRACKER_SAMPLES; ++i) {
        const std::uint8_t* sample = header + MOD_TITLE_BYTES + i * MOD_SAMPLE_HEADER_BYTES;
        unprintable += unprintable_bytes(sample, MOD_SAMPLE_NAME_BYTES);
        const std::uint32_t words = (std::uint32_t{sample[22]} << 8) | sample[23];
        const std::uint8_t finetune = sample[24], volume = sample[25];
        if (unprintable > MOST_UNPRINTABLE_IN_TEXTS || volume > HIGHEST_VOLUME || finetune != 0 ||
            words > SOUNDTRACKER_LONGEST_SAMPLE_WORDS)
            return 0;
        total_words += words;
        any_volume |= volume;
    }
    // Only silent or empty samples: zeros, or some other binary file.
    if (total_words == 0 || any_volume == 0) return 0;
    const std::uint8_t* song = header + MOD_TITLE_BYTES + MOD_SOUNDTRACKER_SAMPLES * MOD_SAMPLE_HEADER_BYTES;
    if (song[0] == 0 || song[0] > MOD_ORDER_ENTRIES || song[1] > SOUNDTRACKER_HIGHEST_TEMPO) return 0;
    std::int32_t highest = 0;
    for (std::int32_t k = 0; k < MOD_ORDER_ENTRIES; ++k) {
        if (song[2 + k] > SOUNDTRACKER_HIGHEST_PATTERN) return 0;
        if (song[2 + k] > highest) highest = song[2 + k];
    }
    return MOD_SOUNDTRACKER_PATTERNS_OFFSET + std::int64_t{highest + 1} * MOD_ROWS * 4 * MOD_CELL_BYTES;
}

}  // namespace

ModLayout mod_layout(const std::uint8_t* header, std::int64_t file_size) {
    ModLayout layout{};
    // An XM file is never a MOD, whatever its bytes at 1080 or its first 600.
    if (std::memcmp(header, XM_ID_TEXT, XM_ID_LENGTH) == 0) return layout;
    const char* tracker = nullptr;
    bool startrekker8 = false;
    const std::int32_t channels = signature_channels(header + MOD_SIGNATURE_OFFSET, tracker, startrekker8);
    if (channels > 0) {
        layout.is_mod = true;
        layout.sample_count = MOD_SAMPLES;
        layout.channel_count = channels;
        layout.startrekker8 = startrekker8;
        layout.patterns_offset = MOD_PATTERNS_OFFSET;
        layout.tracker_name = tracker;
        layout.least_file_bytes = MOD_PATTERNS_OFFSET;
        return layout;
    }
    const std::int64_t needed = soundtracker_bytes_needed(header);
    if (needed == 0 || file_size < needed) return layout;
    layout.is_mod = true;
    layout.sample_count = MOD_SOUNDTRACKER_SAMPLES;
    layout.channel_count = 4;
    layout.patterns_offset = MOD_SOUNDTRACKER_PATTERNS_OFFSET;
    layout.tracker_name = SOUNDTRACKER;
    layout.least_file_bytes = needed;
    return layout;
}

bool mod_bytes_are_song(const std::uint8_t* bytes, std::int32_t size) {
    std::uint8_t header[MOD_PATTERNS_OFFSET] = {};
    if (bytes && size > 0) std::memcpy(header, bytes, size < MOD_PATTERNS_OFFSET ? size : MOD_PATTERNS_OFFSET);
    return mod_layout(header, size).is_mod;
}

std::uint8_t mod_note_from_period(std::uint16_t period) {
    if (period == 0) return 0;
    for (std::int32_t i = 0; i < MOD_PERIOD_COUNT; ++i)
        if (mod_period_table[i] <= period) return static_cast<std::uint8_t>(i + 1);
    return MOD_PERIOD_COUNT;
}
