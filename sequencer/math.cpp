// The two transcendental functions of the replay, in double precision.
#include <cmath>

#include "sequencer/channel.h"

double math_sin(double x) { return std::sin(x); }

// x to the power y for positive x, formed as 2^(y * log2 x).
double math_pow(double x, double y) { return std::exp2(y * std::log2(x)); }
