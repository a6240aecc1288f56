// The constant-gain loop for each instruction set, and the choice among them.
// The wide paths take several frames per pass, each lane one channel of one
// frame (rules 4 and 5 at the top of mixer/mixer.cpp).
#include "mixer/mixer_paths.h"

#include <bit>
#include <cmath>

#include "mixer/mixer_frames.h"
#include "mixer/wide_paths.h"

namespace {

// One frame in scalar code: the value as every path forms it (rule 4), then
// one double sum per channel (rule 5).
inline void add_frame_plain(float* out, const std::int16_t* data, std::uint64_t position,
                            double gain_left, double gain_right)
{
    const double value = frame_value_scaled<false>(FrameSource{data, 0}, position);
    out[0] = static_cast<float>(static_cast<double>(out[0]) + value * gain_left);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + value * gain_right);
}

std::uint64_t constant_run_plain(float* out, std::int32_t frames, const std::int16_t* data,
                                 std::uint64_t position, std::uint64_t step, double gain_left,
                                 double gain_right)
{
    for (; frames > 0; --frames, out += 2) {
        add_frame_plain(out, data, position, gain_left, gain_right);
        position += step;
    }
    return position;
}

// A wide ramp loop runs only when it has a whole pass of `lanes` frames and
// both sides' sums are exact; otherwise the narrower loop takes the run.
bool ramp_passes_exact(std::int32_t lanes, std::int32_t frames, double gain_left,
                       double gain_right, double step_left, double step_right)
{
    return frames >= lanes && ramp_sums_exact(gain_left, step_left, frames) &&
           ramp_sums_exact(gain_right, step_right, frames);
}

std::uint64_t ramp_run_plain(float* out, std::int32_t frames, const std::int16_t* data,
                             std::uint64_t position, std::uint64_t step, double& gain_left,
                             double& gain_right, double step_left, double step_right)
{
    double left = gain_left;
    double right = gain_right;
    for (; frames > 0; --frames, out += 2) {
        add_frame_plain(out, data, position, left, right);
        position += step;
        left += step_left;
        right += step_right;
    }
    gain_left = left;
    gain_right = right;
    return position;
}

#if defined(__SSE2__)
std::uint64_t ramp_run_sse2(float* out, std::int32_t frames, const std::int16_t* data,
                            std::uint64_t position, std::uint64_t step, double& gain_left,
                            double& gain_right, double step_left, double step_right)
{
    const FrameSource source{data, 0};
    return mix_frames_ramp<false>(out, frames, source, position, step, gain_left, gain_right,
                                  step_left, step_right);
}

std::uint64_t constant_run_sse2(float* out, std::int32_t frames, const std::int16_t* data,
                                std::uint64_t position, std::uint64_t step, double gain_left,
                                double gain_right)
{
    const FrameSource source{data, 0};
    return mix_frames_constant<false>(out, frames, source, position, step, gain_left, gain_right);
}

#endif

#if defined(QUILL_WIDE_PATHS)
// After a wide ramp loop has done `done` of `frames` frames (`out` and
// `position` already past them): the gains of frame `done`, first + done *
// step, exact as every sum of the ramp is, and the rest frame by frame.
std::uint64_t ramp_rest_plain(float* out, std::int32_t frames, std::int32_t done,
                              const std::int16_t* data, std::uint64_t position, std::uint64_t step,
                              double& gain_left, double& gain_right, double step_left,
                              double step_right)
{
    double left = gain_left + static_cast<double>(done) * step_left;
    double right = gain_right + static_cast<double>(done) * step_right;
    position = ramp_run_plain(out, frames - done, data, position, step, left, right, step_left,
                              step_right);
    gain_left = left;
    gain_right = right;
    return position;
}

