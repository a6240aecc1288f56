#include "tests/support/spectral_score.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace {

constexpr int WINDOW = 2048;
constexpr int HOP = 1024;
constexpr int BINS = WINDOW / 2;  // 1..1024: DC left out
constexpr int SILENCE_LEVEL = 64;
constexpr double FLOOR_DECIBELS = -100.0;
constexpr double LOUDNESS_FLOOR_DECIBELS = -60.0;  // quieter windows count as silence alike
constexpr double LOUDNESS_SPREAD = 12.0;  // decibels of spread that make loudness curves nothing alike
constexpr double PI = 3.14159265358979323846;

std::int64_t first_sound(const StereoPcm& pcm) {
    for (std::int64_t frame = 0; frame < pcm.frames(); ++frame)
        if (std::abs(pcm.values[2 * frame]) >= SILENCE_LEVEL || std::abs(pcm.values[2 * frame + 1]) >= SILENCE_LEVEL)
            return frame;
    return pcm.frames();
}

// In-place radix-2 FFT of WINDOW values.
void fft(std::vector<std::complex<double>>& values) {
    const std::size_t count = values.size();
    for (std::size_t i = 1, j = 0; i < count; ++i) {
        std::size_t bit = count >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= count; length <<= 1) {
        const double angle = -2 * PI / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < count; start += length) {
            std::complex<double> twiddle(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

// Decibels per (window, bin) of one channel, `frames` long from `start`.
std::vector<double> spectrogram(const StereoPcm& pcm, int channel, std::int64_t start, std::int64_t frames) {
    static const std::vector<double> hann = [] {
        std::vector<double> weights(WINDOW);
        for (int i = 0; i < WINDOW; ++i) weights[i] = 0.5 - 0.5 * std::cos(2 * PI * i / WINDOW);
        return weights;
    }();
    // Full scale: a sine of amplitude 32768 puts (32768 * WINDOW / 4)^2 in its bin.
    const double full_scale = std::pow(32768.0 * WINDOW / 4, 2);
    const double floor = full_scale * std::pow(10.0, FLOOR_DECIBELS / 10);
    std::vector<double> decibels;
    std::vector<std::complex<double>> values(WINDOW);
    for (std::int64_t at = 0; at + WINDOW <= frames; at += HOP) {
        for (int i = 0; i < WINDOW; ++i) values[i] = pcm.values[2 * (start + at + i) + channel] * hann[i];
        fft(values);
        for (int bin = 1; bin <= BINS; ++bin)
            decibels.push_back(10 * std::log10((std::norm(values[bin]) + floor) / full_scale));
    }
    return decibels;
}

// The loudness of each window in decibels, from its spectrogram's powers.
std::vector<double> loudness(const std::vector<double>& decibels) {
    std::vector<double> levels;
    for (std::size_t at = 0; at + BINS <= decibels.size(); at += BINS) {
        double power = 0;
        for (int bin = 0; bin < BINS; ++bin) power += std::pow(10.0, decibels[at + bin] / 10);
        levels.push_back(std::max(LOUDNESS_FLOOR_DECIBELS, 10 * std::log10(power)));
    }
    return levels;
}

// How alike two loudness curves are, whatever constant gain lies between
// them: 1 less the spread of their difference, in units of LOUDNESS_SPREAD.
double loudness_agreement(const std::vector<double>& a, const std::vector<double>& b) {
    const double count = static_cast<double>(a.size());
    double mean = 0;
    for (std::size_t i = 0; i < a.size(); ++i) mean += a[i] - b[i];
    mean /= count;
    double spread = 0;
    for (std::size_t i = 0; i < a.size(); ++i) spread += (a[i] - b[i] - mean) * (a[i] - b[i] - mean);
    spread = std::sqrt(spread / count);
    return std::max(0.0, 1 - spread / LOUDNESS_SPREAD);
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double count = static_cast<double>(a.size());
    double mean_a = 0, mean_b = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= count;
    mean_b /= count;
    double covariance = 0, variance_a = 0, variance_b = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        covariance += (a[i] - mean_a) * (b[i] - mean_b);
        variance_a += (a[i] - mean_a) * (a[i] - mean_a);
        variance_b += (b[i] - mean_b) * (b[i] - mean_b);
    }
    // Tiny variances are silence at the floor (within rounding).
    const double silent = 1e-9 * count;
    if (variance_a <= silent && variance_b <= silent) return 1;
    if (variance_a <= silent || variance_b <= silent) return 0;
    return covariance / std::sqrt(variance_a * variance_b);
}

}  // namespace

double spectral_score(const StereoPcm& reference, const StereoPcm& ours, double seconds) {
    const std::int64_t reference_start = first_sound(reference);
    const std::int64_t our_start = first_sound(ours);
    std::int64_t frames = std::min(reference.frames() - reference_start, ours.frames() - our_start);
    frames = std::min(frames, static_cast<std::int64_t>(seconds * 44100));
    // Both silent throughout: alike. One silent: nothing in common.
    const bool reference_silent = reference_start == reference.frames();
    const bool ours_silent = our_start == ours.frames();
    if (reference_silent || ours_silent) return reference_silent && ours_silent ? 1 : 0;
    if (frames < WINDOW) return 0;
    double sum = 0;
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> reference_decibels = spectrogram(reference, channel, reference_start, frames);
        const std::vector<double> our_decibels = spectrogram(ours, channel, our_start, frames);
        sum += correlation(reference_decibels, our_decibels) +
               loudness_agreement(loudness(reference_decibels), loudness(our_decibels));
    }
    return sum / 4;
}
