// Play from the start, or from an order position.
#include "sequencer/sequencer.h"

#include "module/module.h"
#include "mixer/mixer.h"

void sequencer_reset(Sequencer* sequencer, const Module* module, Voice* voices, std::int32_t mix_rate) {
    sequencer->module = module;
    sequencer->voices = voices;
    sequencer->mix_rate = mix_rate;
    sequencer->next_order = -1;
    sequencer->next_row = -1;
    sequencer->current_global_volume = module->global_volume;
    sequencer->speed = module->default_speed;
    sequencer->row = 0;
    sequencer->order_position = 0;
    sequencer->tick_samples_left = 0;
    sequencer->tick = 0;
    sequencer->pattern_delay_ticks = 0;
    sequencer_set_bpm(sequencer, module->default_bpm);
    const std::int32_t tracks = sequencer_track_count(module);
    for (std::int32_t i = 0; i < tracks; ++i) {
        sequencer->channels[i] = Channel{};
        sequencer->channels[i].voice = &voices[i];
    }
    if (module->replay == Replay::tracker) tracker_prepare(sequencer);
    if (module->replay == Replay::protracker) protracker_prepare(sequencer);
}

void sequencer_seek(Sequencer* sequencer, std::int32_t order) {
    const Module* module = sequencer->module;
    std::int32_t length = module->song_length < ORDER_TABLE_SIZE ? module->song_length : ORDER_TABLE_SIZE;
    if (order < 0 || order >= length) order = 0;
    if (module->replay == Replay::tracker)
        tracker_seek(sequencer, order);
    else if (module->replay == Replay::protracker)
        protracker_seek(sequencer, order);
    else
        sequencer->order_position = order;
}
