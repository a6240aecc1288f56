// Writes sequencer/math_glibc_roundings.h: the arguments of the replay's
// math_sin and math_pow where glibc's sin and exp2 differ from the correctly
// rounded result, with glibc's result. Run on Linux with glibc:
//   write_math_roundings sequencer/math_glibc_roundings.h
#include <cmath>
#include <cstdio>
#include <vector>

#include "sequencer/math_exact.h"
#include "tools/math_arguments.h"

namespace {

void write_table(std::FILE* out, const char* name, const std::vector<double>& arguments, double (*glibc)(double),
                 double (*ours)(double)) {
    std::fprintf(out, "inline constexpr MathRounding %s[] = {\n", name);
    for (double argument : arguments) {
        const double expected = glibc(argument);
        if (expected != ours(argument)) std::fprintf(out, "    {%a, %a},\n", argument, expected);
    }
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_math_roundings OUT.h\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(out,
                 "// Written by tools/write_math_roundings.cpp with glibc; do not edit.\n"
                 "// Where glibc's sin and exp2 round to the other neighbour of the exact\n"
                 "// value, among the arguments the replay passes: argument, glibc's result.\n"
                 "// Sorted by argument.\n"
                 "#pragma once\n\n"
                 "struct MathRounding {\n    double argument;\n    double result;\n};\n\n");
    write_table(out, "sine_glibc_roundings", replay_sine_arguments(), [](double x) { return std::sin(x); },
                sine_correctly_rounded);
    std::fprintf(out, "\n");
    write_table(out, "exp2_glibc_roundings", replay_power_arguments(), [](double y) { return std::exp2(y); },
                exp2_correctly_rounded);
    return std::fclose(out) == 0 ? 0 : 2;
}
