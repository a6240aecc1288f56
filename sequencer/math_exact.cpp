// Correctly rounded sine and power of two, computed in double-double
// arithmetic (about 100 bits) and rounded once. Only +, -, * and / of doubles
// are used, no fused multiply-add and no runtime function with rounding of
// its own, so every IEEE machine computing in SSE2 (not x87) gets the same bits.
#include "sequencer/math_exact.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// hi + lo with |lo| at most half an ulp of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble two_sum(double a, double b) {
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// Needs |a| >= |b|.
DoubleDouble quick_two_sum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// Dekker's exact product, without relying on a fused multiply-add.
DoubleDouble two_product(double a, double b) {
    constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
    const double a_scaled = SPLITTER * a;
    const double a_hi = a_scaled - (a_scaled - a);
    const double a_lo = a - a_hi;
    const double b_scaled = SPLITTER * b;
    const double b_hi = b_scaled - (b_scaled - b);
    const double b_lo = b - b_hi;
    const double product = a * b;
    return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    s = quick_two_sum(s.hi, s.lo + t.hi);
    return quick_two_sum(s.hi, s.lo + t.lo);
}

DoubleDouble dd_multiply(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble dd_multiply(DoubleDouble a, double b) {
    const DoubleDouble p = two_product(a.hi, b);
    return quick_two_sum(p.hi, p.lo + a.lo * b);
}

DoubleDouble dd_divide(DoubleDouble a, double b) {
    const double q1 = a.hi / b;
    const DoubleDouble back = two_product(q1, b);
    const double remainder = ((a.hi - back.hi) - back.lo) + a.lo;
    return quick_two_sum(q1, remainder / b);
}

DoubleDouble dd_negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

// 2^exponent for -1074 <= exponent <= 1023, built from its bits.
double power_of_two(int exponent) {
    std::uint64_t bits = exponent >= -1022 ? static_cast<std::uint64_t>(exponent + 1023) << 52
                                           : std::uint64_t{1} << (exponent + 1074);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ln 2 and pi/2 to about 107 and 160 bits.
constexpr DoubleDouble LN2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double HALF_PI_1 = 0x1.921fb54442d18p+0;
constexpr double HALF_PI_2 = 0x1.1a62633145c07p-54;
constexpr double HALF_PI_3 = -0x1.f1976b7ed8fbcp-110;

// e^x for |x| <= ln 2 / 256: Taylor series to x^11 / 11!, far below 2^-106.
DoubleDouble dd_exp_small(DoubleDouble x) {
    DoubleDouble sum = {1.0, 0.0};
    for (int n = 11; n >= 1; --n) sum = dd_add({1.0, 0.0}, dd_divide(dd_multiply(sum, x), n));
    return sum;
}

// 1 - r^2/(2*3) (1 - r^2/(4*5) (...)): sin r / r, or with the odd
// denominators shifted, cos r; |r| <= pi/4, terms to r^31.
DoubleDouble dd_sine_cosine_series(DoubleDouble r_squared, bool cosine) {
    DoubleDouble sum = {1.0, 0.0};
    for (int m = 15; m >= 1; --m) {
        const double denominator = cosine ? (2.0 * m - 1) * (2.0 * m) : (2.0 * m) * (2.0 * m + 1);
        sum = dd_add({1.0, 0.0}, dd_negate(dd_divide(dd_multiply(sum, r_squared), denominator)));
    }
    return sum;
}

}  // namespace

double sine_correctly_rounded(double x) {
    if (x == 0.0) return x;
    const double quadrant = std::nearbyint(x / HALF_PI_1);
    // r = x - quadrant * pi/2, exactly enough in double-double.
    DoubleDouble r = dd_add({x, 0.0}, dd_negate(two_product(quadrant, HALF_PI_1)));
    r = dd_add(r, dd_negate(two_product(quadrant, HALF_PI_2)));
    r = dd_add(r, {-quadrant * HALF_PI_3, 0.0});
    const DoubleDouble r_squared = dd_multiply(r, r);
    const auto turn = static_cast<std::int64_t>(quadrant) & 3;
    DoubleDouble value = (turn & 1) == 0 ? dd_multiply(dd_sine_cosine_series(r_squared, false), r)
                                         : dd_sine_cosine_series(r_squared, true);
    if (turn >= 2) value = dd_negate(value);
    return value.hi + value.lo;
}

double exp2_correctly_rounded(double y) {
    if (!(y < 1024.0)) return HUGE_VAL;
    if (y < -1076.0) return 0.0;
    const double whole = std::floor(y);
    const double fraction = y - whole;  // exact, in [0, 1)
    // 2^fraction = (e^(fraction ln 2 / 256))^256.
    DoubleDouble value = dd_exp_small(dd_multiply(LN2, fraction / 256.0));
    for (int i = 0; i < 8; ++i) value = dd_multiply(value, value);
    const double rounded = value.hi + value.lo;
    const int exponent = static_cast<int>(whole);
    if (exponent >= -1022) {
        // Normal results: rounded lies in [1, 2], so the scaling is exact
        // (or overflows to infinity, as it should).
        return rounded * power_of_two(exponent);
    }
    // Subnormal results: round once, from the double-double, to the grid
    // of 2^-1074 (in units of 2^exponent: spacing 2^(-1074 - exponent)).
    const double spacing = power_of_two(-1074 - exponent);
    const double on_grid = std::nearbyint(value.hi / spacing) * spacing;  // exact division and product
    const double remainder = (value.hi - on_grid) + value.lo;
    double result_units = on_grid;
    if (remainder > spacing / 2 || (remainder == spacing / 2 && std::fmod(on_grid / spacing, 2.0) != 0.0))
        result_units = on_grid + spacing;
    else if (remainder < -spacing / 2 || (remainder == -spacing / 2 && std::fmod(on_grid / spacing, 2.0) != 0.0))
        result_units = on_grid - spacing;
    // result_units is a multiple of spacing: the product is exact.
    return result_units * power_of_two(-1022) * power_of_two(exponent + 1022);
}
