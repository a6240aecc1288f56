#include "tests/support/test_player.h"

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
