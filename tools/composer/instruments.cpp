// The song's 19 instruments, every sample synthesised here.
//
// Tuning: note C-4 with relative note 0 plays a sample at 8363 values per
// second, so a cycle of 32 values sounds C-4; 64 values need relative note
// +12, 128 need +24, 256 need +36. Drums are synthesised at 16726 or 33452
// values per second and written as C-4 with relative note +12 or +24.
#include <cmath>
#include <utility>

#include "tools/composer/composer.h"

namespace {

// Twice and four times 8363: a C-4 note with relative note +12 or +24 plays these samples back at
// exactly the rate they were made at.
constexpr double RATE_16K = 16726.0;
constexpr double RATE_33K = 33452.0;

// e^x through (1 + x/1024)^1024: basic arithmetic only.
double synth_exp(double x) {
    // Ten squarings raise (1 + x/1024) to the 1024th power; for x = -1 this gives about 0.3677
    // against 0.3679, and the small exponents decay_factor passes come out closer still.
    double y = 1.0 + x / 1024.0;
    for (int i = 0; i < 10; ++i) y *= y;
    return y;
}

// Per-value factor of an exponential decay with time constant `seconds`.
double decay_factor(double seconds, double rate) { return synth_exp(-1.0 / (seconds * rate)); }

// A cheap odd saturation for drums: keeps the peak, thickens the body.
double soften(double x) { return x * (27.0 + x * x) / (27.0 + 9.0 * x * x); }

// Points are (tick, level) pairs; -1 switches sustain or looping off, and loop_end is only read
// when loop_start is set.
struct Envelope {
    std::vector<std::pair<int, int>> points;
    int sustain = -1;
    int loop_start = -1;
    int loop_end = -1;
};

XmEnvelope envelope_of(const Envelope& shape) {
    XmEnvelope envelope;
    envelope.point_count = static_cast<std::uint8_t>(shape.points.size());
    for (std::size_t i = 0; i < shape.points.size(); ++i)
        envelope.points[i] = {static_cast<std::uint16_t>(shape.points[i].first),
                              static_cast<std::uint16_t>(shape.points[i].second)};
    // XM envelope type bits: 1 turns the envelope on, 2 adds the sustain point, 4 adds the loop.
    envelope.type = 1;
    if (shape.sustain >= 0) {
        envelope.type |= 2;
        envelope.sustain = static_cast<std::uint8_t>(shape.sustain);
    }
    if (shape.loop_start >= 0) {
        envelope.type |= 4;
        envelope.loop_start = static_cast<std::uint8_t>(shape.loop_start);
        envelope.loop_end = static_cast<std::uint8_t>(shape.loop_end);
    }
    return envelope;
}

// What the sample header says of how the sample sounds.
struct SampleSettings {
    // Volume is the sample's default level (28..64 here); relative_note shifts the pitch by
    // semitones, as the tuning note above works out.
    std::uint8_t volume;
    std::uint8_t panning;  // 0 full left, 255 full right
    std::int8_t relative_note;
    std::int8_t finetune = 0;
};

// The middle: a level of 128 splits 64 left, 63 right.
constexpr std::uint8_t PAN_CENTRE = 127;

// Takes the sample by value, stamps the header settings and name on it, then wraps it as a
// one-sample instrument; callers set envelopes, fadeout and vibrato afterwards.
XmInstrument instrument_of(const char* name, XmSample sample, const SampleSettings& settings) {
    sample.volume = settings.volume;
    sample.panning = settings.panning;
    sample.relative_note = settings.relative_note;
    sample.finetune = settings.finetune;
    sample.name = name;
    XmInstrument instrument = xm_instrument({std::move(sample)});
    instrument.name = name;
    return instrument;
}

struct AutoVibrato {
    std::uint8_t sweep;
    std::uint8_t depth;
    std::uint8_t rate;
};

// Copies the auto-vibrato settings onto the instrument with a sine shape.
void set_vibrato(XmInstrument& instrument, const AutoVibrato& vibrato) {
    instrument.vibrato_type = 0;  // sine
    instrument.vibrato_sweep = vibrato.sweep;
    instrument.vibrato_depth = vibrato.depth;
    instrument.vibrato_rate = vibrato.rate;
}

// ------------------------------------------------------------------ drums

std::vector<double> kick_wave() {
    // A sine whose pitch glides from 162 Hz (44 + 118) toward 44 Hz, decaying over about 0.3 s,
    // plus a low-passed noise click that dies within a few milliseconds.
    const int length = 6400;  // 0.38 s
    std::vector<double> wave(length);
    Noise noise = noise_seeded(0x4B1C4u);
    OnePole click_filter = one_pole(3000, RATE_16K);
    double phase = 0, sweep = 1.0, amplitude = 1.0, click = 1.0;
    const double sweep_decay = decay_factor(0.030, RATE_16K);
    const double body_decay = decay_factor(0.30, RATE_16K);
    const double click_decay = decay_factor(0.004, RATE_16K);
    for (int i = 0; i < length; ++i) {
        double frequency = 44.0 + 118.0 * sweep;
        phase += 2.0 * SYNTH_PI * frequency / RATE_16K;
        // A 24-value ramp so the sample does not start with a step.
        double attack = i < 24 ? i / 24.0 : 1.0;
        double body = synth_sin(phase) * amplitude * attack;
        double tick = lowpass_step(click_filter, noise_next(noise)) * click * 0.9;
        // Small values pass through soften almost unchanged while a full-level body comes out near
        // 0.45 after dividing by 2.2, so the tail is lifted against the peak.
        wave[i] = soften(2.2 * body) / 2.2 + tick;
        // The last 800 values fade linearly to zero so the one-shot ends without a click; value
        // 6000 gets factor 0.5.
        if (i > length - 800) wave[i] *= (length - i) / 800.0;
        sweep *= sweep_decay;
        amplitude *= body_decay;
        click *= click_decay;
    }
    return wave;
}

std::vector<double> snare_wave() {
    const int length = 7400;  // 0.22 s
    std::vector<double> wave(length);
    Noise noise = noise_seeded(0x5A4E3u);
    OnePole low_cut = one_pole(1400, RATE_33K);
    OnePole high_cut = one_pole(9000, RATE_33K);
    double tone = 1.0, rattle = 1.0;
    const double tone_decay = decay_factor(0.040, RATE_33K);
    const double rattle_decay = decay_factor(0.065, RATE_33K);
    for (int i = 0; i < length; ++i) {
        double t = i / RATE_33K;
        // Two fixed tones at 186 and 334 Hz give the drum body; the noise is band-limited between
        // 1400 and 9000 Hz.
        double body = 0.65 * synth_sin(2 * SYNTH_PI * 186 * t) + 0.35 * synth_sin(2 * SYNTH_PI * 334 * t);
        double hiss = lowpass_step(high_cut, highpass_step(low_cut, noise_next(noise)));
        double attack = i < 40 ? i / 40.0 : 1.0;
        wave[i] = attack * (0.8 * body * tone + 1.5 * hiss * rattle);
        if (i > length - 600) wave[i] *= (length - i) / 600.0;
        tone *= tone_decay;
        rattle *= rattle_decay;
    }
    return wave;
}

// Six detuned square waves through a high-pass: the classic drum-machine metal.
double metal(double t) {
    static const double frequencies[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0;
    for (double f : frequencies) {
        // Because the phase counts t * f * 2, each square runs at twice its listed frequency
        // (205.3 becomes 410.6 Hz); six ±1 values divided by 6 stay within -1..1.
        double cycles = t * f * 2.0;
        sum += (cycles - std::floor(cycles)) < 0.5 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

// Closed and open hats differ only in length, decay time and seed: 2400 values with 18 ms against
// 8600 values with 100 ms.
std::vector<double> hat_wave(int length, double seconds, std::uint32_t seed) {
    std::vector<double> wave(length);
    Noise noise = noise_seeded(seed);
    // Two high-pass stages at the same corner give a steeper cut than one.
    OnePole cut1 = one_pole(6500, RATE_33K), cut2 = one_pole(6500, RATE_33K);
    double amplitude = 1.0;
    const double decay = decay_factor(seconds, RATE_33K);
    for (int i = 0; i < length; ++i) {
        double source = 0.6 * metal(i / RATE_33K) + 0.5 * noise_next(noise);
        double bright = highpass_step(cut2, highpass_step(cut1, source));
        double attack = i < 12 ? i / 12.0 : 1.0;
        wave[i] = bright * amplitude * attack;
        if (i > length - 300) wave[i] *= (length - i) / 300.0;
        amplitude *= decay;
    }
    return wave;
}

// Crash: a bright attack, then a stretch of steady wash that loops; the
// instrument's envelope does the long decay.
std::vector<double> crash_wave(int attack_length, int loop_length) {
    std::vector<double> wave(attack_length + loop_length);
    Noise noise = noise_seeded(0xC7A54u);
    OnePole cut1 = one_pole(3500, RATE_33K), cut2 = one_pole(5000, RATE_33K);
    for (int i = 0; i < attack_length + loop_length; ++i) {
        // The level falls from 1.0 to just above 0.55 across the attack and then holds at 0.55, so
        // the attack meets the looped part without a jump and every pass of the loop is equally
        // loud.
        double level = i < attack_length ? 1.0 - 0.45 * i / attack_length : 0.55;
        // Running the metal time base 1.37 times faster puts the crash's metallic tones above the
        // hats'.
        double source = 0.45 * metal(i / RATE_33K * 1.37) + 0.8 * noise_next(noise);
        wave[i] = level * highpass_step(cut2, highpass_step(cut1, source));
    }
    return wave;
}

std::vector<double> tom_wave() {
    const int length = 5000;  // 0.3 s
    std::vector<double> wave(length);
    Noise noise = noise_seeded(0x70A11u);
    double phase = 0, sweep = 1.0, amplitude = 1.0, hit = 1.0;
    const double sweep_decay = decay_factor(0.05, RATE_16K);
    const double body_decay = decay_factor(0.13, RATE_16K);
    const double hit_decay = decay_factor(0.006, RATE_16K);
    for (int i = 0; i < length; ++i) {
        // The pitch glides from 156 Hz to 96 Hz; the note played sets the final pitch, since the
        // tom is tuned like the other drums.
        phase += 2.0 * SYNTH_PI * (96.0 + 60.0 * sweep) / RATE_16K;
        double attack = i < 20 ? i / 20.0 : 1.0;
        wave[i] = soften(1.4 * synth_sin(phase) * amplitude * attack) + 0.25 * noise_next(noise) * hit;
        if (i > length - 300) wave[i] *= (length - i) / 300.0;
        sweep *= sweep_decay;
        amplitude *= body_decay;
        hit *= hit_decay;
    }
    return wave;
}

std::vector<double> clap_wave() {
    const int length = 6700;  // 0.2 s
    std::vector<double> wave(length);
    Noise noise = noise_seeded(0xC1A9u);
    OnePole low_cut = one_pole(900, RATE_33K), high_cut = one_pole(3200, RATE_33K);
    const int burst_gap = 300;  // 9 ms between the hands
    const double burst_decay = decay_factor(0.004, RATE_33K);
    const double tail_decay = decay_factor(0.055, RATE_33K);
    double burst = 1.0, tail = 1.0;
    for (int i = 0; i < length; ++i) {
        double band = lowpass_step(high_cut, highpass_step(low_cut, noise_next(noise)));
        double level;
        // The first 900 values hold three bursts, restarted at 0, 300 and 600; with the 4 ms
        // constant each falls to about 0.11 before the next starts, and from 900 the tail decays
        // from 1.0.
        if (i < 3 * burst_gap) {
            if (i % burst_gap == 0) burst = 1.0;
            level = burst;
            burst *= burst_decay;
        } else {
            level = tail;
            tail *= tail_decay;
        }
        wave[i] = band * level;
        if (i > length - 400) wave[i] *= (length - i) / 400.0;
    }
    return wave;
}

// ------------------------------------------------------------------ tones

std::vector<double> harmonics(int count, double (*amplitude)(int k)) {
    // Index 0 stays zero so that index k holds harmonic k, as additive_cycle expects.
    std::vector<double> a(count + 1, 0.0);
    for (int k = 1; k <= count; ++k) a[k] = amplitude(k);
    return a;
}

double bass_partial(int k) {
    // A saw spectrum (1/k) whose roll-off halves harmonic 9, plus odd harmonics rolled off from 5
    // for a hollow, square-like body; k = 1 gives about 0.99 + 0.34.
    double saw = 1.0 / k / (1.0 + (k / 9.0) * (k / 9.0));
    double body = (k % 2) ? 0.35 / k / (1.0 + (k / 5.0) * (k / 5.0)) : 0.0;
    return saw + body;
}

double strings_partial(int k) { return 1.0 / k / (1.0 + (k / 7.0) * (k / 7.0)); }

double choir_partial(int k) {
    // A flat base plus two bumps centred on harmonics 3 and 6, all tilted down by 0.6 + 0.4k,
    // shape the vowel-like spectrum.
    double d1 = (k - 3.0) / 1.3, d2 = (k - 6.0) / 2.2;
    return (0.35 + 1.2 * synth_exp(-d1 * d1) + 0.7 * synth_exp(-d2 * d2)) / (0.6 + 0.4 * k);
}

double lead_partial(int k) {
    double saw = 1.0 / k;
    double square = (k % 2) ? 0.7 / k : 0.0;
    return (saw + square) / (1.0 + (k / 12.0) * (k / 12.0));
}

// A 25% pulse: the chip arpeggio voice.
double pulse_partial(int k) { return synth_sin(SYNTH_PI * k * 0.25) / k / (1.0 + (k / 10.0) * (k / 10.0)); }

double violin_partial(int k) {
    // One bump centred on harmonic 5 over a 1/k series rolled off from harmonic 10.
    double d = (k - 5.0) / 2.5;
    return (1.0 + 0.9 * synth_exp(-d * d)) / k / (1.0 + (k / 10.0) * (k / 10.0));
}

// Bell: FM with a modulator 3.5 times the carrier; four carrier cycles loop exactly.
std::vector<double> bell_cycle() {
    const int length = 256;
    std::vector<double> wave(length);
    for (int i = 0; i < length; ++i) {
        // 4 carrier and 14 modulator cycles over 256 values are whole numbers, so the loop ends
        // where it starts; the carrier period is 64 values, hence relative note +12.
        double carrier = 2.0 * SYNTH_PI * 4.0 * i / length;
        double modulator = 2.0 * SYNTH_PI * 14.0 * i / length;
        wave[i] = synth_sin(carrier + 1.5 * synth_sin(modulator)) + 0.3 * synth_sin(carrier);
    }
    return wave;
}

// Plucked string (Karplus-Strong): a burst of filtered noise in a delay line of
// 31 values, averaged and damped each pass; a half-value all-pass brings the
// loop to 32 values, so C-5 plays it at its own rate.
std::vector<double> pluck_wave() {
    // 8363 values at 16726 per second are half a second; the delay line starts as soft-filtered
    // noise.
    const int length = 8363;  // 0.5 s at 16726
    const int delay = 31;
    std::vector<double> wave(length, 0.0);
    Noise noise = noise_seeded(0x9C0Bu);
    OnePole soft = one_pole(5000, RATE_16K);
    std::vector<double> line(delay);
    for (int i = 0; i < delay; ++i) line[i] = lowpass_step(soft, noise_next(noise));
    double previous_in = 0, previous_out = 0;
    const double allpass = 1.0 / 3.0;
    int head = 0;
    double last = line[delay - 1];
    for (int i = 0; i < length; ++i) {
        double current = line[head];
        // Averaging each value with the one before removes highs on every pass, and 0.9975
        // shortens the sound over all frequencies.
        double averaged = 0.5 * (current + last) * 0.9975;
        last = current;
        // A first-order all-pass with coefficient 1/3 delays low frequencies by (2/3)/(4/3) = 0.5
        // value; with the averaging's half value the loop is 31 + 0.5 + 0.5 = 32 values, C-5 at
        // 16726 per second.
        double out = allpass * averaged + previous_in - allpass * previous_out;
        previous_in = averaged;
        previous_out = out;
        line[head] = out;
        head = (head + 1) % delay;
        // The output is the value read from the line before this pass filters it.
        wave[i] = current;
        if (i > length - 500) wave[i] *= (length - i) / 500.0;
    }
    return wave;
}

std::vector<double> riser_loop() {
    const int length = 4096;
    std::vector<double> wave(length);
    Noise noise = noise_seeded(0x415E4u);
    OnePole low_cut = one_pole(400, RATE_33K), high_cut = one_pole(2600, RATE_33K);
    // Run the filters over the loop once first so the loop seam carries no start-up step.
    for (int i = 0; i < length; ++i) lowpass_step(high_cut, highpass_step(low_cut, noise_next(noise)));
    // The loop is 4096 values of noise band-limited between 400 and 2600 Hz.
    for (int i = 0; i < length; ++i) wave[i] = lowpass_step(high_cut, highpass_step(low_cut, noise_next(noise)));
    // Fade the last values into the first ones so the loop joins without a step.
    const int blend = 256;
    for (int i = 0; i < blend; ++i) {
        // The weight rises from 0 to 255/256 over the last 256 values, mixing in the first 256
        // values in step.
        double w = static_cast<double>(i) / blend;
        wave[length - blend + i] = wave[length - blend + i] * (1 - w) + wave[i] * w;
    }
    return wave;
}

std::vector<double> sine_cycle(int length) {
    std::vector<double> wave(length);
    for (int i = 0; i < length; ++i) wave[i] = synth_sin(2.0 * SYNTH_PI * i / length);
    return wave;
}

// Loop start and length are counted in sample values.
XmSample looped(XmSample sample, std::uint8_t loop, std::uint32_t start, std::uint32_t length) {
    sample.loop = loop;
    sample.loop_start = start;
    sample.loop_length = length;
    return sample;
}

// Shared by the three arpeggio instruments, which differ only in name and panning: a 64-value
// cycle, so relative note +12, 8-bit.
XmInstrument pulse_instrument(const char* name, std::uint8_t panning) {
    XmInstrument arp = instrument_of(
        name, looped(xm_sample_8bit(quantise_8bit(additive_cycle(64, harmonics(16, pulse_partial)), 0.97)),
                     XM_LOOP_FORWARD, 0, 64),
        {.volume = 28, .panning = panning, .relative_note = 12});
    // Without a sustain point every note dies by tick 40, whether or not it gets a key-off.
    arp.volume_envelope = envelope_of({.points = {{0, 64}, {4, 36}, {14, 16}, {40, 0}}});
    arp.fadeout = 800;
    return arp;
}

}  // namespace

// The push order sets the instrument numbers 1..19 that InstrumentNumber names and the patterns
// use; inserting or moving one shifts every later number, and main rejects a count other than
// SONG_INSTRUMENT_COUNT.
std::vector<XmInstrument> make_instruments() {
    std::vector<XmInstrument> all;

    // 1 kick: 16-bit one-shot at 16726.
    all.push_back(instrument_of("kick", xm_sample_16bit(quantise_16bit(kick_wave(), 0.97)),
                                {.volume = 64, .panning = PAN_CENTRE, .relative_note = 12}));
    // 2 snare: 8-bit one-shot at 33452.
    all.push_back(instrument_of("snare", xm_sample_8bit(quantise_8bit(snare_wave(), 0.97)),
                                {.volume = 56, .panning = 131, .relative_note = 24}));
    // 3, 4 hats.
    all.push_back(instrument_of("closed hat", xm_sample_8bit(quantise_8bit(hat_wave(2400, 0.018, 0x4A7u), 0.97)),
                                {.volume = 36, .panning = 105, .relative_note = 24}));
    // The open hat gets the same panning as the closed hat, so the two read as one kit piece.
    all.push_back(instrument_of("open hat", xm_sample_8bit(quantise_8bit(hat_wave(8600, 0.10, 0x0FE7u), 0.97)),
                                {.volume = 32, .panning = 105, .relative_note = 24}));
    // 5 crash: attack plus a looped wash, decayed by the envelope.
    {
        // The loop starts right after the attack, so the attack plays once and the wash repeats
        // until the envelope reaches zero.
        const int attack = 3200, loop = 8192;
        XmInstrument crash = instrument_of(
            "crash",
            looped(xm_sample_8bit(quantise_8bit(crash_wave(attack, loop), 0.97)), XM_LOOP_FORWARD, attack, loop),
            {.volume = 44, .panning = 155, .relative_note = 24});
        // No sustain point: the crash decays to zero at tick 220 even if never keyed off.
        crash.volume_envelope = envelope_of({.points = {{0, 64}, {8, 46}, {40, 24}, {120, 8}, {220, 0}}});
        crash.fadeout = 300;
        all.push_back(crash);
    }
    // 6 tom: 16-bit one-shot at 16726, pitched by the note.
    all.push_back(instrument_of("tom", xm_sample_16bit(quantise_16bit(tom_wave(), 0.97)),
                                {.volume = 52, .panning = PAN_CENTRE, .relative_note = 12}));
    // 7 bass: one 256-value cycle, forward loop.
    {
        // A 256-value cycle needs relative note +36 to sound the written pitch.
        XmInstrument bass = instrument_of(
            "bass", looped(xm_sample_16bit(quantise_16bit(additive_cycle(256, harmonics(48, bass_partial)), 0.97)),
                           XM_LOOP_FORWARD, 0, 256),
            {.volume = 50, .panning = PAN_CENTRE, .relative_note = 36});
        // Sustain on point 2 holds level 42 until key-off, then the envelope falls to zero by tick
        // 22.
        bass.volume_envelope = envelope_of({.points = {{0, 64}, {4, 52}, {16, 42}, {22, 0}}, .sustain = 2});
        bass.fadeout = 2000;
        all.push_back(bass);
    }
    // 8 strings: half a cycle of an even wave, ping-pong; tuned a little sharp
    // against the choir so that the two layers beat gently.
    {
        // A 128-value half cycle played ping-pong makes a 256-value period, hence +36; finetune +6
        // against the choir's -6 detunes the two layers.
        XmInstrument strings = instrument_of(
            "strings",
            looped(xm_sample_16bit(quantise_16bit(cosine_half_cycle(128, harmonics(36, strings_partial)), 0.5)),
                   XM_LOOP_PINGPONG, 0, 128),
            {.volume = 40, .panning = PAN_CENTRE, .relative_note = 36, .finetune = 6});
        // Sustain on point 3 holds the full level 60 until key-off, then the sound releases to
        // zero by tick 120.
        strings.volume_envelope =
            envelope_of({.points = {{0, 0}, {10, 36}, {30, 52}, {60, 60}, {120, 0}}, .sustain = 3});
        strings.fadeout = 500;
        set_vibrato(strings, {.sweep = 60, .depth = 3, .rate = 10});
        all.push_back(strings);
    }
    // 9 choir: 8-bit ping-pong half cycle; the envelope loops a slow swell.
    {
        XmInstrument choir = instrument_of(
            "choir",
            looped(xm_sample_8bit(quantise_8bit(cosine_half_cycle(128, harmonics(24, choir_partial)), 0.6)),
                   XM_LOOP_PINGPONG, 0, 128),
            {.volume = 36, .panning = PAN_CENTRE, .relative_note = 36, .finetune = -6});
        // The envelope loops over points 2..4, swelling 56, 42, 56, and keeps looping after
        // key-off while fadeout 700 takes the level down.
        choir.volume_envelope = envelope_of(
            {.points = {{0, 0}, {16, 40}, {40, 56}, {70, 42}, {100, 56}}, .loop_start = 2, .loop_end = 4});
        choir.fadeout = 700;
        all.push_back(choir);
    }
    // 10 lead: saw and square, one 128-value cycle.
    {
        // A 128-value cycle needs relative note +24.
        XmInstrument lead = instrument_of(
            "lead", looped(xm_sample_16bit(quantise_16bit(additive_cycle(128, harmonics(30, lead_partial)), 0.97)),
                           XM_LOOP_FORWARD, 0, 128),
            {.volume = 40, .panning = PAN_CENTRE, .relative_note = 24});
        lead.volume_envelope = envelope_of({.points = {{0, 0}, {2, 64}, {10, 54}, {26, 0}}, .sustain = 2});
        lead.fadeout = 1400;
        set_vibrato(lead, {.sweep = 30, .depth = 5, .rate = 20});
        all.push_back(lead);
    }
    // 11 arpeggio voice: 25% pulse, 64-value cycle, 8-bit.
    all.push_back(pulse_instrument("pulse", 127));
    // 12 bell.
    {
        XmInstrument bell = instrument_of(
            "bell", looped(xm_sample_16bit(quantise_16bit(bell_cycle(), 0.97)), XM_LOOP_FORWARD, 0, 256),
            {.volume = 44, .panning = PAN_CENTRE, .relative_note = 12});
        // No sustain point: each bell note decays to zero by tick 100.
        bell.volume_envelope = envelope_of({.points = {{0, 64}, {3, 46}, {24, 22}, {100, 0}}});
        bell.fadeout = 400;
        all.push_back(bell);
    }
    // 13 plucked string: 16-bit one-shot at 16726, C-5 at its own rate.
    all.push_back(instrument_of("pluck", xm_sample_16bit(quantise_16bit(pluck_wave(), 0.97)),
                                {.volume = 44, .panning = PAN_CENTRE, .relative_note = 0}));
    // 14 riser: looped noise, swept by portamento.
    {
        // A looped 4096-value noise band; portamento sweeps its pitch.
        XmInstrument riser = instrument_of(
            "riser", looped(xm_sample_8bit(quantise_8bit(riser_loop(), 0.6)), XM_LOOP_FORWARD, 0, 4096),
            {.volume = 40, .panning = PAN_CENTRE, .relative_note = 24});
        // Sustain on point 1 keeps the riser at full level until key-off, then it falls to zero by
        // tick 30.
        riser.volume_envelope = envelope_of({.points = {{0, 64}, {2, 64}, {30, 0}}, .sustain = 1});
        riser.fadeout = 600;
        all.push_back(riser);
    }
    // 15 sub: 8-bit sine cycle.
    {
        // A 64-value sine cycle, so relative note +12.
        XmInstrument sub = instrument_of(
            "sub", looped(xm_sample_8bit(quantise_8bit(sine_cycle(64), 0.97)), XM_LOOP_FORWARD, 0, 64),
            {.volume = 48, .panning = PAN_CENTRE, .relative_note = 12});
        // Sustain on point 1 holds level 60 until key-off; the release reaches zero by tick 14.
        sub.volume_envelope = envelope_of({.points = {{0, 64}, {6, 60}, {14, 0}}, .sustain = 1});
        sub.fadeout = 1500;
        all.push_back(sub);
    }
    // 16 clap.
    all.push_back(instrument_of("clap", xm_sample_8bit(quantise_8bit(clap_wave(), 0.97)),
                                {.volume = 44, .panning = 143, .relative_note = 24}));
    // 17 violin: solo string line, slow bow and a late vibrato.
    {
        XmInstrument violin = instrument_of(
            "violin", looped(xm_sample_8bit(quantise_8bit(additive_cycle(128, harmonics(28, violin_partial)), 0.6)),
                             XM_LOOP_FORWARD, 0, 128),
            {.volume = 34, .panning = PAN_CENTRE, .relative_note = 24});
        // The slow rise to 50 by tick 14 gives the bowed attack; sustain on point 2 holds level
        // 60.
        violin.volume_envelope = envelope_of({.points = {{0, 0}, {14, 50}, {36, 60}, {80, 0}}, .sustain = 2});
        violin.fadeout = 900;
        // Sweep 40 lets the vibrato build in over the start of each note.
        set_vibrato(violin, {.sweep = 40, .depth = 7, .rate = 16});
        all.push_back(violin);
    }
    // 18, 19 the arpeggio voice again, panned: the bouncing figure alternates them.
    all.push_back(pulse_instrument("pulse left", 63));
    // Pannings 63 and 207 sit equally far either side of the centre value 127 given to "pulse".
    all.push_back(pulse_instrument("pulse right", 207));
    return all;
}
