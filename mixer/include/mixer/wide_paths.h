// Wider instruction sets, chosen per function at run time: x86 compilers that
// know per-function targets. Not on Windows, where GCC does not align the
// stack for the spills of 32-byte registers. Defines QUILL_WIDE_PATHS where
// they are built.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(_WIN32)
#define QUILL_WIDE_PATHS 1
#include <immintrin.h>
// The instruction sets of the AVX-512 path, all of which the CPU check asks for.
#define QUILL_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx2")))
// GCC 12 reports its own AVX-512 headers' undefined-register idiom here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
