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
#include <cmath>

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
