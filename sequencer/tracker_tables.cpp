// The `tracker` replay's tables, as FastTracker 2 has them (the numbers from
// ft2-clone, whose tables are checked bit for bit against the tracker's).
// All are made at compile time, so every build holds the same values and the
// tick never computes a sine or waits on a first use.
#include <array>

#include "sequencer/tracker.h"

namespace {

// One octave of Amiga periods at 8 finetunes each, a semitone's eighths from
// finetune -128 (ft2-clone amigaFinePeriod): the tracker derives its whole
// Amiga table from these.
constexpr std::uint16_t AMIGA_FINE_PERIODS[12 * 8] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814, 808, 802, 796, 791,
    785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704, 699, 694, 689, 684,
    678, 675, 670, 665, 660, 655, 651, 646, 640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592,
    588, 584, 580, 575, 570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513,
    508, 505, 502, 498, 494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457,
};

// The table's last 17 entries: the tracker reads them past the end of what it
// built, and ft2-clone gives the values found in the tracker.
constexpr std::int32_t AMIGA_TAIL_START = 1919;
constexpr std::int16_t AMIGA_TAIL[TRACKER_PERIOD_TABLE_SIZE - AMIGA_TAIL_START] = {
    22, 16, 8, 0, 16, 32, 24, 16, 8, 0, 16, 32, 24, 16, 8, 0, 0,
};

// Ten octaves: each fine period × 32 halved per octave, rounded up, on the
// even entries; each odd entry the mean of its neighbours, rounded down.
constexpr std::array<std::int16_t, TRACKER_PERIOD_TABLE_SIZE> make_amiga_periods() {
    std::array<std::int16_t, TRACKER_PERIOD_TABLE_SIZE> periods{};
    std::int32_t k = 0;
    for (std::int32_t octave = 0; octave < 10; ++octave) {
        for (std::uint16_t fine : AMIGA_FINE_PERIODS) {
            const auto period = static_cast<std::int16_t>((fine * 64 + (1 << octave) - 1) >> (octave + 1));
            periods[k++] = period;
            periods[k++] = period;
        }
    }
    for (std::int32_t i = 1; i < AMIGA_TAIL_START; i += 2)
        periods[i] = static_cast<std::int16_t>((periods[i - 1] + periods[i + 1]) / 2);
    for (std::int32_t i = AMIGA_TAIL_START; i < TRACKER_PERIOD_TABLE_SIZE; ++i)
        periods[i] = AMIGA_TAIL[i - AMIGA_TAIL_START];
    return periods;
}

// A quarter of the auto-vibrato's sine, 0..64 (ft2-clone's table; the same as
// 64 × sin rounded).
constexpr std::int8_t AUTO_VIBRATO_QUARTER[65] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64, 64,
};

// The whole wave starts downward: a sine auto-vibrato first lowers the period,
// so the pitch first rises. ft2-clone's table runs so (0, -2, -3 ...), and
// openmpt123 renders it so (a test fixture at rate 1, depth 15: the pitch is
// highest a quarter cycle in). Some later copies of the table start upward.
constexpr std::array<std::int8_t, 256> make_auto_vibrato_sine() {
    std::array<std::int8_t, 256> wave{};
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::int32_t in_half = i & 127;
        const std::int32_t magnitude = AUTO_VIBRATO_QUARTER[in_half <= 64 ? in_half : 128 - in_half];
        wave[i] = static_cast<std::int8_t>(i < 128 ? -magnitude : magnitude);
    }
    return wave;
}

constexpr std::array<std::int16_t, TRACKER_PERIOD_TABLE_SIZE> amiga_periods = make_amiga_periods();
constexpr std::array<std::int8_t, 256> auto_vibrato_sine = make_auto_vibrato_sine();

}  // namespace

std::int32_t tracker_amiga_period(std::int32_t table_index) { return amiga_periods[table_index]; }

std::int32_t tracker_auto_vibrato_sine(std::uint8_t position) { return auto_vibrato_sine[position]; }

// The vibrato's and tremolo's half sine (ft2-clone vibTab).
const std::uint8_t tracker_vibrato_table[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
