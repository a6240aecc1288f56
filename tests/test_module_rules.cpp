// module_broken_rule, the oracle of the loader's fuzz target and of the
// loader tests: a well-formed module keeps every rule, and each way a module
// could be unsafe to play is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/module.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_rules.h"
#include "xm_writer/xm_writer.h"

namespace {

// Builds a basic song whose first instrument has one forward-looping 16-bit sample of five values
// and a three-point volume envelope with sustain and loop, writes it as a file and loads it from
// memory; the caller owns the result and frees it with module_release.
Module* load_fixture() {
    XmSong song = xm_song_basic();
    song.instruments[0].samples[0] = xm_sample_16bit({0, 1000, -1000, 500, 20}, XM_LOOP_FORWARD, 1, 2);
    // Three points with sustain at 1 and loop end at 2 keep both indices inside the count, so the
    // cases below that set either one to 3 step exactly one past the last point.
    song.instruments[0].volume_envelope.point_count = 3;
    song.instruments[0].volume_envelope.points[1] = {10, 32};
    song.instruments[0].volume_envelope.points[2] = {20, 0};
    song.instruments[0].volume_envelope.type = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
    song.instruments[0].volume_envelope.sustain = 1;
    song.instruments[0].volume_envelope.loop_end = 2;
    return memory_stream_load(xm_write(song));
}

// The rule only has to appear inside the text module_broken_rule returns, so a case can name a
// shared prefix such as "pattern:" together with the words that tell its rules apart.
struct BrokenModuleCase {
    const char* rule;  // the text the rule is named by, or part of it
    std::function<void(Module&)> breaking;
};

TEST(ModuleRules, AWellFormedModuleKeepsThemAll) {
    Module* module = load_fixture();
    ASSERT_NE(module, nullptr);
    // A null answer means every rule holds; each case below is measured against this baseline.
    EXPECT_EQ(module_broken_rule(module), nullptr);
    module_release(module);
}

TEST(ModuleRules, EachBreakIsNamed) {
    // The sample cases capture this so they all reach the first instrument's first sample through
    // the copy they are handed.
    const auto sample = [](Module& m) -> Sample& { return *m.instruments[0].samples[0]; };
    const std::vector<BrokenModuleCase> cases = {
        {"song length", [](Module& m) { m.song_length = 0; }},
        {"channel count", [](Module& m) { m.channel_count = 33; }},
        {"fewer pattern slots", [](Module& m) { m.patterns_used = m.pattern_slots + 1; }},
        {"order names a pattern", [](Module& m) { m.order_table[0] = static_cast<std::uint8_t>(m.pattern_slots); }},
        {"restart position outside", [](Module& m) { m.restart_position = ORDER_TABLE_SIZE; }},
        {"restart order names", [](Module& m) {
             // Position 1 is inside the order table, so the only rule this case breaks is that the
             // order there names a pattern: pattern_slots is one past the last valid slot index.
             m.restart_position = 1;
             m.order_table[1] = static_cast<std::uint8_t>(m.pattern_slots);
         }},
        {"pattern: no cells", [](Module& m) { m.patterns[0].cells = nullptr; }},
        {"pattern: rows outside", [](Module& m) { m.patterns[0].rows = 257; }},
        {"instruments: count outside", [](Module& m) { m.instrument_count = 129; }},
        {"instruments: count without records", [](Module& m) { m.instruments = nullptr; }},
        {"sample count outside", [](Module& m) { m.instruments[0].sample_count = 17; }},
        {"unused sample slot", [](Module& m) { m.instruments[0].samples[1] = nullptr; }},
        {"used sample slot empty", [](Module& m) { m.instruments[0].samples[0] = nullptr; }},
        {"used sample slot is the stand-in", [](Module& m) { m.instruments[0].samples[0] = &dummy_sample; }},
        {"data without length", [sample](Module& m) { sample(m).length = 0; }},
        {"length without data", [sample](Module& m) { sample(m).data = nullptr; }},
        {"not converted to 16 bits", [sample](Module& m) { sample(m).bits = 8; }},
        {"unknown loop mode", [sample](Module& m) { sample(m).loop_mode = LOOP_FORWARD | LOOP_PINGPONG; }},
        {"loop of length 0", [sample](Module& m) { sample(m).loop_length = 0; }},
        {"loop ends past the data", [sample](Module& m) {
             // One value further than the guard values allow for interpolation.
             sample(m).loop_start = sample(m).length + SAMPLE_GUARD_VALUES - sample(m).loop_length;
         }},
        {"no loop, yet a loop", [sample](Module& m) { sample(m).loop_mode = LOOP_OFF; }},
        {"more points than a file holds", [](Module& m) { m.instruments[0].volume_point_count = 13; }},
        {"fewer than 2 points", [](Module& m) {
             // Switching the panning envelope on alongside a single point makes the point count
             // break the rule for an envelope in use.
             m.instruments[0].panning_point_count = 1;
             m.instruments[0].panning_type = ENV_ON;
         }},
        {"sustain point outside", [](Module& m) { m.instruments[0].volume_sustain = 3; }},
        {"loop point outside", [](Module& m) { m.instruments[0].volume_loop_end = 3; }},
    };
    // Each case starts from a freshly loaded module, so no break carries over into the next case.
    for (const BrokenModuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        Module* module = load_fixture();
        ASSERT_NE(module, nullptr);
        // Checked again here so that a failure below comes from this case's break and not from the
        // load.
        ASSERT_EQ(module_broken_rule(module), nullptr);
        // Break a copy of each record the case may touch, so the module is freed as it was loaded.
        Module module_copy = *module;
        Pattern pattern_copy = module->patterns[0];
        Instrument instrument_copy = module->instruments[0];
        Sample sample_copy = *module->instruments[0].samples[0];
        // Holds every pattern slot, so the checker can walk them all through the copy while only
        // slot 0 is the writable copy.
        std::vector<Pattern> patterns(module->patterns, module->patterns + module->pattern_slots);
        patterns[0] = pattern_copy;
        module_copy.patterns = patterns.data();
        instrument_copy.samples[0] = &sample_copy;
        module_copy.instruments = &instrument_copy;
        // The break lands on the copies; the loaded module's own records are left as loaded.
        c.breaking(module_copy);
        const char* rule = module_broken_rule(&module_copy);
        ASSERT_NE(rule, nullptr);
        // On failure the full rule text is printed next to the expected fragment.
        EXPECT_NE(std::string(rule).find(c.rule), std::string::npos) << rule;
        // Only the loaded module is released; the copies are locals and go out of scope with the
        // loop.
        module_release(module);
    }
}

}  // namespace