// Rule 4 in double: a * 2^31 and (f >> 1) * (b - a) are exact (at most 48
// bits), so their sum is the exact integer the plain loop converts.
__attribute__((target("avx2"))) inline __m256d values_avx2(__m128i pairs, __m128i fractions)
{
    const __m128i a = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i b = _mm_srai_epi32(pairs, 16);
    const __m256d whole = _mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_set1_pd(2147483648.0));
    const __m256d between = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(fractions, 1)),
                                          _mm256_cvtepi32_pd(_mm_sub_epi32(b, a)));
    return _mm256_add_pd(whole, between);
}

// The two values a and b of the frame at `position` as one 32-bit word, a
// in the low half.
inline int value_pair(const std::int16_t* data, std::uint64_t position)
{
    int pair;
    __builtin_memcpy(&pair, data + (position >> 32), sizeof pair);
    return pair;
}

__attribute__((target("avx2"))) inline __m128i four_pairs(const std::int16_t* data,
                                                          std::uint64_t position,
                                                          std::uint64_t step)
{
    return _mm_setr_epi32(value_pair(data, position), value_pair(data, position + step),
                          value_pair(data, position + 2 * step),
                          value_pair(data, position + 3 * step));
}

// The interpolated values of the four frames at `positions` (64-bit lanes).
__attribute__((target("avx2"))) inline __m256d four_values_avx2(const std::int16_t* data,
                                                                 std::uint64_t position,
                                                                 std::uint64_t step,
                                                                 __m256i positions)
{
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i fractions =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(positions, low_words));
    return values_avx2(four_pairs(data, position, step), fractions);
}

// Adds four frames' values times their gains to the eight floats at `out`:
// each sum in double, stored as a float.
__attribute__((target("avx2"))) inline void add_four_frames_avx2(float* out, __m256d value,
                                                                 __m256d gain_first,
                                                                 __m256d gain_second)
{
    const __m256 current = _mm256_loadu_ps(out);
    const __m256d first =
        _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(current)),
                      _mm256_mul_pd(_mm256_permute4x64_pd(value, 0x50), gain_first));
    const __m256d second =
        _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(current, 1)),
                      _mm256_mul_pd(_mm256_permute4x64_pd(value, 0xFA), gain_second));
    _mm256_storeu_ps(out, _mm256_set_m128(_mm256_cvtpd_ps(second), _mm256_cvtpd_ps(first)));
}

// Four frames a pass: fractions from positions in four 64-bit lanes, the
// value pairs read one frame at a time (gathers are slower on some CPUs).
__attribute__((target("avx2"))) std::uint64_t constant_run_avx2(
    float* out, std::int32_t frames, const std::int16_t* data, std::uint64_t position,
    std::uint64_t step, double gain_left, double gain_right)
{
    if (frames >= 4) {
        const __m256d gain = _mm256_setr_pd(gain_left, gain_right, gain_left, gain_right);
        __m256i positions = _mm256_add_epi64(
            _mm256_set1_epi64x(static_cast<long long>(position)),
            _mm256_setr_epi64x(0, static_cast<long long>(step), static_cast<long long>(2 * step),
                               static_cast<long long>(3 * step)));
        const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(4 * step));
        const std::int32_t passes = frames / 4;
        for (std::int32_t pass = 0; pass < passes; ++pass, out += 8) {
            add_four_frames_avx2(out, four_values_avx2(data, position, step, positions), gain, gain);
            positions = _mm256_add_epi64(positions, advance);
            position += 4 * step;
        }
        frames -= passes * 4;
    }
    return constant_run_plain(out, frames, data, position, step, gain_left, gain_right);
}

