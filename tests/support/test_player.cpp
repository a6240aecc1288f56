#include "tests/support/test_player.h"

#include "device/device.h"
#include "mixer/mixer.h"
#include "module/module.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"

TestPlayer test_player(const Module* module, std::int32_t mix_rate) {
    TestPlayer player(player_create(mix_rate));
    if (player && module && !output_prepare(player.get(), module)) player.reset();
    return player;
}

std::vector<std::int16_t> test_render(Player* player, std::int32_t frames) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    player_render_pcm16(player, pcm.data(), frames);
    return pcm;
}

ReplayPlaying::ReplayPlaying(const std::vector<std::uint8_t>& bytes, Replay replay) {
    module = memory_stream_load(bytes, nullptr, replay);
    if (module != nullptr) player = test_player(module);
    if (player) sequencer = &player->sequencer;
}

ReplayPlaying::~ReplayPlaying() { module_free(player.get(), module); }

void ReplayPlaying::tick() { module->tick_handler(sequencer); }

void ReplayPlaying::tick_and_mix() {
    tick();
    std::vector<float> buffer(2 * static_cast<std::size_t>(sequencer->samples_per_tick));
    mixer_mix(&player->mixer, buffer.data(), sequencer->samples_per_tick);
}

std::vector<std::int32_t> ReplayPlaying::trace(int ticks, const TraceField& field) {
    std::vector<std::int32_t> values;
    for (int i = 0; i < ticks; ++i) {
        tick();
        values.push_back(field(*sequencer));
    }
    return values;
}
