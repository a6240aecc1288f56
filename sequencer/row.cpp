// Placeholder until row processing lands.
#include "sequencer/channel.h"
void sequencer_row(Module*) {}
void channel_start_instrument(Channel*, const Sample*) {}
void channel_volume_command(Channel*, std::uint8_t) {}