// Ramped frames, four a pass, when the gains' sums are exact (else frame by
// frame): lane gains are first gain + k * step, exact as each sum is. Each
// pass adds four steps to the last pass's gains: first + k * step and 4 *
// step are exact, and so is their sum while k + 4 is within the run (a lane
// past it is never stored).
__attribute__((target("avx2"))) std::uint64_t ramp_run_avx2(
    float* out, std::int32_t frames, const std::int16_t* data, std::uint64_t position,
    std::uint64_t step, double& gain_left, double& gain_right, double step_left,
    double step_right)
{
    if (!ramp_passes_exact(4, frames, gain_left, gain_right, step_left, step_right))
        return ramp_run_plain(out, frames, data, position, step, gain_left, gain_right, step_left,
                              step_right);
    const __m256d first_gain = _mm256_setr_pd(gain_left, gain_right, gain_left, gain_right);
    const __m256d gain_step = _mm256_setr_pd(step_left, step_right, step_left, step_right);
    __m256i positions = _mm256_add_epi64(
        _mm256_set1_epi64x(static_cast<long long>(position)),
        _mm256_setr_epi64x(0, static_cast<long long>(step), static_cast<long long>(2 * step),
                           static_cast<long long>(3 * step)));
    const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(4 * step));
    __m256d gain_first =
        _mm256_add_pd(first_gain, _mm256_mul_pd(_mm256_setr_pd(0, 0, 1, 1), gain_step));
    __m256d gain_second =
        _mm256_add_pd(first_gain, _mm256_mul_pd(_mm256_setr_pd(2, 2, 3, 3), gain_step));
    const __m256d four_steps = _mm256_mul_pd(_mm256_set1_pd(4.0), gain_step);
    const std::int32_t passes = frames / 4;
    for (std::int32_t pass = 0; pass < passes; ++pass, out += 8) {
        add_four_frames_avx2(out, four_values_avx2(data, position, step, positions), gain_first,
                             gain_second);
        positions = _mm256_add_epi64(positions, advance);
        position += 4 * step;
        gain_first = _mm256_add_pd(gain_first, four_steps);
        gain_second = _mm256_add_pd(gain_second, four_steps);
    }
    return ramp_rest_plain(out, frames, passes * 4, data, position, step, gain_left, gain_right,
                           step_left, step_right);
}

// The wide loops keep eight frames in woven order: lane 2j holds frame j and
// lane 2j + 1 frame j + 4, so that duplicating the even or the odd lanes
// within each 128-bit part (cheaper than a permute across the register) gives
// frames 0..3 or 4..7 with left and right side by side.

// Frames 0..7's positions from `position` by `step`, woven.
QUILL_AVX512 inline __m512i woven_positions(std::uint64_t position, std::uint64_t step)
{
    const auto times = [step](long long k) { return static_cast<long long>(k * step); };
    return _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(position)),
                            _mm512_setr_epi64(0, times(4), times(1), times(5), times(2), times(6),
                                              times(3), times(7)));
}

// Left and right alternating over four frames.
QUILL_AVX512 inline __m512d four_frames_of(double left, double right)
{
    return _mm512_setr_pd(left, right, left, right, left, right, left, right);
}

// The value pairs of two frames, each in the low half of a 64-bit lane (the
// high halves are 0 and never read).
QUILL_AVX512 inline __m128i two_pairs(const std::int16_t* data, std::uint64_t first,
                                      std::uint64_t second)
{
    return _mm_insert_epi32(_mm_cvtsi32_si128(value_pair(data, first)), value_pair(data, second),
                            2);
}

