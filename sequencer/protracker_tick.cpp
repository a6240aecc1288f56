// The `protracker` replay's tick driver. For now it walks the song silently,
// row by row at speed 6 and 125 BPM, so that the song's end and positions hold.

#include "module/module.h"
#include "mixer/mixer.h"
#include "sequencer/protracker.h"
#include "sequencer/sequencer.h"

namespace {

std::int32_t pattern_rows(const Module* module, std::int32_t order) {
    if (order < 0 || order >= ORDER_TABLE_SIZE || module->patterns == nullptr) return MISSING_PATTERN_ROWS;
    const std::int32_t pattern = module->order_table[order];
    if (pattern >= module->pattern_slots) return MISSING_PATTERN_ROWS;
    return module->patterns[pattern].rows;
}

std::int32_t tick_frames(std::int32_t bpm, std::int32_t mix_rate) {
    const std::int64_t frames = static_cast<std::int64_t>(mix_rate) * 5 / (2LL * (bpm > 0 ? bpm : 1));
    return static_cast<std::int32_t>(frames > 0 ? frames : 1);
}

}  // namespace

void protracker_prepare(Sequencer* sequencer) {
    sequencer->protracker_song = ProtrackerSong{};
    sequencer->protracker_song.bpm = 125;
    for (std::int32_t t = 0; t < 32; ++t) {
        sequencer->protracker_tracks[t] = ProtrackerTrack{};
        sequencer->protracker_tracks[t].voice = &sequencer->voices[t];
    }
    sequencer->speed = 6;
    sequencer->current_global_volume = 64;
    sequencer->samples_per_tick = tick_frames(125, sequencer->mix_rate);
    sequencer->tick_samples_left = 0;
}

void protracker_seek(Sequencer* sequencer, std::int32_t order) {
    sequencer->protracker_song.order = order;
    sequencer->protracker_song.row = 0;
    sequencer->order_position = order;
}

void protracker_tick(Sequencer* sequencer) {
    ProtrackerSong& song = sequencer->protracker_song;
    const Module* module = sequencer->module;
    sequencer->order_position = song.order;
    sequencer->row = song.row;
    sequencer->next_order = -1;
    sequencer->next_row = -1;
    song.tick += 1;
    if (song.tick < sequencer->speed) {
        sequencer->tick = song.tick;
        return;
    }
    song.tick = 0;
    sequencer->tick = 0;
    song.row += 1;
    if (song.row >= pattern_rows(module, song.order)) {
        song.row = 0;
        song.order += 1;
        const std::int32_t length = module->song_length > 0 ? module->song_length : 1;
        if (song.order >= length) song.order = 0;
        sequencer->next_order = song.order;
    }
    sequencer->next_row = song.row;
}
