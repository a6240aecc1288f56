// The mixer: adds voices 0..63 to the float stereo buffer. Each voice is run
// as a series of segments with no event inside (boundary, ramp end, buffer
// end); the frames to the next event are counted once per segment and the
// frames themselves run in the tight loops of mixer_frames.h and
// mixer_paths.cpp. A steady voice inside its loop is walked instead: the same
// segments, counts, wraps and reflections, with the counts found by
// comparison and each run mixed as it is passed (a silent one is only
// walked). A walk cuts a segment only where the segment loop cuts it:
// counting the rest of a segment anew does not always give the same count.
//
// The arithmetic contract. The render is compared bit for bit with another
// implementation of the same rules, so every mixing path (plain, SSE2, AVX2,
// AVX-512, and any to come) keeps each of these. The test named after each
// rule fails when it is broken (tests/test_mixer.cpp, test_mixer_paths.cpp,
// test_pcm.cpp).
//
//  1. Positions and steps are 32.32 fixed point: a signed integer word and an
//     unsigned fraction word, added modulo 2^64; backward play adds the
//     two's complement of the step.
//     Mixer.ForwardLoopWrapsToItsStart, Mixer.PingPongLoopReflectsJustBelowEachEnd.
//  2. The fraction's lowest bit is cleared before every step. Within a run
//     that is the same as starting from position & ~1 and adding the step
//     with its lowest bit folded away, then putting that bit back after the
//     last frame; the interpolation reads only the fraction's upper 31 bits.
//     Mixer.MatchesFrameByFrameReferenceOnRandomVoices.
//  3. Frames to a boundary are counted at 24 fractional bits: distance >> 8
//     over step_int << 24 + step_frac >> 8, rounded up; a zero step counts
//     with the stand-in fraction 0x017C6F8C and does not move. So a position
//     may pass its limit one frame before the count ends; a distance at or
//     below 0 is a boundary segment of 0 frames. A limit the segment cannot
//     reach is not counted: when distance >> 8 exceeds frames * (the
//     counting step), or the distance is 2^56 or more, the segment runs all
//     its frames and passes no boundary (the count would be above frames).
//     Mixer.LimitPassedInThePreviousCallIsReachedAtOnce, Mixer.OddStepsStayInBoundsAndFinish.
//  4. A frame's value a + t * (b - a), t = (f >> 1) * 2^-31, is formed as the
//     exact integer a * 2^31 + (f >> 1) * (b - a) (48 bits) and multiplied by
//     gains scaled by 2^-31: the same double product, rounded once.
//     Mixer.MatchesFrameByFrameReferenceOnRandomVoices.
//  5. Each buffer value gets, per voice in index order, one double sum
//     (double)value + v * gain, rounded to single precision when stored. No
//     fused multiply-add (the build sets -ffp-contract=off), no reordering of
//     sums; wider paths take several frames at once, each lane doing exactly
//     one channel of one frame.
//     MixPaths.ConstantRunMatchesPlainLoop, MixPaths.WholeMixerMatchesPlainPath.
//  6. Stored as single precision, from double: the constant gains volume * G,
//     a ramp's first gain level * 1/256 * G, and the ramp steps
//     delta * G * reciprocal (of the voice's ramp_length, or ramp_reciprocal
//     when it has none). round_to_single keeps each of these
//     roundings, and the build turns off GCC's block vectorizer
//     (-fno-tree-slp-vectorize): GCC 12 drops the rounding of two
//     neighbouring (double)(float) conversions.
//     Mixer.RampFromSilenceToVolume128, Mixer.RampDownFromLevel64.
//  7. Ramp gains stay double within a segment (up to a loop boundary, the
//     ramp's end or the call's end): frame k uses the first gain plus k
//     steps, added one frame at a time. After each segment a ramp's progress
//     is the level, gain * 255 * 256 rounded half to even, and the next
//     segment's first gain is derived from it again; at the ramp's end the
//     level is exactly volume * 256.
//     Mixer.RampFromSilenceToVolume128, Mixer.VolumeChangeGivesRampThenConstantGain.
//  8. A voice at rest at gain 0 adds nothing (x + v * 0 is x, and a buffer
//     cleared to +0 never holds -0): it only moves, segment by segment, with
//     the counts, steps and loop handling of a mixed voice. One left behind
//     by a hand-over is released instead (sample null): no track sets its
//     volumes again, so it could never be heard, and a hand-over overwrites
//     it whole before it plays again.
//     Mixer.SilentVoiceMovesAsFrameByFrame.
//  9. To 16-bit PCM: nearest integer with halves to even, then clipped.
//     MixToPcm16.RoundsHalvesToEvenAndClips, MixToPcm16.MatchesRoundingInDoubleOverARange.
// 10. A voice with a next_sample (the `protracker` replay's sample swap) is
//     never walked; at its next boundary it goes on in that sample's loop,
//     as far past the loop's start as it had gone past the end it reached
//     (whole loops dropped), or ends when that sample has no loop. Voices
//     without one, every other replay's, pass boundaries as before.
//     ProtrackerReplay.MixerTakesTheNextSampleAtTheLoopEnd.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "module/module.h"
#include "mixer/mixer_frames.h"
#include "mixer/mixer_paths.h"
#include "mixer/mixer.h"

