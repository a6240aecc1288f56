// Placeholder until the generators land.
#include "sequencer/channel.h"
void envelope_step(Channel&, std::int32_t&, std::int32_t&, std::uint8_t, std::int32_t, const EnvelopePoint*,
                   std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t&, std::int32_t&, std::uint8_t&,
                   std::int32_t&, std::uint8_t) {}
void channel_vibrato(Channel*) {}
void channel_auto_vibrato(Channel*, const Instrument*) {}
void channel_update_voice(Channel*, const Sample*, const Module*) {}
double math_sin(double) { return 0; }
double math_pow(double, double) { return 0; }
