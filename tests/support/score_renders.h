// The two renders the scoring test compares: the reference player's
// (openmpt123, the settings below) and ours, in the test's own process so
// that commands can be switched off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/replay.h"
#include "tests/support/spectral_score.h"

// openmpt123's path, or empty when it is not installed.
std::string reference_player();

// The settings the reference renders with: 44,100 Hz 16-bit stereo, linear
// interpolation (2 taps, as our mixer), its default volume ramps, no dither.
// Two of its defaults are the player's, not the tracker's, and are turned off:
// - at the song's end it fades out over 0.1 s, which the measure then scores
//   against our silence or our replay going on: it stops there instead, and
//   the measure compares up to the shorter render;
// - it goes on to play the order positions the song never reaches as a song
//   of their own (all "subsongs" in turn): it plays the first only, as the
//   tracker does.
inline const std::vector<std::string> reference_settings = {
    "--samplerate", "44100", "--channels", "2", "--no-float", "--filter", "2", "--ramping", "-1", "--dither", "0",
    "--ctl", "play.at_end=stop", "--subsong", "0"};

// For MOD songs, besides:
// - the reference's Amiga resampler (a model of the Amiga's output filter)
//   off, so that it mixes as our mixer does, with linear interpolation;
// - its stereo separation doubled: it pans a MOD's tracks at 64 and 192 of
//   256, and at 200 % those become the Amiga's hard left and right, as the
//   protracker replay pans them.
inline const std::vector<std::string> reference_mod_settings = {"--ctl", "render.resampler.emulate_amiga=0",
                                                                "--stereo", "200"};

// The song at `path` as the reference plays it: at most `seconds`, less when
// the song ends before, with `more_settings` after reference_settings.
// Empty PCM (and a test failure) when it cannot.
StereoPcm reference_render(const std::string& path, double seconds, const std::vector<std::string>& more_settings = {});

// The song's bytes loaded for `replay` and played by it from the start for
// `seconds`, with the commands of `switched_off` (a set of command_bit) off.
StereoPcm our_render(const std::vector<std::uint8_t>& bytes, Replay replay, double seconds,
                     std::uint64_t switched_off = 0);