namespace {

constexpr float G = std::bit_cast<float>(0x3B808081u);  // the float nearest 1/255
constexpr double LEVEL_TO_VOLUME = 0.00390625;
constexpr double SCALE_DOWN_31 = 1.0 / 2147483648.0;
constexpr double SCALE_UP_31 = 2147483648.0;
// Step fraction of 256 Hz at 44,100 Hz: counts the frames of a step too small to count.
constexpr std::uint32_t STAND_IN_STEP_FRAC = 0x017C6F8C;
constexpr std::int64_t NO_BOUNDARY_DISTANCE = std::int64_t{1} << 56;
// Loops are handled in 64-bit arithmetic without overflow up to this size;
// no sample comes near it (the loader's samples are far smaller).
constexpr std::uint64_t MAX_LOOPED_LENGTH = std::uint64_t{1} << 29;
constexpr std::int64_t REFLECT_LIMIT = std::int64_t{1} << 61;
// Zero-frame segments in a row after which a voice is stopped. A voice in a
// sound state has at most a few in a row; one that does not (a forward loop
// run backward, say) would otherwise never leave the segment loop.
constexpr int MAX_EMPTY_SEGMENTS = 16;

struct Loop {
    std::int64_t start;  // loop_start
    std::int64_t end;    // E = loop_start + loop_length
    std::int64_t length;
};

// Rule 6: rounds to single precision. The empty asm makes the float exist
// in a register, which no optimiser can fold away; without SSE registers it
// goes through memory.
double round_to_single(double value)
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    float rounded = static_cast<float>(value);
    __asm__("" : "+x"(rounded));
    return rounded;
#else
    volatile float rounded = static_cast<float>(value);
    return rounded;
#endif
}

std::int32_t round_to_int32(double value)
{
    const double rounded = std::nearbyint(value);  // halves to even in the default mode
    if (!(rounded == rounded)) return 0;
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// Rule 7: a ramp's gain at the start of a run, from the level it has reached,
// and that level again after the run.
double ramp_gain_of_level(std::int32_t level)
{
    return round_to_single(level * LEVEL_TO_VOLUME * G) * SCALE_DOWN_31;
}

std::int32_t level_of_ramp_gain(double gain)
{
    return round_to_int32(gain * SCALE_UP_31 * 255.0 * 256.0);
}

std::uint64_t voice_position(const Voice& voice)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(voice.position)) << 32) |
           voice.position_frac;
}

void set_voice_position(Voice& voice, std::uint64_t position)
{
    voice.position = static_cast<std::int32_t>(position >> 32);
    voice.position_frac = static_cast<std::uint32_t>(position);
}

std::uint64_t ceil_div(std::uint64_t numerator, std::uint64_t denominator)
{
    return numerator / denominator + (numerator % denominator != 0);
}

// The usual case, decided at once: with a moderate step and run (no sum can
// wrap), a first and last frame in range mean every frame is; a frame reads
// index p and p + 1, so it is in range when 0 <= position < (readable - 1) << 32.
inline bool first_and_last_in_range(std::uint64_t position, std::uint64_t step,
                                    std::int32_t frames, std::uint64_t readable)
{
    if (readable < 2 || frames < 1 || frames > (1 << 23)) return false;
    const std::uint64_t top = (readable - 1) << 32;
    const std::uint64_t magnitude = static_cast<std::int64_t>(step) < 0 ? 0 - step : step;
    const std::uint64_t last = position + static_cast<std::uint64_t>(frames - 1) * step;
    return magnitude < (std::uint64_t{1} << 40) && position < top && last < top;
}