// Eight lanes' value pairs, one a 64-bit lane, from four groups of two.
QUILL_AVX512 inline __m512i eight_pairs_of(__m128i frames01, __m128i frames23, __m128i frames45,
                                           __m128i frames67)
{
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(frames01), frames23, 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(frames45), frames67, 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The pairs of frames 0..7 from `position` by `step`, woven.
QUILL_AVX512 inline __m512i woven_pairs(const std::int16_t* data, std::uint64_t position,
                                        std::uint64_t step)
{
    return eight_pairs_of(two_pairs(data, position, position + 4 * step),
                          two_pairs(data, position + step, position + 5 * step),
                          two_pairs(data, position + 2 * step, position + 6 * step),
                          two_pairs(data, position + 3 * step, position + 7 * step));
}

// Rule 4 in 64-bit integer lanes: a * 2^31 + (f >> 1) * (b - a) exactly (at
// most 48 bits), then one exact conversion to double. b - a comes from one
// multiply-add of the pair's two 16-bit halves by -1 and 1; the product takes
// the signed low halves of its lanes, where b - a and f >> 1 are formed.
QUILL_AVX512 inline __m512d eight_values_avx512(__m512i positions, __m512i pairs)
{
    const __m512i difference = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x0001FFFF));
    const __m512i whole = _mm512_srai_epi64(_mm512_slli_epi64(pairs, 48), 17);
    const __m512i fraction_half = _mm512_srli_epi32(positions, 1);
    const __m512i between = _mm512_mul_epi32(fraction_half, difference);
    return _mm512_cvtepi64_pd(_mm512_add_epi64(whole, between));
}

// Adds eight frames (the woven lanes of `positions`, with their value pairs)
// to the sixteen floats at `out`, frames 0..3 at `gain_low` and 4..7 at
// `gain_high` (left and right alternating); only the floats of `lanes` are
// read and written.
template <bool Masked>
QUILL_AVX512 inline void add_eight_frames_avx512(
    float* out, __m512i positions, __m512i pairs, __m512d gain_low, __m512d gain_high,
    __mmask16 lanes)
{
    const __m512d value = eight_values_avx512(positions, pairs);
    const __m512d value_low = _mm512_movedup_pd(value);
    const __m512d value_high = _mm512_permute_pd(value, 0xFF);
    __m256 current_low;
    __m256 current_high;
    if constexpr (Masked) {
        const __m512 current = _mm512_maskz_loadu_ps(lanes, out);
        current_low = _mm512_castps512_ps256(current);
        current_high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(current), 1));
    } else {
        current_low = _mm256_loadu_ps(out);
        current_high = _mm256_loadu_ps(out + 8);
    }
    const __m512d first = _mm512_add_pd(
        _mm512_cvtps_pd(current_low), _mm512_mul_pd(value_low, gain_low));
    const __m512d second = _mm512_add_pd(
        _mm512_cvtps_pd(current_high), _mm512_mul_pd(value_high, gain_high));
    if constexpr (Masked) {
        const __m512d joined = _mm512_insertf64x4(
            _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(first))),
            _mm256_castps_pd(_mm512_cvtpd_ps(second)), 1);
        _mm512_mask_storeu_ps(out, lanes, _mm512_castpd_ps(joined));
    } else {
        _mm256_storeu_ps(out, _mm512_cvtpd_ps(first));
        _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(second));
    }
}

// The last 1..7 frames of a run in one masked pass, frames 0..3 at
// `gain_low` and 4..7 at `gain_high`: the lanes past the end read the first
// frame's values (always in range) and are neither loaded nor stored.
// `positions` holds the run's next eight woven positions.
// Always inlined, as the two loops had it written in: a copy of its own
// gets GCC 12's uninitialized warning on its headers' undefined registers.
QUILL_AVX512 __attribute__((always_inline)) inline void add_last_frames_avx512(
    float* out, std::int32_t frames, const std::int16_t* data, std::uint64_t position,
    std::uint64_t step, __m512i positions, __m512d gain_low, __m512d gain_high)
{
    // Woven lanes of frames 0..n-1, for n = 0..7.
    constexpr __mmask8 WOVEN_FIRST_FRAMES[8] = {0x00, 0x01, 0x05, 0x15, 0x55, 0x57, 0x5F, 0x7F};
    const auto at = [position, step, frames](std::int32_t frame) {
        return frame < frames ? position + static_cast<std::uint64_t>(frame) * step : position;
    };
    const __m512i lanes = _mm512_mask_mov_epi64(
        _mm512_set1_epi64(static_cast<long long>(position)), WOVEN_FIRST_FRAMES[frames], positions);
    const __m512i pairs =
        eight_pairs_of(two_pairs(data, at(0), at(4)), two_pairs(data, at(1), at(5)),
                       two_pairs(data, at(2), at(6)), two_pairs(data, at(3), at(7)));
    add_eight_frames_avx512<true>(out, lanes, pairs, gain_low, gain_high,
                                  static_cast<__mmask16>((1u << (2 * frames)) - 1));
}

