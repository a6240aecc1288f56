#include "tests/support/score_renders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "module/module.h"
#include "device/device.h"
#include "player/player.h"
#include "sequencer/commands.h"
#include "tests/support/files.h"
#include "tests/support/memory_stream.h"
#include "tests/support/run_process.h"

namespace {

// The samples of a 16-bit stereo WAV file's data chunk.
StereoPcm wav_pcm(const std::vector<std::uint8_t>& file) {
    StereoPcm pcm;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = u32_at(file, at + 4);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            const std::size_t end = std::min(file.size(), at + 8 + size);
            for (std::size_t k = at + 8; k + 1 < end; k += 2)
                pcm.values.push_back(static_cast<std::int16_t>(u16_at(file, k)));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return pcm;
}

}  // namespace

std::string reference_player() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = folder + "/openmpt123";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

StereoPcm reference_render(const std::string& path, double seconds, const std::vector<std::string>& more_settings) {
    const TempDir dir;
    const std::string out = dir.file("reference.wav");
    std::vector<std::string> arguments = {reference_player(), "--batch", "--quiet", "--force"};
    arguments.insert(arguments.end(), reference_settings.begin(), reference_settings.end());
    arguments.insert(arguments.end(), more_settings.begin(), more_settings.end());
    arguments.insert(arguments.end(), {"--end-time", std::to_string(seconds), "-o", out, "--", path});
    const ProcessResult result = run_process(arguments, 120);
    EXPECT_EQ(result.exit_code, 0) << path << ": " << result.standard_error;
    return wav_pcm(read_file_bytes(out));
}

StereoPcm our_render(const std::vector<std::uint8_t>& bytes, Replay replay, double seconds,
                     std::uint64_t switched_off) {
    StereoPcm pcm;
    Module* module = memory_stream_load(bytes, nullptr, replay);
    EXPECT_NE(module, nullptr);
    if (!module) return pcm;
    const auto wanted = static_cast<std::size_t>(seconds * 44100);
    Player* player = player_create(44100);
    if (player && output_prepare(player, module)) {
        player->sequencer.commands_switched_off = switched_off;
        pcm.values.resize(wanted * 2);
        player_render_pcm16(player, pcm.values.data(), static_cast<std::int32_t>(wanted));
    }
    module_free(player, module);
    player_free(player);
    return pcm;
}