// Frames of a run from `position` (even) by `step` (even) whose reads are all
// inside [0, readable): they form one stretch [first, last) of the run, since
// the position moves one way only.
struct InRange {
    std::int32_t first;
    std::int32_t last;
};

InRange frames_in_range(std::uint64_t position, std::uint64_t step, std::int32_t frames,
                        std::uint64_t readable)
{
    if (first_and_last_in_range(position, step, frames, readable)) return {0, frames};
    if (readable < 2) return {0, 0};
    // A frame reads index p and p + 1: in range when 0 <= position < top.
    const std::uint64_t top = (readable - 1) << 32;
    const std::int64_t step_signed = static_cast<std::int64_t>(step);
    const std::uint64_t magnitude = step_signed < 0 ? 0 - step : step;
    const std::int64_t start = static_cast<std::int64_t>(position);
    const auto clamp_frames = [frames](std::uint64_t count) {
        return count < static_cast<std::uint64_t>(frames) ? static_cast<std::int32_t>(count)
                                                          : frames;
    };
    if (magnitude == 0) return position < top ? InRange{0, frames} : InRange{0, 0};
    if (step_signed > 0) {
        if (start >= 0 && position >= top) return {0, 0};
        const std::uint64_t below = start < 0 ? ceil_div(0 - position, magnitude) : 0;
        const std::uint64_t until_top = ceil_div(top - position, magnitude);
        const std::int32_t first = clamp_frames(below);
        const std::int32_t last = clamp_frames(until_top);
        return first < last ? InRange{first, last} : InRange{0, 0};
    }
    if (start < 0) return {0, 0};
    const std::uint64_t above = position >= top ? (position - top) / magnitude + 1 : 0;
    const std::uint64_t until_zero = position / magnitude + 1;
    const std::int32_t first = clamp_frames(above);
    const std::int32_t last = clamp_frames(until_zero);
    return first < last ? InRange{first, last} : InRange{0, 0};
}

// Whether every frame of a run reads inside [0, readable); the usual case is
// decided inline, without the general count.
inline bool all_in_range(std::uint64_t position, std::uint64_t step, std::int32_t frames,
                         std::uint64_t readable)
{
    if (first_and_last_in_range(position, step, frames, readable)) return true;
    const InRange in_range = frames_in_range(position, step, frames, readable);
    return in_range.first == 0 && in_range.last == frames;
}

// The step a run adds to its even position (rule 2): the step with its lowest
// bit folded away, as its two's complement when the voice plays backward.
std::uint64_t run_step_of(const Voice& voice, std::uint64_t step, std::uint64_t step_low_bit)
{
    return voice.direction == 1 ? step - step_low_bit : 0 - (step + step_low_bit);
}

// Runs `frames` frames from the voice's position; returns the position after
// them. The reads of most runs are in range; the frames of a run that would
// read outside the data go through the checked loop.
std::uint64_t mix_run(float* out, std::int32_t frames, const FrameSource& source,
                      std::uint64_t position, std::uint64_t step, std::uint64_t step_low_bit,
                      bool ramp, double& gain_left, double& gain_right, double step_left,
                      double step_right)
{
    if (frames <= 0) return position;
    std::uint64_t even = position & ~std::uint64_t{1};
    const InRange in_range = frames_in_range(even, step, frames, source.readable);
    const std::int32_t pieces[3] = {in_range.first, in_range.last - in_range.first,
                                    frames - in_range.last};
    for (int piece = 0; piece < 3; ++piece) {
        const std::int32_t count = pieces[piece];
        if (count == 0) continue;
        const bool checked = piece != 1;
        if (ramp) {
            even = checked ? mix_frames_ramp<true>(out, count, source, even, step, gain_left,
                                                   gain_right, step_left, step_right)
                           : mix_ramp_run(out, count, source.data, even, step, gain_left,
                                          gain_right, step_left, step_right);
        } else {
            even = checked ? mix_frames_constant<true>(out, count, source, even, step, gain_left,
                                                       gain_right)
                           : mix_constant_run(out, count, source.data, even, step, gain_left,
                                              gain_right);
        }
        out += 2 * static_cast<std::ptrdiff_t>(count);
    }
    // Rule 2: the position after the last frame carries the step's lowest bit.
    return even + step_low_bit;
}

