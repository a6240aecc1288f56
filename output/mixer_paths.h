// The mixer's widest loop, frames at constant gain whose reads are all in
// range, exists once per instruction set; the one in use is chosen once at
// start from what the CPU has. Every path computes the same bits as the plain
// one (the rules are at the top of output/mixer.cpp).
#pragma once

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
// rounding that changes nothing.
bool ramp_sums_exact(double gain, double step, std::int32_t frames);

// The paths this build has and this CPU runs, plain first, widest last.
int mix_paths_available(MixPath* paths, int capacity);
const char* mix_path_name(MixPath path);
// For tests and benchmarks: the path the mixer uses from now on. False (and
// nothing changes) when the path is not available here.
bool mix_path_select(MixPath path);
MixPath mix_path_in_use();

extern ConstantRun mix_constant_run;
extern RampRun mix_ramp_run;
