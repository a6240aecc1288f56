// How alike two renders of a song sound, as one number: the score that the
// scoring test gives our renders against a reference player's.
//
// The measure, per channel (left, right):
//   1. Each render starts where it first leaves silence: the first frame with
//      a value of 64 or more (about -54 dBFS) in either channel. Both are
//      then cut to the shorter of the two.
//   2. A spectrogram: windows of 2048 frames (46 ms; bins of 21.5 Hz) every
//      1024 frames, Hann-weighted; per bin the power in decibels, with a
//      floor at -100 dBFS so that silence is a value like any other.
//   3. The Pearson correlation of the two spectrograms, every (window, bin)
//      value taken as one sample.
// The score is the mean of the two channels' correlations: 1 for renders
// that sound alike, lower the more the pitch, the level or the timing of
// what sounds differs. A channel silent in both counts 1, silent in one 0.
//
// Correlation of log magnitudes ignores a constant gain and the phase, so
// the players' mixers need not agree sample for sample (interpolation,
// ramps, pan law); a pitch that moves otherwise, a note that sounds or not,
// a level that changes over time all move the score.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit stereo at 44,100 Hz.
struct StereoPcm {
    std::vector<std::int16_t> values;  // left, right, left, right ...
    std::int64_t frames() const { return static_cast<std::int64_t>(values.size() / 2); }
};

// The score of `ours` against `reference`, over at most `seconds` from the
// aligned starts.
double spectral_score(const StereoPcm& reference, const StereoPcm& ours, double seconds);