// Forward loop: back by loop_length until inside the loop; a wrap that would
// go below 0 stops at position 0, fraction 0.
void wrap_forward(Voice& voice, const Loop& loop)
{
    std::int64_t position = voice.position;
    if (position - loop.length < 0) {
        voice.position = 0;
        voice.position_frac = 0;
        return;
    }
    position -= loop.length;
    if (position >= loop.end) position -= ((position - loop.end) / loop.length + 1) * loop.length;
    voice.position = static_cast<std::int32_t>(position);
}

// Ping-pong loop: reflect about the point 2^-33 below the end passed
// (P -> 2 * end - 1 - P), and again at the other end while outside the loop.
// Every two reflections move the position by twice the loop length, so whole
// rounds are taken at once.
inline void reflect_pingpong(Voice& voice, const Loop& loop)
{
    const std::int64_t start = loop.start << 32;
    const std::int64_t end = loop.end << 32;
    const std::int64_t round = 2 * (loop.length << 32);
    std::int64_t x = static_cast<std::int64_t>(voice_position(voice));
    if (x < -REFLECT_LIMIT) x = -REFLECT_LIMIT;
    if (x > REFLECT_LIMIT) x = REFLECT_LIMIT;
    std::int64_t result;
    if (voice.direction == 1) {
        const std::int64_t far = end + (loop.length << 32);
        if (x >= far) {
            x -= ((x - far) / round + 1) * round;
            if (x < end) {
                set_voice_position(voice, static_cast<std::uint64_t>(x));
                return;
            }
        }
        result = 2 * end - 1 - x;
        voice.direction = 2;
    } else {
        const std::int64_t far = start - (loop.length << 32);
        if (x < far) {
            x += ((far - 1 - x) / round + 1) * round;
            if (x >= start) {
                set_voice_position(voice, static_cast<std::uint64_t>(x));
                voice.direction = 2;
                return;
            }
        }
        result = 2 * start - 1 - x;
        voice.direction = 1;
    }
    set_voice_position(voice, static_cast<std::uint64_t>(result));
}

void end_voice(Voice& voice)
{
    voice.sample = nullptr;
    voice.position = 0;
    voice.position_frac = 0;
}

struct VoiceLoop {
    Loop loop;
    bool usable;  // false: the voice ends at its boundary as without loop
};

// After a boundary segment of `length` frames: loop or end the voice. False
// when the voice has ended.
bool pass_boundary(Voice& voice, const Sample& sample, const VoiceLoop& loop,
                   std::int32_t length, int& empty_segments)
{
    empty_segments = length == 0 ? empty_segments + 1 : 0;
    if ((sample.loop_mode & LOOP_FORWARD) && loop.usable) {
        wrap_forward(voice, loop.loop);
    } else if ((sample.loop_mode & LOOP_PINGPONG) && loop.usable) {
        reflect_pingpong(voice, loop.loop);
    } else {
        end_voice(voice);
        return false;
    }
    if (empty_segments >= MAX_EMPTY_SEGMENTS) {
        end_voice(voice);
        return false;
    }
    return true;
}

// Rule 10: at a boundary, the voice's next sample takes over. False when
// the voice has ended.
bool take_next_sample(Voice& voice, const Sample& sample)
{
    const Sample& next = *voice.next_sample;
    voice.next_sample = nullptr;
    const std::uint64_t loop_end = std::uint64_t{sample.loop_start} + sample.loop_length;
    // The end reached: the loop's, or the sample's for a voice that started past the loop.
    const std::uint64_t whole = static_cast<std::uint32_t>(voice.position);
    const std::uint64_t end = whole >= sample.length && sample.length > loop_end ? sample.length : loop_end;
    const std::uint64_t position = voice_position(voice);
    const std::uint64_t past = voice.direction == 1 && position > (end << 32) ? position - (end << 32) : 0;
    if (next.data == nullptr || next.length == 0 || !(next.loop_mode & LOOP_FORWARD) || next.loop_length == 0) {
        end_voice(voice);
        return false;
    }
    voice.sample = &next;
    voice.direction = 1;
    set_voice_position(voice, (std::uint64_t{next.loop_start} << 32) +
                                  past % (std::uint64_t{next.loop_length} << 32));
    return true;
}

// The step at 24 fractional bits (rule 3), with floor(2^32 / step) to count by
// multiplying: the quotient this gives is at most one short, and is put right.
struct CountStep {
    std::uint32_t step24;
    std::uint64_t reciprocal;
};

CountStep count_step(std::uint32_t step24)
{
    return {step24, (std::uint64_t{1} << 32) / step24};
}

