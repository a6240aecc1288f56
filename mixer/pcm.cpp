// Float mix to 16-bit PCM: nearest integer with halves to even, then clipped.
#include <cstdint>

#include "mixer/mixer_paths.h"
#include "mixer/mixer.h"
#include "mixer/wide_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Adding and taking away 1.5 * 2^23 leaves a float of magnitude up to 2^22
// rounded to an integer, halves to even (the default rounding of float sums).
constexpr float ROUNDING_MAGIC = 12582912.0f;

// Clipping first gives the same result as rounding first: everything above
// 32767 ends at 32767, everything below -32768 at -32768. NaN, which the mixer
// never makes, ends at -32768.
std::int16_t to_pcm16(float value)
{
    value = value >= -32768.0f ? value : -32768.0f;
    value = value > 32767.0f ? 32767.0f : value;
    value += ROUNDING_MAGIC;
    value -= ROUNDING_MAGIC;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(value));
}

#if defined(QUILL_WIDE_PATHS)
// Sixteen values at a time, the same steps as the SSE2 loop below; the values
// are in range when narrowed. Returns how many it did.
QUILL_AVX512 std::int64_t to_pcm16_avx512(std::int16_t* destination, const float* source,
                                          std::int64_t count)
{
    const __m512 low = _mm512_set1_ps(-32768.0f);
    const __m512 high = _mm512_set1_ps(32767.0f);
    std::int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 clipped = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(source + i), low), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm512_cvtepi32_epi16(_mm512_cvtps_epi32(clipped)));
    }
    return i;
}
#endif

}  // namespace

void mix_to_pcm16(std::int16_t* destination, const float* source, std::int32_t frames)
{
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    const std::int64_t count = 2 * std::int64_t{frames};
    std::int64_t i = 0;
#if defined(QUILL_WIDE_PATHS)
    if (mix_path_in_use() == MixPath::avx512) i = to_pcm16_avx512(destination, source, count);
#endif
#if defined(__SSE2__)
    // Eight values at a time: the same clipping (max first, so NaN goes low),
    // then the conversion, which rounds halves to even in the default mode.
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128 first = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), low), high);
        const __m128 second = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), low), high);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(first), _mm_cvtps_epi32(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
    }
#endif
    for (; i < count; ++i) destination[i] = to_pcm16(source[i]);
}
