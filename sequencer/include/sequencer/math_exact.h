// Sine and power of two rounded from the exact value, the same on every
// machine; sequencer/math.cpp turns them into the replay's math_sin and
// math_pow.
#pragma once

// For |x| below 8 (the vibratos' arguments); larger ones lose precision.
double sine_correctly_rounded(double x);

// 2^y for any y: 0 below the subnormals, infinity from 1024 on.
double exp2_correctly_rounded(double y);
