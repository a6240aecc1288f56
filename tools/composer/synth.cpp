// Building blocks of the synthesis. Only +, -, *, / and floor on doubles, so
// the samples come out the same on every machine and every library.
#include <cmath>

#include "tools/composer/composer.h"

Noise noise_seeded(std::uint32_t seed) { return Noise{seed ? seed : 0x9E3779B9u}; }

double noise_next(Noise& noise) {
    std::uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    return static_cast<double>(x) / 2147483648.0 - 1.0;
}

// Taylor series up to x^17 after folding into [-pi/2, pi/2]: error below 1e-11.
double synth_sin(double x) {
    const double two_pi = 2.0 * SYNTH_PI;
    double turns = std::floor(x / two_pi + 0.5);
    double r = x - turns * two_pi;
    if (r > SYNTH_PI / 2) r = SYNTH_PI - r;
    if (r < -SYNTH_PI / 2) r = -SYNTH_PI - r;
    double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 3; n <= 17; n += 2) {
        term = -term * r2 / static_cast<double>((n - 1) * n);
        sum += term;
    }
    return sum;
}

double synth_cos(double x) { return synth_sin(x + SYNTH_PI / 2); }

// Coefficient 1 - e^(-2 pi fc / fs) by its series; good enough for tone shaping.
OnePole one_pole(double corner_hz, double sample_rate) {
    double w = 2.0 * SYNTH_PI * corner_hz / sample_rate;
    double e = 1.0 - w + w * w / 2 - w * w * w / 6 + w * w * w * w / 24;
    if (e < 0) e = 0;
    return OnePole{1.0 - e, 0.0};
}

double lowpass_step(OnePole& filter, double input) {
    filter.state += filter.coefficient * (input - filter.state);
    return filter.state;
}

double highpass_step(OnePole& filter, double input) { return input - lowpass_step(filter, input); }

namespace {

std::vector<std::int16_t> quantise(const std::vector<double>& wave, double peak, double full_scale) {
    double largest = 0;
    for (double v : wave) largest = std::fmax(largest, std::fabs(v));
    double scale = largest > 0 ? peak * full_scale / largest : 0;
    std::vector<std::int16_t> values(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        double v = std::floor(wave[i] * scale + 0.5);
        if (v > full_scale - 1) v = full_scale - 1;
        if (v < -full_scale) v = -full_scale;
        values[i] = static_cast<std::int16_t>(v);
    }
    return values;
}

}  // namespace

std::vector<std::int16_t> quantise_8bit(const std::vector<double>& wave, double peak) { return quantise(wave, peak, 128); }

std::vector<std::int16_t> quantise_16bit(const std::vector<double>& wave, double peak) {
    return quantise(wave, peak, 32768);
}

std::vector<double> additive_cycle(int length, const std::vector<double>& amplitudes) {
    std::vector<double> cycle(length, 0.0);
    for (std::size_t k = 1; k < amplitudes.size(); ++k) {
        if (amplitudes[k] == 0) continue;
        for (int i = 0; i < length; ++i)
            cycle[i] += amplitudes[k] * synth_sin(2.0 * SYNTH_PI * static_cast<double>(k) * i / length);
    }
    return cycle;
}

// Even waveforms are symmetric about the start and the middle of their period,
// which is what a ping-pong loop plays. Cosines all in phase would pile up at
// the start, so the signs of the partials are picked (from a fixed series of
// candidates) to keep the peak low.
std::vector<double> cosine_half_cycle(int half_length, const std::vector<double>& amplitudes) {
    const int period = 2 * half_length;
    std::vector<double> best;
    double best_peak = 0;
    Noise noise = noise_seeded(0xC051AE5u);
    for (int attempt = 0; attempt < 48; ++attempt) {
        std::vector<double> half(half_length, 0.0);
        for (std::size_t k = 1; k < amplitudes.size(); ++k) {
            double sign = noise_next(noise) < 0 ? -1.0 : 1.0;
            if (k == 1) sign = 1.0;
            for (int i = 0; i < half_length; ++i)
                half[i] += sign * amplitudes[k] * synth_cos(2.0 * SYNTH_PI * static_cast<double>(k) * i / period);
        }
        double peak = 0;
        for (double v : half) peak = std::fmax(peak, std::fabs(v));
        if (best.empty() || peak < best_peak) {
            best = half;
            best_peak = peak;
        }
    }
    return best;
}