// distance / step rounded up, for a distance below 2^32.
std::uint32_t frames_to_cover(std::uint32_t distance, const CountStep& step)
{
    std::uint64_t quotient = (std::uint64_t{distance} * step.reciprocal) >> 32;
    std::uint64_t rest = distance - quotient * step.step24;
    if (rest >= step.step24) {
        ++quotient;
        rest -= step.step24;
    }
    return static_cast<std::uint32_t>(quotient + (rest != 0));
}

std::int32_t frames_to_boundary(const Voice& voice, const Sample& sample, const CountStep& count,
                                std::int32_t frames, bool& boundary)
{
    boundary = false;
    // A sample without data ends at once: there is nothing to play or to loop.
    if (sample.data == nullptr || sample.length == 0) {
        boundary = true;
        return 0;
    }
    const std::uint64_t end = std::uint64_t{sample.loop_start} + sample.loop_length;
    const std::uint64_t position = voice_position(voice);
    std::uint64_t distance;
    if (voice.direction == 1) {
        const std::uint64_t limit =
            static_cast<std::int64_t>(voice.position) <= static_cast<std::int64_t>(end)
                ? end
                : sample.length;
        distance = (limit << 32) - position;
    } else {
        distance = position - (std::uint64_t{sample.loop_start} << 32);
    }
    const std::int64_t signed_distance = static_cast<std::int64_t>(distance);
    // At or past the limit: a boundary segment of 0 frames. Past it happens when
    // the previous call ended on the frame that passed it ahead of the count.
    if (signed_distance <= 0) {
        boundary = true;
        return 0;
    }
    if (signed_distance >= NO_BOUNDARY_DISTANCE) return frames;
    const std::uint64_t distance24 = distance >> 8;
    if (distance24 > static_cast<std::uint64_t>(frames) * count.step24) return frames;
    boundary = true;
    // Most distances fit 32 bits: counted without a division.
    if (distance24 <= 0xFFFFFFFFu)
        return static_cast<std::int32_t>(frames_to_cover(static_cast<std::uint32_t>(distance24), count));
    return static_cast<std::int32_t>(ceil_div(distance24, count.step24));
}

// Rule 3's counts for distances near the last one counted. A loop's rounds
// mostly take one of two neighbouring counts, so instead of a quotient a
// segment mostly costs two comparisons: a distance in ((n - 1) * step24,
// n * step24] counts n frames, and the windows of n0 - 1, n0 and n0 + 1 around
// the last quotient n0 are kept.
struct NearCounts {
    std::uint64_t low = 1;  // distances24 in (low, high] are counted by comparison
    std::uint64_t high = 0;
    std::uint64_t below = 0;  // (n0 - 1) * step24
    std::uint64_t at = 0;     // n0 * step24
    std::uint64_t middle = 0;  // n0

    std::uint64_t frames_for(std::uint64_t distance24, const CountStep& count)
    {
        if (distance24 <= low || distance24 > high) {
            middle = frames_to_cover(static_cast<std::uint32_t>(distance24), count);
            below = (middle - 1) * count.step24;
            at = middle * count.step24;
            low = middle >= 2 ? below - count.step24 : 0;
            high = at + count.step24;
        }
        return middle + (distance24 > at) - (distance24 <= below);
    }
};

// Walks a voice inside a usable forward or ping-pong loop (forward, or
// backward in a ping-pong loop) through up to `frames` frames, segment by
// segment as mix_voice does, with the same counts (rule 3), wraps and
// reflections, the counts found by NearCounts. With `mix`, mixes each run at
// constant gains, or along the voice's ramp, as it goes, and walks only runs
// whose reads all lie in [0, readable). A ramp's runs start from the levels
// and leave them after each run, as the segment loop's do; the caller keeps
// the walk within the ramp. Stops, with the voice where it got to, when the position
// leaves the loop, a distance is too small or too large for the comparisons,
// a run would read outside, or the frames are used up; the general loop goes
// on from there. Returns the frames walked; `passed` tells whether a
// boundary was passed.
struct WalkMix {
    float* out;
    const std::int16_t* data;
    std::uint64_t readable;
    double gain_left;
    double gain_right;
    bool ramping;
    double step_left;  // the ramp's steps, when ramping
    double step_right;
};

