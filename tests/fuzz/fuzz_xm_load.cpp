// Fuzz target over the loader alone: the bytes loaded through the stream
// layer for each replay in turn, the module checked against the rules the
// sequencer and the mixer rely on (module_rules.h), its patterns held against
// a reading one byte at a time (pattern_reference.h), freed. Nothing is played, so it runs many times
// faster than fuzz_xm_play and goes deep into the file format; fuzz_xm_play
// covers what playing does with a module.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/memory_stream.h"
#include "tests/support/module_rules.h"
#include "tests/support/pattern_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    bool keep = false;
    for (Replay replay : all_replays) {
        Module* module = memory_stream_load(file, nullptr, replay);
        // Every stream the loader opened is closed again, on success and failure.
        if (memory_stream_open_count() != 0) std::abort();
        if (!module) continue;
        if (const char* rule = module_broken_rule(module)) {
            std::fprintf(stderr, "loaded module breaks a rule (%s replay): %s\n", replay_name(replay), rule);
            std::abort();
        }
        const std::string difference = pattern_cells_differ(file, module);
        if (!difference.empty()) {
            std::fprintf(stderr, "the loader's cells differ from the byte reader's (%s replay): %s\n",
                         replay_name(replay), difference.c_str());
            std::abort();
        }
        keep = keep || fuzz_input_worth_keeping(size, module_loaded_bytes(module));
        module_release(module);
    }
    return keep ? 0 : -1;  // -1: libFuzzer does not add the input to the corpus
}
