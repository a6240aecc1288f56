// Inner loops of the mixer: runs of frames with no event inside, one variant
// per case (ramp or constant gain, reads known in range or checked), chosen
// once per run. Positions and steps arrive even and values are formed as
// integers scaled by 2^31 (rules 2 and 4 at the top of mixer/mixer.cpp).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct FrameSource {
    const std::int16_t* data;
    std::uint64_t readable;  // values [0, readable) may be read; the rest count as 0
};

template <bool Checked>
inline double frame_value_scaled(const FrameSource& source, std::uint64_t position)
{
    const std::int64_t fraction_half = static_cast<std::uint32_t>(position) >> 1;
    std::int64_t a;
    std::int64_t b;
    if constexpr (Checked) {
        const std::int64_t index = static_cast<std::int64_t>(position) >> 32;
        const std::uint64_t first = static_cast<std::uint64_t>(index);
        a = first < source.readable ? source.data[first] : 0;
        b = first + 1 < source.readable ? source.data[first + 1] : 0;
    } else {
        // In range means 0 <= index and index + 1 < readable: no sign to keep.
        const std::int16_t* pair = source.data + (position >> 32);
        a = pair[0];
        b = pair[1];
    }
    return static_cast<double>(a * 2147483648LL + fraction_half * (b - a));
}

#if defined(__SSE2__)
// Both channels of a frame in one register (rule 5).
using StereoGain = __m128d;

inline StereoGain stereo_gain(double left, double right)
{
    return _mm_set_pd(right, left);
}
inline StereoGain stereo_add(StereoGain a, StereoGain b)
{
    return _mm_add_pd(a, b);
}
inline double stereo_left(StereoGain gain)
{
    return _mm_cvtsd_f64(gain);
}
inline double stereo_right(StereoGain gain)
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(gain, gain));
}

inline void add_frame(float* out, double value, StereoGain gain)
{
    const __m128d current =
        _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out))));
    const __m128d sum = _mm_add_pd(current, _mm_mul_pd(_mm_set1_pd(value), gain));
    _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(_mm_cvtpd_ps(sum)));
}

inline void add_two_frames(float* out, double first, double second, StereoGain gain)
{
    const __m128 current = _mm_loadu_ps(out);
    const __m128d sum_first =
        _mm_add_pd(_mm_cvtps_pd(current), _mm_mul_pd(_mm_set1_pd(first), gain));
    const __m128d sum_second = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(current, current)),
                                          _mm_mul_pd(_mm_set1_pd(second), gain));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(sum_first), _mm_cvtpd_ps(sum_second)));
}
#else
struct StereoGain {
    double left, right;
};

inline StereoGain stereo_gain(double left, double right)
{
    return {left, right};
}
inline StereoGain stereo_add(StereoGain a, StereoGain b)
{
    return {a.left + b.left, a.right + b.right};
}
inline double stereo_left(StereoGain gain)
{
    return gain.left;
}
inline double stereo_right(StereoGain gain)
{
    return gain.right;
}

inline void add_frame(float* out, double value, StereoGain gain)
{
    out[0] = static_cast<float>(static_cast<double>(out[0]) + value * gain.left);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + value * gain.right);
}

inline void add_two_frames(float* out, double first, double second, StereoGain gain)
{
    add_frame(out, first, gain);
    add_frame(out + 2, second, gain);
}
#endif

// Adds `frames` frames at constant gains (scaled by 2^-31); returns the even
// position of the frame after the run.
template <bool Checked>
inline std::uint64_t mix_frames_constant(float* out, std::int32_t frames, const FrameSource& source,
                                         std::uint64_t position, std::uint64_t step,
                                         double gain_left, double gain_right)
{
    const StereoGain gain = stereo_gain(gain_left, gain_right);
    // Two frames per pass: each frame's sum is independent of the other's.
    for (; frames >= 2; frames -= 2, out += 4) {
        const double first = frame_value_scaled<Checked>(source, position);
        const double second = frame_value_scaled<Checked>(source, position + step);
        position += 2 * step;
        add_two_frames(out, first, second, gain);
    }
    if (frames > 0) {
        add_frame(out, frame_value_scaled<Checked>(source, position), gain);
        position += step;
    }
    return position;
}

// Adds `frames` ramped frames: each frame uses the gains in force, then adds
// the ramp steps to them (all scaled by 2^-31, in double precision).
template <bool Checked>
inline std::uint64_t mix_frames_ramp(float* out, std::int32_t frames, const FrameSource& source,
                                     std::uint64_t position, std::uint64_t step, double& gain_left,
                                     double& gain_right, double step_left, double step_right)
{
    StereoGain gain = stereo_gain(gain_left, gain_right);
    const StereoGain gain_step = stereo_gain(step_left, step_right);
    for (; frames > 0; --frames, out += 2) {
        add_frame(out, frame_value_scaled<Checked>(source, position), gain);
        position += step;
        gain = stereo_add(gain, gain_step);
    }
    gain_left = stereo_left(gain);
    gain_right = stereo_right(gain);
    return position;
}
