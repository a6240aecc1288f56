#include "sequencer/song_end.h"

#include "module/module.h"
#include "sequencer/channel.h"

void song_end_watch_tick(SongEndWatch& watch, Module* module) {
    watch.frames_before_tick += watch.frames_of_last_tick;
    const std::int32_t order_before = module->order_position;
    const bool jumps = module->tick == 0 && module->next_order >= 0;
    if (jumps && watch.last_order_played && module->next_order <= order_before && watch.end_frame < 0)
        watch.end_frame = watch.frames_before_tick;
    sequencer_tick(module);
    if (module->order_position >= module->song_length - 1) watch.last_order_played = true;
    watch.frames_of_last_tick = module->samples_per_tick > 0 ? module->samples_per_tick : 0;
}