// Eight frames a pass, the same lanes twice as wide.
QUILL_AVX512 std::uint64_t constant_run_avx512(
    float* out, std::int32_t frames, const std::int16_t* data, std::uint64_t position,
    std::uint64_t step, double gain_left, double gain_right)
{
    const __m512d gain = four_frames_of(gain_left, gain_right);
    __m512i positions = woven_positions(position, step);
    const __m512i advance = _mm512_set1_epi64(static_cast<long long>(8 * step));
    for (; frames >= 8; frames -= 8, out += 16) {
        add_eight_frames_avx512<false>(out, positions, woven_pairs(data, position, step), gain,
                                       gain, 0xFFFF);
        positions = _mm512_add_epi64(positions, advance);
        position += 8 * step;
    }
    if (frames <= 0) return position;
    add_last_frames_avx512(out, frames, data, position, step, positions, gain, gain);
    return position + static_cast<std::uint64_t>(frames) * step;
}

// Ramped frames, eight a pass, on the same terms as the AVX2 loop (eight
// steps added a pass); the last 1..7 frames in one masked pass as in the
// constant loop. Lane gains are first gain + k * step, exact as each sum is,
// so a run of any length (even one shorter than a pass) takes these loops
// when its sums are exact.
QUILL_AVX512 std::uint64_t ramp_run_avx512(
    float* out, std::int32_t frames, const std::int16_t* data, std::uint64_t position,
    std::uint64_t step, double& gain_left, double& gain_right, double step_left,
    double step_right)
{
    if (frames <= 0) return position;
    if (!ramp_sums_exact(gain_left, step_left, frames) ||
        !ramp_sums_exact(gain_right, step_right, frames))
        return ramp_run_avx2(out, frames, data, position, step, gain_left, gain_right, step_left,
                             step_right);
    const __m512d first_gain = four_frames_of(gain_left, gain_right);
    const __m512d gain_step = four_frames_of(step_left, step_right);
    __m512i positions = woven_positions(position, step);
    const __m512i advance = _mm512_set1_epi64(static_cast<long long>(8 * step));
    __m512d gain_low = _mm512_add_pd(
        first_gain, _mm512_mul_pd(_mm512_setr_pd(0, 0, 1, 1, 2, 2, 3, 3), gain_step));
    __m512d gain_high = _mm512_add_pd(
        first_gain, _mm512_mul_pd(_mm512_setr_pd(4, 4, 5, 5, 6, 6, 7, 7), gain_step));
    const __m512d eight_steps = _mm512_mul_pd(_mm512_set1_pd(8.0), gain_step);
    const std::int32_t passes = frames / 8;
    for (std::int32_t pass = 0; pass < passes; ++pass, out += 16) {
        add_eight_frames_avx512<false>(out, positions, woven_pairs(data, position, step), gain_low,
                                       gain_high, 0xFFFF);
        positions = _mm512_add_epi64(positions, advance);
        position += 8 * step;
        gain_low = _mm512_add_pd(gain_low, eight_steps);
        gain_high = _mm512_add_pd(gain_high, eight_steps);
    }
    const std::int32_t rest = frames - passes * 8;
    if (rest > 0) {
        add_last_frames_avx512(out, rest, data, position, step, positions, gain_low, gain_high);
        position += static_cast<std::uint64_t>(rest) * step;
    }
    // The gains after the last frame: first + frames * step, exact.
    gain_left += static_cast<double>(frames) * step_left;
    gain_right += static_cast<double>(frames) * step_right;
    return position;
}
#endif

