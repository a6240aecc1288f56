// The mixer's widest loop, frames at constant gain whose reads are all in
// range, exists once per instruction set; the one in use is chosen once at
// start from what the CPU has. Every path computes the same bits as the plain
// one (the rules are at the top of mixer/mixer.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

enum class MixPath : std::uint8_t { plain, sse2, avx2, avx512 };

// Adds `frames` frames read from `data` at the even 32.32 `position`, moving by
// the even `step`, with gains scaled by 2^-31; returns the position after them.
using ConstantRun = std::uint64_t (*)(float* out, std::int32_t frames, const std::int16_t* data,
                                      std::uint64_t position, std::uint64_t step,
                                      double gain_left, double gain_right);

// Adds `frames` ramped frames: frame k uses the gains plus k steps (all
// scaled by 2^-31); the gains are left after the last frame's step.
using RampRun = std::uint64_t (*)(float* out, std::int32_t frames, const std::int16_t* data,
                                  std::uint64_t position, std::uint64_t step, double& gain_left,
                                  double& gain_right, double step_left, double step_right);

// True when the gains' frame-by-frame sums over `frames` frames are all
// exact, so that frame k's gain is the first plus k times the step, one
// rounding that changes nothing. Any doubles: the lowest bits of both and the
// bound on the sums.
bool ramp_sums_exact_general(double gain, double step, std::int32_t frames);

// The same answer, inline: a ramp asks on every run. The mixer's gains and
// steps are singles, and for those the exponents alone mostly settle it.
// With the low 29 bits of both significands clear, every sum is a multiple
// of 2^(min(fg, fs) - 1046) (f the biased exponents; fs alone when the gain
// is 0), and |gain| + frames * |step| < 2^(max(fg, fs + bits of frames) -
// 1021): below 2^52 of those multiples, a bit to spare for the bound's own
// rounding, when that top exponent lies at most 26 above the lower of fg
// and fs.
inline bool ramp_sums_exact(double gain, double step, std::int32_t frames)
{
    const auto gain_bits = std::bit_cast<std::uint64_t>(gain);
    const auto step_bits = std::bit_cast<std::uint64_t>(step);
    constexpr std::uint64_t BELOW_SINGLE = (std::uint64_t{1} << 29) - 1;
    const int gain_field = static_cast<int>((gain_bits >> 52) & 0x7FF);
    const int step_field = static_cast<int>((step_bits >> 52) & 0x7FF);
    const bool silent = (gain_bits << 1) == 0;  // +0 or -0
    if (((gain_bits | step_bits) & BELOW_SINGLE) == 0 && frames >= 0 && step_field != 0 &&
        step_field < 1900 && (silent || (gain_field != 0 && gain_field < 1900))) {
        const int reach =
            step_field + static_cast<int>(std::bit_width(static_cast<std::uint32_t>(frames)));
        const int top = silent ? reach : std::max(gain_field, reach);
        const int bottom = silent ? step_field : std::min(gain_field, step_field);
        if (top - bottom <= 26) return true;
    }
    return ramp_sums_exact_general(gain, step, frames);
}

// The paths this build has and this CPU runs, plain first, widest last.
int mix_paths_available(MixPath* paths, int capacity);
const char* mix_path_name(MixPath path);
// For tests and benchmarks: the path the mixer uses from now on. False (and
// nothing changes) when the path is not available here.
bool mix_path_select(MixPath path);
MixPath mix_path_in_use();

extern ConstantRun mix_constant_run;
extern RampRun mix_ramp_run;
