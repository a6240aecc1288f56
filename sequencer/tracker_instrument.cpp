// The `tracker` replay's instrument on every tick: fade-out, the volume and
// panning envelopes, auto-vibrato, and the final volume, pan and period that
// the voice gets (ft2-clone fixaEnvelopeVibrato).
#include "module/module.h"
#include "sequencer/commands.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"

namespace {

const Instrument empty_instrument{};

// The track's fields an envelope moves, passed on by reference: a copy of it
// for each call (its references stored one by one, then loaded whole) stalled
// the tick on a store that could not be forwarded.
struct EnvelopeState {
    std::uint16_t& tick;
    std::uint8_t& point;
    std::uint16_t& amplitude;
    std::int16_t& step;
};

struct EnvelopeShape {
    const EnvelopePoint* points;
    std::uint8_t count;
    std::uint8_t type;
    std::uint8_t sustain;
    std::uint8_t loop_start;
    std::uint8_t loop_end;
};

std::int32_t point_x(const EnvelopeShape& shape, std::int32_t index) {
    return shape.points[static_cast<std::uint32_t>(index) % ENVELOPE_POINTS].x;
}
std::int32_t point_y(const EnvelopeShape& shape, std::int32_t index) {
    return shape.points[static_cast<std::uint32_t>(index) % ENVELOPE_POINTS].y;
}

// One tick of an envelope; the value 0..16384 (64 × 256).
std::uint32_t envelope_tick(const EnvelopeShape& shape, const EnvelopeState& state, bool sustain_active) {
    bool interpolated = false;
    std::uint32_t value = 0;
    std::int32_t point = state.point;
    state.tick = static_cast<std::uint16_t>(state.tick + 1);
    if (state.tick == point_x(shape, point)) {
        state.amplitude = static_cast<std::uint16_t>(point_y(shape, point) << 8);
        point += 1;
        if (shape.type & ENV_LOOP) {
            point -= 1;
            // A loop end on the sustain point loops only once the key is off... or
            // while it is held: the tracker tests the sustain flag this way round.
            if (point == shape.loop_end &&
                (!(shape.type & ENV_SUSTAIN) || point != shape.sustain || sustain_active)) {
                point = shape.loop_start;
                state.tick = static_cast<std::uint16_t>(point_x(shape, point));
                state.amplitude = static_cast<std::uint16_t>(point_y(shape, point) << 8);
            }
            point += 1;
        }
        if (point < shape.count) {
            bool slide = true;
            if ((shape.type & ENV_SUSTAIN) && sustain_active && point - 1 == shape.sustain) {
                point -= 1;
                state.step = 0;
                slide = false;
            }
            if (slide) {
                state.point = static_cast<std::uint8_t>(point);
                state.step = 0;
                const std::int32_t dx = point_x(shape, point) - point_x(shape, point - 1);
                if (dx > 0) {
                    const std::int32_t dy = (point_y(shape, point) - point_y(shape, point - 1)) << 8;
                    state.step = static_cast<std::int16_t>(static_cast<std::int16_t>(dy) / dx);
                    value = state.amplitude;
                    interpolated = true;
                }
            }
        } else {
            state.step = 0;
        }
    }
    if (!interpolated) {
        state.amplitude = static_cast<std::uint16_t>(state.amplitude + state.step);
        value = state.amplitude;
        if (value > 64 * 256) {
            value = value > 128 * 256 ? 64 * 256 : 0;
            state.step = 0;
        }
    }
    return value;
}

EnvelopeShape volume_shape(const Instrument* instrument) {
    return {instrument->volume_envelope, instrument->volume_point_count, instrument->volume_type,
            instrument->volume_sustain,  instrument->volume_loop_start,  instrument->volume_loop_end};
}
EnvelopeShape panning_shape(const Instrument* instrument) {
    return {instrument->panning_envelope, instrument->panning_point_count, instrument->panning_type,
            instrument->panning_sustain,  instrument->panning_loop_start,  instrument->panning_loop_end};
}

// Lxx on one envelope: the tick count, point and amplitude as if the envelope
// had run to tick `position` (ft2-clone's Lxx, kept with its edge cases).
void envelope_to_position(const EnvelopeShape& shape, const EnvelopeState& state, std::uint8_t position) {
    state.tick = static_cast<std::uint16_t>(position - 1);
    std::int32_t point = 0;
    bool flat = true;
    std::int32_t remaining = position;
    if (shape.count > 1) {
        point += 1;
        for (std::int32_t i = 0; i < shape.count - 1; ++i) {
            if (remaining < point_x(shape, point)) {
                point -= 1;
                remaining -= point_x(shape, point);
                if (remaining == 0) {
                    flat = false;
                    break;
                }
                if (point_x(shape, point + 1) <= point_x(shape, point)) {
                    flat = true;
                    break;
                }
                const std::int32_t rise = static_cast<std::int16_t>(
                    ((point_y(shape, point + 1) - point_y(shape, point)) & 0xFF) << 8);
                state.step = static_cast<std::int16_t>(rise / (point_x(shape, point + 1) - point_x(shape, point)));
                state.amplitude = static_cast<std::uint16_t>(state.step * (remaining - 1) +
                                                             ((point_y(shape, point) & 0xFF) << 8));
                point += 1;
                flat = false;
                break;
            }
            point += 1;
        }
        if (flat) point -= 1;
    }
    if (flat) {
        state.step = 0;
        state.amplitude = static_cast<std::uint16_t>((point_y(shape, point) & 0xFF) << 8);
    }
    if (point >= shape.count) {
        point = shape.count - 1;
        if (point < 0) point = 0;
    }
    state.point = static_cast<std::uint8_t>(point);
}

}  // namespace