template <bool Mixing>
std::int32_t walk_in_loop(Voice& voice, const Sample& sample, const Loop& loop, std::uint64_t step,
                          const CountStep& count, std::int32_t frames, const WalkMix* mix,
                          bool& passed)
{
    const bool forward_loop = (sample.loop_mode & LOOP_FORWARD) != 0;
    const std::uint64_t step_low_bit = step & 1;
    const std::uint64_t forward_run = step - step_low_bit;        // rule 2, forward
    const std::uint64_t backward_run = 0 - (step + step_low_bit);  // and backward
    const std::uint64_t loop_first = static_cast<std::uint64_t>(loop.start) << 32;
    const std::uint64_t loop_end = static_cast<std::uint64_t>(loop.end) << 32;
    const std::uint64_t loop_span = static_cast<std::uint64_t>(loop.length) << 32;
    std::uint64_t position = voice_position(voice);
    NearCounts forward_counts;
    NearCounts backward_counts;
    std::int32_t walked = 0;
    passed = false;
    while (walked < frames && position >= loop_first && position < loop_end) {
        // Inside the loop the limit is the loop's end forward, its start backward.
        const bool forward = voice.direction == 1;
        if (!forward && (forward_loop || position == loop_first)) break;
        const std::uint64_t distance24 = (forward ? loop_end - position : position - loop_first) >> 8;
        if (distance24 == 0 || distance24 > 0xFFFFFFFFu) break;
        NearCounts& counts = forward ? forward_counts : backward_counts;
        const std::uint64_t length = counts.frames_for(distance24, count);
        const std::uint64_t even = position & ~std::uint64_t{1};
        const std::uint64_t run_step = forward ? forward_run : backward_run;
        const std::int32_t left = frames - walked;
        const bool reaches_boundary = length <= static_cast<std::uint64_t>(left);
        const std::int32_t run = reaches_boundary ? static_cast<std::int32_t>(length) : left;
        if constexpr (Mixing) {
            if (!all_in_range(even, run_step, run, mix->readable)) break;
            float* out = mix->out + 2 * static_cast<std::ptrdiff_t>(walked);
            if (mix->ramping) {
                double gain_left = ramp_gain_of_level(voice.left_level);
                double gain_right = ramp_gain_of_level(voice.right_level);
                mix_ramp_run(out, run, mix->data, even, run_step, gain_left, gain_right,
                             mix->step_left, mix->step_right);
                voice.left_level = level_of_ramp_gain(gain_left);
                voice.right_level = level_of_ramp_gain(gain_right);
            } else {
                mix_constant_run(out, run, mix->data, even, run_step, mix->gain_left,
                                 mix->gain_right);
            }
        }
        walked += run;
        position = even + static_cast<std::uint64_t>(run) * run_step + step_low_bit;
        if (!reaches_boundary) break;
        passed = true;
        // The wrap: back by the loop's length; the reflection: about the
        // point 2^-33 below the end passed (P -> 2 * end - 1 - P), turning.
        // When that lands inside the loop, it is all reflect_pingpong does;
        // otherwise it is left to wrap_forward and reflect_pingpong.
        if (forward_loop) {
            if (position - loop_span >= loop_first && position - loop_span < loop_end) {
                position -= loop_span;
                continue;
            }
        } else {
            const std::uint64_t reflected = (forward ? 2 * loop_end : 2 * loop_first) - 1 - position;
            if (reflected >= loop_first && reflected < loop_end) {
                position = reflected;
                voice.direction = forward ? 2 : 1;
                continue;
            }
        }
        set_voice_position(voice, position);
        if (forward_loop)
            wrap_forward(voice, loop);
        else
            reflect_pingpong(voice, loop);
        position = voice_position(voice);
    }
    set_voice_position(voice, position);
    return walked;
}

// At a ramp's end the levels are exactly the volumes (rule 7).
void end_ramp(Voice& voice)
{
    voice.left_ramp_step = 0.0f;
    voice.right_ramp_step = 0.0f;
    voice.left_level = static_cast<std::int32_t>(std::int64_t{voice.left_volume} * 256);
    voice.right_level = static_cast<std::int32_t>(std::int64_t{voice.right_volume} * 256);
}

// A voice the walk can take: a usable forward or ping-pong loop with data.
bool walkable(const Sample& sample, const VoiceLoop& loop)
{
    return (sample.loop_mode & (LOOP_FORWARD | LOOP_PINGPONG)) && loop.usable &&
           sample.data != nullptr && sample.length != 0;
}

