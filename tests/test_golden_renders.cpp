// The sound, frozen: xmrender's PCM under the compact replay for the embedded
// song (its whole length) and for the first minute of every corpus song, as
// frame counts and hashes.
// A change to the engine that is meant to keep every output bit (a faster
// loop, a safer reader, a new layout of the state) must leave this table as
// it is; a row that moves is a change in what people hear.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

struct GoldenRender {
    const char* song;  // a file in tests/corpus, or nullptr for the embedded song
    std::int64_t frames;
    std::uint64_t pcm_hash;  // FNV-1a, 64-bit, over the WAV's data bytes
};

constexpr const char* CORPUS_SECONDS = "60";

const GoldenRender golden_renders[] = {
    {nullptr, 11135070, 0xfc3e9eeff17649e1ull},
    {"bomberclone-data--zb-tnt.xm", 2646000, 0x28ee28a346aae596ull},
    {"criticalmass-data--lg-criti.xm", 2646000, 0x40f9a3ef47ccd046ull},
    {"fb-music-high--frozen-mainzik-2p.xm", 2646000, 0xd943532b30c5967full},
    {"gemdropx--2force.xm", 2646000, 0xd24553488ef65fcdull},
    {"heroes-sound-tracks--endscroll.xm", 2646000, 0xde45323d2199d1f9ull},
    {"rafkill-data--song1.xm", 2646000, 0xc22965ca01755f1bull},
    {"rafkill-data--song2.xm", 2646000, 0x5d1cda5ed2175f3aull},
    {"vor--mph.xm", 2646000, 0x37daca450f93bfd8ull},
};

std::uint64_t fnv1a(const std::string& bytes, std::size_t from) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = from; i < bytes.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return hash;
}

TEST(GoldenRenders, EveryOutputBitStaysAsItWas) {
    constexpr std::size_t wav_header_bytes = 44;
    for (const GoldenRender& golden : golden_renders) {
        const std::string name = golden.song ? golden.song : "the embedded song";
        SCOPED_TRACE(name);
        // Asked for by name: a song from a file plays the tracker replay unless told.
        std::vector<std::string> arguments{std::string(QUILL_BIN_DIR) + "/xmrender", "--replay", "compact"};
        if (golden.song) {
            arguments.insert(arguments.end(), {"--song", std::string(QUILL_CORPUS_DIR) + "/" + golden.song,
                                               "--seconds", CORPUS_SECONDS});
        }
        arguments.push_back("-");
        const ProcessResult render = run_process(arguments, 600);
        ASSERT_EQ(render.exit_code, 0) << render.standard_error;
        ASSERT_GE(render.standard_output.size(), wav_header_bytes);
        const auto frames = static_cast<std::int64_t>((render.standard_output.size() - wav_header_bytes) / 4);
        const std::uint64_t hash = fnv1a(render.standard_output, wav_header_bytes);
        EXPECT_EQ(frames, golden.frames);
        EXPECT_EQ(hash, golden.pcm_hash) << "now: {\"" << name << "\", " << frames << ", 0x" << std::hex << hash
                                         << "ull}";
    }
}

}  // namespace