bool tracker_volume_envelope_on(const Sequencer* sequencer, const Instrument* instrument) {
    return (instrument->volume_type & ENV_ON) && !command_is_off(sequencer->commands_switched_off, Command::ins_volume_envelope);
}
bool tracker_panning_envelope_on(const Sequencer* sequencer, const Instrument* instrument) {
    return (instrument->panning_type & ENV_ON) && !command_is_off(sequencer->commands_switched_off, Command::ins_panning_envelope);
}

void tracker_set_envelope_position(const Sequencer* sequencer, TrackerTrack* track, std::uint8_t position) {
    const Instrument* instrument = track->instrument != nullptr ? track->instrument : &empty_instrument;
    if (tracker_volume_envelope_on(sequencer, instrument))
        envelope_to_position(volume_shape(instrument),
                             {track->volume_env_tick, track->volume_env_point, track->volume_env_amplitude,
                              track->volume_env_step},
                             position);
    // The panning envelope moves when the volume envelope has its sustain bit:
    // the tracker tests the wrong envelope's flags (ft2-clone: "probably an FT2 bug").
    if (instrument->volume_type & ENV_SUSTAIN)
        envelope_to_position(panning_shape(instrument),
                             {track->pan_env_tick, track->pan_env_point, track->pan_env_amplitude,
                              track->pan_env_step},
                             position);
}

void tracker_instrument_tick(const Sequencer* sequencer, TrackerTrack* track) {
    const Instrument* instrument = track->instrument != nullptr ? track->instrument : &empty_instrument;
    const std::int32_t global_volume = sequencer->tracker_song.global_volume;

    // Fade-out, from the key-off on (or before any instrument: from 0, so silent).
    if (!track->sustain_active) {
        if (track->fadeout_amplitude >= track->fadeout_speed) {
            track->fadeout_amplitude -= track->fadeout_speed;
        } else {
            track->fadeout_amplitude = 0;
            track->fadeout_speed = 0;
        }
    }

    // Instrument features switched off for scoring act as if the instrument lacked them.
    const bool volume_envelope = tracker_volume_envelope_on(sequencer, instrument);
    const bool panning_envelope = tracker_panning_envelope_on(sequencer, instrument);
    const bool auto_vibrato = instrument->vibrato_depth > 0 && !command_is_off(sequencer->commands_switched_off, Command::ins_auto_vibrato);

    std::uint32_t volume;
    if (volume_envelope) {
        const std::uint32_t envelope = envelope_tick(
            volume_shape(instrument),
            {track->volume_env_tick, track->volume_env_point, track->volume_env_amplitude, track->volume_env_step},
            track->sustain_active);
        const std::uint64_t level =
            static_cast<std::uint64_t>(global_volume) * track->out_volume * track->fadeout_amplitude;
        volume = static_cast<std::uint32_t>((level * (envelope << 7)) >> 32);
    } else {
        volume = static_cast<std::uint32_t>(
            (static_cast<std::uint32_t>(global_volume) * track->out_volume * track->fadeout_amplitude) >> 11);
    }
    track->final_volume = static_cast<std::int32_t>(volume > 65535 ? 65535 : volume);

    if (panning_envelope) {
        const std::uint32_t envelope = envelope_tick(
            panning_shape(instrument),
            {track->pan_env_tick, track->pan_env_point, track->pan_env_amplitude, track->pan_env_step},
            track->sustain_active);
        // The envelope swings the pan as far as the nearer edge allows; the sum
        // is a byte, so pan 128 with the envelope at 64 wraps to 0 (hard left),
        // as FastTracker 2's arithmetic does (ft2-clone: finalPan is a uint8_t).
        std::int32_t room = track->out_pan - 128;
        if (room > 0) room = -room;
        room += 128;
        const std::int32_t swing = static_cast<std::int16_t>(envelope - 32 * 256);
        track->final_pan = static_cast<std::uint8_t>(track->out_pan + static_cast<std::uint8_t>((swing * room) >> 13));
        track->requests |= TRACKER_PAN;
    } else {
        track->final_pan = track->out_pan;
    }

    if (auto_vibrato) {
        std::uint16_t amplitude;
        if (track->autovib_sweep > 0) {
            // While the key is held the depth sweeps in; after a key-off the
            // tracker uses the sweep step alone.
            amplitude = track->autovib_sweep;
            if (track->sustain_active) {
                amplitude = static_cast<std::uint16_t>(amplitude + track->autovib_amplitude);
                if ((amplitude >> 8) > instrument->vibrato_depth) {
                    amplitude = static_cast<std::uint16_t>(instrument->vibrato_depth << 8);
                    track->autovib_sweep = 0;
                }
                track->autovib_amplitude = amplitude;
            }
        } else {
            amplitude = track->autovib_amplitude;
        }
        track->autovib_position = static_cast<std::uint8_t>(track->autovib_position + instrument->vibrato_rate);
        const std::uint8_t position = track->autovib_position;
        std::int32_t wave;
        switch (instrument->vibrato_type) {
        case 1: wave = position > 127 ? 64 : -64; break;
        case 2: wave = (((position >> 1) + 64) & 127) - 64; break;
        case 3: wave = (((0 - (position >> 1)) + 64) & 127) - 64; break;
        default: wave = tracker_auto_vibrato_sine(position); break;
        }
        wave <<= 2;
        const std::int32_t offset = static_cast<std::int16_t>((wave * static_cast<std::int16_t>(amplitude)) >> 16);
        std::int32_t period = static_cast<std::uint16_t>(track->out_period + offset);
        if (period > 31999) period = 0;
        track->final_period = period;
    } else {
        track->final_period = track->out_period;
    }
}
