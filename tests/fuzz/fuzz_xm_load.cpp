// Fuzz target over the loader alone: the bytes loaded through the stream
// layer, the module checked against the rules the sequencer and the mixer
// rely on (module_rules.h), freed. Nothing is played, so it runs thousands of
// inputs a second and goes deep into the file format; fuzz_xm_play covers
// what playing does with a module.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/memory_stream.h"
#include "tests/support/module_rules.h"

namespace {

// A few header bytes can make a module of megabytes: 256 patterns of 256 rows
// of 32 channels, or the zeros of a cut-off file's declared samples. Such an
// input is still loaded and checked, but not kept in the corpus: each of its
// mutations would pay that price again, and the fuzzer would slow to a few
// inputs a second.
constexpr std::uint64_t KEPT_EXPANSION = 8;
constexpr std::uint64_t KEPT_EXPANSION_SLACK = 256 * 1024;

// Bytes of cells and sample values the module holds.
std::uint64_t module_bytes(const Module* module) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < module->pattern_slots; ++i)
        bytes += std::uint64_t(module->patterns[i].rows) * std::uint64_t(module->channel_count) * sizeof(Cell);
    for (int i = 0; i < module->instrument_count; ++i)
        for (int j = 0; j < module->instruments[i].sample_count; ++j)
            bytes += std::uint64_t{module->instruments[i].samples[j]->length} * sizeof(std::int16_t);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Module* module = memory_stream_load(std::vector<std::uint8_t>(data, data + size));
    // Every stream the loader opened is closed again, on success and failure.
    if (memory_stream_open_count() != 0) std::abort();
    if (!module) return 0;
    if (const char* rule = module_broken_rule(module)) {
        std::fprintf(stderr, "loaded module breaks a rule: %s\n", rule);
        std::abort();
    }
    const bool keep = module_bytes(module) <= size * KEPT_EXPANSION + KEPT_EXPANSION_SLACK;
    module_free(module);
    return keep ? 0 : -1;
}