struct PathEntry {
    MixPath path;
    const char* name;
    ConstantRun run;
    RampRun ramp;
};

constexpr PathEntry PATHS[] = {
    {MixPath::plain, "plain", constant_run_plain, ramp_run_plain},
#if defined(__SSE2__)
    {MixPath::sse2, "sse2", constant_run_sse2, ramp_run_sse2},
#endif
#if defined(QUILL_WIDE_PATHS)
    {MixPath::avx2, "avx2", constant_run_avx2, ramp_run_avx2},
    {MixPath::avx512, "avx512", constant_run_avx512, ramp_run_avx512},
#endif
};

bool cpu_runs(MixPath path)
{
#if defined(QUILL_WIDE_PATHS)
    __builtin_cpu_init();  // the choice is made during static initialisation
    if (path == MixPath::avx2) return __builtin_cpu_supports("avx2");
    if (path == MixPath::avx512)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#endif
    (void)path;
    return true;
}

const PathEntry* find_path(MixPath path)
{
    for (const PathEntry& entry : PATHS)
        if (entry.path == path) return cpu_runs(path) ? &entry : nullptr;
    return nullptr;
}

// The widest path the CPU runs.
MixPath best_path()
{
    MixPath best = MixPath::plain;
    for (const PathEntry& entry : PATHS)
        if (cpu_runs(entry.path)) best = entry.path;
    return best;
}

MixPath path_in_use = best_path();

}  // namespace

ConstantRun mix_constant_run = find_path(path_in_use)->run;
RampRun mix_ramp_run = find_path(path_in_use)->ramp;

// Every sum g + j * s (j up to `frames`) is a multiple of the lowest bit
// among g and s; below 2^53 of those bits each is a double, so every rounding
// is exact. The bound is taken with room for its own rounding.
bool ramp_sums_exact_general(double gain, double step, std::int32_t frames)
{
    const auto lowest_bit = [](double x, int& exponent) {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const int field = static_cast<int>((bits >> 52) & 0x7FF);
        if (field == 0 || field == 0x7FF) return false;  // subnormal, infinite or NaN
        const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) |
                                          (std::uint64_t{1} << 52);
        exponent = field - 1075 + std::countr_zero(significand);
        return true;
    };
    if (step == 0.0) return true;  // g + 0 is g
    int lowest = 0;
    if (!lowest_bit(step, lowest)) return false;
    if (gain != 0.0) {
        int gain_lowest = 0;
        if (!lowest_bit(gain, gain_lowest)) return false;
        if (gain_lowest < lowest) lowest = gain_lowest;
    }
    const double bound = std::fabs(gain) + static_cast<double>(frames) * std::fabs(step);
    // bound < 2^(lowest + 52), read from bound's exponent: a run of a ramp
    // asks this every time, and ldexp is a library call.
    const int bound_field = static_cast<int>((std::bit_cast<std::uint64_t>(bound) >> 52) & 0x7FF);
    if (bound_field == 0x7FF) return false;                        // infinite
    if (bound_field == 0) return bound < std::ldexp(1.0, lowest + 52);  // zero or subnormal
    return bound_field - 1023 < lowest + 52;
}

int mix_paths_available(MixPath* paths, int capacity)
{
    int count = 0;
    for (const PathEntry& entry : PATHS)
        if (cpu_runs(entry.path) && count < capacity) paths[count++] = entry.path;
    return count;
}

const char* mix_path_name(MixPath path)
{
    for (const PathEntry& entry : PATHS)
        if (entry.path == path) return entry.name;
    return "unknown";
}

bool mix_path_select(MixPath path)
{
    const PathEntry* entry = find_path(path);
    if (entry == nullptr) return false;
    path_in_use = path;
    mix_constant_run = entry->run;
    mix_ramp_run = entry->ramp;
    return true;
}

MixPath mix_path_in_use()
{
    return path_in_use;
}
