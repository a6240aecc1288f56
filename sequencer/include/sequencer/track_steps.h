// What the row tick and the later ticks of a row both need: the cells of the
// row being played, the instrument and sample a track has in force, and the
// period arithmetic that must stay inside 32 bits.
#pragma once

#include <cmath>
#include <cstdint>

#include "module/module.h"
#include "sequencer/channel.h"
#include "sequencer/commands.h"
#include "sequencer/sequencer.h"

// A cell note byte that plays a note (1..96). 255 is key-off; every other byte
// (97..254 cannot come from a valid file) counts as no note, so a track's note
// always indexes inside the 96 entries of a note map.
constexpr bool cell_is_note(std::uint8_t note) { return note >= 1 && note <= NOTE_MAP_SIZE; }

// A row that a break or loop sends past the end of its pattern plays as an
// empty row; the driver then moves on to the next order position.
inline constexpr Cell empty_row_cells[CHANNEL_COUNT] = {};

// The current row's cells (channel_count of them, row by row in the pattern),
// or null when there is nothing to read: an order position outside the table,
// a pattern number without a pattern, or a pattern without a cell array.
inline const Cell* sequencer_current_cells(const Sequencer* sequencer) {
    const Module* module = sequencer->module;
    if (sequencer->order_position < 0 || sequencer->order_position >= ORDER_TABLE_SIZE) return nullptr;
    const std::int32_t pattern_number = module->order_table[sequencer->order_position];
    if (module->patterns == nullptr || pattern_number >= module->pattern_slots) return nullptr;
    const Pattern& pattern = module->patterns[pattern_number];
    if (pattern.cells == nullptr) return nullptr;
    if (sequencer->row < 0 || sequencer->row >= pattern.rows || module->channel_count <= 0) return empty_row_cells;
    return pattern.cells + static_cast<std::int64_t>(sequencer->row) * module->channel_count;
}

// Rows of the pattern at order position `order`: MISSING_PATTERN_ROWS for a
// position outside the table or a pattern number the file does not hold.
inline std::int32_t order_pattern_rows(const Module* module, std::int32_t order) {
    if (order < 0 || order >= ORDER_TABLE_SIZE || module->patterns == nullptr) return MISSING_PATTERN_ROWS;
    const std::int32_t pattern_number = module->order_table[order];
    if (pattern_number >= module->pattern_slots) return MISSING_PATTERN_ROWS;
    return module->patterns[pattern_number].rows;
}

struct InstrumentInForce {
    const Instrument* instrument;
    const Sample* sample;
};

// The instrument named by the track's instrument number and the sample its
// note map gives for the track's note; the all-zero stand-ins when either is
// missing.
inline InstrumentInForce channel_instrument_in_force(const Channel* channel, const Module* module) {
    if (channel->instrument >= module->instrument_count || module->instruments == nullptr)
        return {&dummy_instrument, &dummy_sample};
    const Instrument* instrument = &module->instruments[channel->instrument];
    if (channel->note >= NOTE_MAP_SIZE) return {instrument, &dummy_sample};
    const std::uint8_t slot = instrument->note_sample_map[channel->note];
    if (slot >= MAX_SAMPLES_PER_INSTRUMENT || instrument->samples[slot] == nullptr) return {instrument, &dummy_sample};
    return {instrument, instrument->samples[slot]};
}

// Periods never leave -PERIOD_LIMIT..PERIOD_LIMIT, so a period plus any tick
// offset (a few hundred units) stays inside 32 bits. Far beyond any audible
// pitch: the frequency is already at its 100 Hz floor long before.
constexpr std::int32_t PERIOD_LIMIT = 1 << 30;

inline std::int32_t period_add(std::int32_t period, std::int64_t amount) {
    const std::int64_t sum = static_cast<std::int64_t>(period) + amount;
    if (sum > PERIOD_LIMIT) return PERIOD_LIMIT;
    if (sum < -PERIOD_LIMIT) return -PERIOD_LIMIT;
    return static_cast<std::int32_t>(sum);
}

// Pan slides have no limit of their own; they only saturate at the ends of
// the 32-bit range (the voice update clamps what it uses to 0..255).
inline std::int32_t pan_add(std::int32_t pan, std::int32_t amount) {
    const std::int64_t sum = static_cast<std::int64_t>(pan) + amount;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(sum);
}

// The instrument's volume envelope bits; none while the envelope is switched off.
inline std::uint8_t instrument_volume_type(const Sequencer* sequencer, const Instrument* instrument) {
    return command_is_off(sequencer->commands_switched_off, Command::ins_volume_envelope) ? 0 : instrument->volume_type;
}

// One tick of the instrument's volume envelope, while it runs.
inline void channel_step_volume_envelope(const Sequencer* sequencer, Channel* channel, const Instrument* instrument) {
    const std::uint8_t volume_type = instrument_volume_type(sequencer, instrument);
    if ((volume_type & ENV_ON) == 0 || channel->env_done) return;
    envelope_step(*channel, channel->env_point, channel->env_tick, volume_type,
                  instrument->volume_point_count, instrument->volume_envelope, instrument->volume_loop_end,
                  instrument->volume_loop_start, instrument->volume_sustain, channel->env_volume, channel->env_value,
                  channel->env_done, channel->env_delta, UPDATE_VOLUME);
}

// After a key-off the fade-out level drops by the instrument's fade-out on every row and tick.
inline void channel_fade_out(const Sequencer* sequencer, Channel* channel, const Instrument* instrument) {
    if (!channel->key_off) return;
    channel->fadeout_volume -= command_is_off(sequencer->commands_switched_off, Command::ins_fadeout) ? 0 : instrument->fadeout;
    if (channel->fadeout_volume < 0) channel->fadeout_volume = 0;
    channel->update_flags |= UPDATE_VOLUME;
}

// Volume slides, on the row and on later ticks alike: never below 0, never above 64.
inline void channel_volume_down(Channel* channel, std::int32_t amount) {
    channel->volume = channel->volume - amount < 0 ? 0 : channel->volume - amount;
    channel->update_flags |= UPDATE_VOLUME;
}

inline void channel_volume_up(Channel* channel, std::int32_t amount) {
    channel->volume = channel->volume + amount > 64 ? 64 : channel->volume + amount;
    channel->update_flags |= UPDATE_VOLUME;
}

// Volume-column Dx (pan slide down) and Ex (pan slide up), no limit; they act
// on the row and on the later ticks alike.
inline void channel_volume_column_pan_slide(Channel* channel, std::uint8_t volume_byte) {
    const std::int32_t amount = volume_byte & 0x0F;
    channel->pan = pan_add(channel->pan, (volume_byte >> 4) == 0xD ? -amount : amount);
    channel->update_flags |= UPDATE_PAN;
}

// Songs without the linear table play through the voice update's Amiga
// branch (frequency = 14317056 / period), so their notes get Amiga periods:
// 1712 at the linear period 4608 (C-4), doubling per octave (768 linear
// units). Rounded to the nearest integer, halves to even.
inline std::int32_t amiga_period_from_linear(std::int32_t linear_period) {
    const double period = 1712.0 * power_of_two_steps(linear_period - 4608);
    return static_cast<std::int32_t>(std::nearbyint(period));
}
