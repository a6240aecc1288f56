// One tick of an envelope: move along the segment under way, or, at a point,
// take the loop, stop at the last point, hold at the sustain point, or start
// the next segment. Values and deltas are 16.16 fixed point.
#include "module/module.h"
#include "sequencer/channel.h"

namespace {

// 32-bit arithmetic as the envelope has always done it: results wrap.
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

void envelope_step(Channel& channel, std::int32_t& point_index, std::int32_t& tick_counter, std::uint8_t type_bits,
                   std::int32_t point_count, const EnvelopePoint* points, std::uint8_t loop_end,
                   std::uint8_t loop_start, std::uint8_t sustain_point, std::int32_t& output, std::int32_t& value,
                   std::uint8_t& done, std::int32_t& delta, std::uint8_t flag_to_raise) {
    // A point count beyond the record's room reads no further than its last point.
    if (point_count > ENVELOPE_POINTS) point_count = ENVELOPE_POINTS;

    if (point_index >= 0 && point_index < point_count) {
        if (tick_counter != points[point_index].x) {
            value = wrap32(static_cast<std::int64_t>(value) + delta);
        } else {
            // The loop is tested before the last point, and both before the sustain.
            // A loop start outside the points is no loop.
            if ((type_bits & ENV_LOOP) && point_index == loop_end && loop_start < point_count) {
                point_index = loop_start;
                tick_counter = points[point_index].x;
            }
            const EnvelopePoint& point = points[point_index];
            if (point_index == point_count - 1) {
                output = point.y;
                done = 1;
                channel.update_flags |= flag_to_raise;
                return;
            }
            if ((type_bits & ENV_SUSTAIN) && point_index == sustain_point && channel.key_off == 0) {
                output = point.y;
                channel.update_flags |= flag_to_raise;
                return;
            }
            const EnvelopePoint& next = points[point_index + 1];
            const std::int32_t distance = static_cast<std::int32_t>(next.x) - point.x;
            // Equal x: the next point is never reached and the value holds. A
            // point behind the one before is treated alike, so the value never
            // runs away on a slope that no tick ends.
            const std::int32_t rise = wrap32((static_cast<std::int64_t>(next.y) - point.y) * 65536);
            delta = distance > 0 ? rise / distance : 0;
            value = wrap32(static_cast<std::int64_t>(point.y) * 65536);
            point_index += 1;
        }
    }
    // The output is the upper half of the value, read as a signed 16-bit number.
    output = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) >> 16);
    tick_counter = wrap32(static_cast<std::int64_t>(tick_counter) + 1);
    channel.update_flags |= flag_to_raise;
}
