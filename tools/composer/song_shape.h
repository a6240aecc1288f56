// The shape of the embedded song: what the composer must write and what the
// tests check the committed file against. Its last order position is
// SONG_ORDER_COUNT - 1.
#pragma once

constexpr int SONG_TRACK_COUNT = 24;
constexpr int SONG_ORDER_COUNT = 108;
constexpr int SONG_PATTERN_COUNT = 73;
constexpr int SONG_INSTRUMENT_COUNT = 19;