// Rule 8: a voice at rest at gain 0 moves segment by segment as a mixed one
// does (rules 2 and 3), without touching a frame. Returns the frames left
// when it took its next sample at a boundary (rule 10), else 0.
std::int32_t advance_silent(Voice& voice, const Sample& sample, const VoiceLoop& loop, std::uint64_t step,
                            const CountStep& count, std::int32_t frames, int empty_segments)
{
    const std::uint64_t step_low_bit = step & 1;
    if (walkable(sample, loop) && voice.next_sample == nullptr) {
        bool passed;
        frames -= walk_in_loop<false>(voice, sample, loop.loop, step, count, frames, nullptr, passed);
        if (passed) empty_segments = 0;  // every segment of the walk had frames
    }
    while (frames > 0) {
        bool boundary;
        const std::int32_t length = frames_to_boundary(voice, sample, count, frames, boundary);
        if (length > 0) {
            const std::uint64_t run_step = run_step_of(voice, step, step_low_bit);
            const std::uint64_t even = voice_position(voice) & ~std::uint64_t{1};
            set_voice_position(voice,
                               even + static_cast<std::uint64_t>(length) * run_step + step_low_bit);
        }
        frames -= length;
        if (!boundary) return 0;
        if (voice.next_sample != nullptr) return take_next_sample(voice, sample) ? frames : 0;
        if (!pass_boundary(voice, sample, loop, length, empty_segments)) return 0;
    }
    return 0;
}

