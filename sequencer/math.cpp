// The two transcendental functions of the replay, in double precision.
//
// Not the C runtime's: runtimes round sin and exp2 differently in the last
// bit (glibc, msvcrt, MinGW's libm), and one bit of a frequency can change
// the render. Our own are correctly rounded (math_exact.cpp); glibc is too,
// except at a few arguments close to halfway between two doubles, where it
// gives the other neighbour. For the arguments the replay passes, those are
// listed with glibc's result (math_glibc_roundings.h), so every build plays
// the bits the Linux build always played.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "sequencer/channel.h"
#include "sequencer/math_exact.h"
#include "sequencer/math_glibc_roundings.h"

namespace {

template <std::size_t N>
double glibc_rounding(const MathRounding (&roundings)[N], double argument, double correctly_rounded) {
    const MathRounding* found = std::lower_bound(
        roundings, roundings + N, argument, [](const MathRounding& entry, double x) { return entry.argument < x; });
    return found != roundings + N && found->argument == argument ? found->result : correctly_rounded;
}

// Results kept by an argument's index, computed on first use: the exact
// functions take microseconds, and the replay asks for the same few hundred
// values on every tick of every track. An entry holds the result's bits XOR
// a NaN's, so the zero of an entry never written reads as "not computed"
// (no result is that NaN). Relaxed atomics: threads that race on an entry
// compute and write the same bits; nothing waits.
template <std::size_t N>
class Memo {
public:
    template <class Compute>
    double get(std::size_t index, Compute compute) {
        const std::uint64_t held = entries_[index].load(std::memory_order_relaxed);
        if (held != 0) return std::bit_cast<double>(held ^ NOT_COMPUTED);
        const double result = compute();
        entries_[index].store(std::bit_cast<std::uint64_t>(result) ^ NOT_COMPUTED, std::memory_order_relaxed);
        return result;
    }

private:
    static constexpr std::uint64_t NOT_COMPUTED = 0x7FF8'0000'0000'0001u;
    std::atomic<std::uint64_t> entries_[N] = {};
};

Memo<POWER_STEPS_HIGHEST - POWER_STEPS_LOWEST + 1> power_memo;
Memo<256> semitones_down_memo;
Memo<256> vibrato_sine_memo;
Memo<256> auto_vibrato_sine_memo;

}  // namespace

double math_sin(double x) { return glibc_rounding(sine_glibc_roundings, x, sine_correctly_rounded(x)); }

// x to the power y for positive x, formed as 2^(y * log2 x). The replay
// passes x = 2.0, whose log2 is exact; other bases use the runtime's log2.
double math_pow(double x, double y) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);
    const double log2_x = mantissa == 0.5 ? static_cast<double>(exponent - 1) : std::log2(x);
    const double power = y * log2_x;
    return glibc_rounding(exp2_glibc_roundings, power, exp2_correctly_rounded(power));
}

double power_of_two_steps(std::int32_t steps) {
    const auto compute = [steps] { return math_pow(2.0, steps / 768.0); };
    if (steps < POWER_STEPS_LOWEST || steps > POWER_STEPS_HIGHEST) return compute();
    return power_memo.get(static_cast<std::size_t>(steps - POWER_STEPS_LOWEST), compute);
}

double power_of_two_semitones_down(std::uint8_t semitones) {
    return semitones_down_memo.get(semitones, [semitones] { return math_pow(2.0, -semitones / 12.0); });
}

double vibrato_sine(std::int8_t position) {
    return vibrato_sine_memo.get(static_cast<std::uint8_t>(position),
                                 [position] { return math_sin(vibrato_sine_argument(position)); });
}

double auto_vibrato_sine(std::int32_t phase) {
    const auto compute = [phase] { return math_sin(auto_vibrato_sine_argument(phase)); };
    if (phase < 0 || phase > 255) return compute();
    return auto_vibrato_sine_memo.get(static_cast<std::size_t>(phase), compute);
}