void mix_voice(const Mixer& mixer, Voice& voice, float* out, std::int32_t frames)
{
    const Sample& sample = *voice.sample;
    FrameSource source;
    source.data = sample.data;
    source.readable = sample.data != nullptr && sample.length > 0
                          ? std::uint64_t{sample.length} + SAMPLE_GUARD_VALUES
                          : 0;
    if (source.readable > (std::uint64_t{1} << 31)) source.readable = std::uint64_t{1} << 31;

    VoiceLoop loop;
    loop.loop.start = sample.loop_start;
    loop.loop.length = sample.loop_length;
    loop.loop.end = loop.loop.start + loop.loop.length;
    // A loop that is empty or reaches past the guard values cannot be played:
    // the voice ends there as a sample without loop does. A loop may end up to
    // 7 values after the sound, as files have them: its guard still fits.
    loop.usable = loop.loop.length > 0 &&
                  static_cast<std::uint64_t>(loop.loop.end) <=
                      std::uint64_t{sample.length} + (SAMPLE_GUARD_VALUES - 1) &&
                  sample.length <= MAX_LOOPED_LENGTH;

    const std::uint64_t step =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(voice.step_int)) << 32) |
        voice.step_frac;
    std::uint32_t step24 =
        (static_cast<std::uint32_t>(voice.step_int) << 24) + (voice.step_frac >> 8);
    // A zero step counts as 256 Hz and does not move; a step too small to show
    // at 24 bits (or one of 256 and more that wraps to 0) counts the same way.
    if (step24 == 0) step24 = STAND_IN_STEP_FRAC >> 8;
    const CountStep count = count_step(step24);
    const std::uint64_t step_low_bit = step & 1;
    // The requested volumes do not change during a call: the constant gains neither.
    const double constant_left =
        round_to_single(voice.left_volume * static_cast<double>(G)) * SCALE_DOWN_31;
    const double constant_right =
        round_to_single(voice.right_volume * static_cast<double>(G)) * SCALE_DOWN_31;

    int empty_segments = 0;
    bool steady = false;
    while (frames > 0) {
        // 1. Ramp: go on with the running one, or set one up from the levels in force.
        std::int32_t ramp;
        if (steady) {
            // Setting up a ramp again would write the same fields with the same values.
            ramp = 0;
        } else if (voice.ramp_remaining != 0 && voice.left_volume == voice.left_ramp_to &&
                   voice.right_volume == voice.right_ramp_to) {
            ramp = voice.ramp_remaining;
        } else {
            voice.left_ramp_to = voice.left_volume;
            voice.right_ramp_to = voice.right_volume;
            const std::int64_t delta_left = std::int64_t{voice.left_volume} -
                                            (static_cast<std::uint32_t>(voice.left_level) >> 8);
            const std::int64_t delta_right = std::int64_t{voice.right_volume} -
                                             (static_cast<std::uint32_t>(voice.right_level) >> 8);
            // A voice's own ramp length, or the player's; its reciprocal is
            // formed as the player's is (player/sizes.cpp).
            const bool own_length = voice.ramp_length > 0;
            const std::int32_t length = own_length ? voice.ramp_length : mixer.ramp_frames;
            const float reciprocal =
                own_length ? 1.0f / static_cast<float>(voice.ramp_length) : mixer.ramp_reciprocal;
            voice.left_ramp_step = static_cast<float>(
                round_to_single(static_cast<double>(delta_left) * G * reciprocal));
            voice.right_ramp_step = static_cast<float>(
                round_to_single(static_cast<double>(delta_right) * G * reciprocal));
            ramp = delta_left != 0 || delta_right != 0 ? length : 0;
            voice.ramp_remaining = ramp;
            // No ramp: levels and volumes stay as they are for the rest of the call.
            steady = ramp == 0;
        }
        const bool ramping = ramp > 0;
        if (steady && constant_left == 0.0 && constant_right == 0.0) {
            if (voice.handed_over) {
                end_voice(voice);
            } else {
                const std::int32_t left = advance_silent(voice, sample, loop, step, count, frames, empty_segments);
                if (left > 0) mix_voice(mixer, voice, out + 2 * static_cast<std::ptrdiff_t>(frames - left), left);
            }
            return;
        }
        // In a loop: walked, each run mixed as it is passed; a ramp as far
        // as its end, where the segment loop would cut it too.
        if ((steady || ramping) && walkable(sample, loop) && voice.next_sample == nullptr) {
            bool passed;
            const WalkMix mix{out,
                              source.data,
                              source.readable,
                              constant_left,
                              constant_right,
                              ramping,
                              static_cast<double>(voice.left_ramp_step) * SCALE_DOWN_31,
                              static_cast<double>(voice.right_ramp_step) * SCALE_DOWN_31};
            const std::int32_t walked =
                walk_in_loop<true>(voice, sample, loop.loop, step, count,
                                   ramping && ramp < frames ? ramp : frames, &mix, passed);
            if (walked > 0) {
                out += 2 * static_cast<std::ptrdiff_t>(walked);
                frames -= walked;
                if (passed) empty_segments = 0;
                if (ramping) {
                    voice.ramp_remaining = ramp - walked;
                    if (voice.ramp_remaining == 0) end_ramp(voice);
                }
                continue;
            }
        }

        // 2. Frames to the boundary, or to the end of the ramp if that comes first.
        bool boundary;
        const std::int32_t planned = frames_to_boundary(voice, sample, count, frames, boundary);
        std::int32_t length = planned;
        const bool cut_by_ramp = ramping && ramp < planned;
        if (cut_by_ramp) {
            length = ramp;
            boundary = false;
        }

        // 3. The frames.
        double gain_left = constant_left;
        double gain_right = constant_right;
        double step_left = 0.0;
        double step_right = 0.0;
        if (ramping) {
            gain_left = ramp_gain_of_level(voice.left_level);
            gain_right = ramp_gain_of_level(voice.right_level);
            step_left = static_cast<double>(voice.left_ramp_step) * SCALE_DOWN_31;
            step_right = static_cast<double>(voice.right_ramp_step) * SCALE_DOWN_31;
        }
        const std::uint64_t run_step = run_step_of(voice, step, step_low_bit);
        const std::uint64_t position =
            mix_run(out, length, source, voice_position(voice), run_step, step_low_bit, ramping,
                    gain_left, gain_right, step_left, step_right);
        set_voice_position(voice, position);
        frames -= length;
        out += 2 * static_cast<std::ptrdiff_t>(length);

        // 4. After the frames.
        if (ramping) {
            if (length > 0) {
                voice.left_level = level_of_ramp_gain(gain_left);
                voice.right_level = level_of_ramp_gain(gain_right);
            }
            voice.ramp_remaining = ramp - length;
            if (voice.ramp_remaining == 0) {
                end_ramp(voice);
                if (cut_by_ramp) continue;
            }
        }
        if (!boundary) return;  // the segment ended with the buffer
        if (voice.next_sample != nullptr) {
            if (take_next_sample(voice, sample)) mix_voice(mixer, voice, out, frames);
            return;
        }
        if (!pass_boundary(voice, sample, loop, length, empty_segments)) return;
    }
}

}  // namespace

void mixer_mix(Mixer* mixer, float* buffer, std::int32_t frames)
{
    if (frames <= 0 || buffer == nullptr || mixer == nullptr) return;
    for (int index = 0; index < MIXED_VOICES; ++index) {
        Voice& voice = mixer->voices[index];
        if (voice.sample != nullptr) mix_voice(*mixer, voice, buffer, frames);
    }
}
