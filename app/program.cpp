#include "app/program.h"

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/info_command.h"
#include "app/list_player.h"
#include "app/main_loop.h"
#include "app/no_sound.h"
#include "app/status_line.h"
#include "app/texts.h"
#include "app/version.h"
#include "data/embedded_module.h"
#include "module/module.h"
#include "module/song_file.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "platform/console_events.h"
#include "platform/platform.h"
#include "platform/text_output.h"

namespace {
// The dry run that finds the song's length gives up here (a song that never
// goes back): the status line then shows no total.
constexpr std::int64_t total_time_limit_frames = std::int64_t{30} * 60 * mix_rate;

StatusLine status_line;

void status_line_each_pass(Player* player) { status_line_pass(status_line, player); }
}  // namespace

void program_entry(Replay replay, std::int32_t stereo_percent) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND console_window = GetConsoleWindow();
    console_events_watch();
    SetConsoleTitleA(console_title);
    DWORD written = 0;
    // Code page 437's bytes: on a Windows console, whatever its code page,
    // shown as the box drawing they stand for.
    console_write_cp437(output, console_banner.data(), static_cast<DWORD>(console_banner.size()), &written);

    Module* module = song_load_memory(embedded_module, embedded_module_size, "the embedded song", replay,
                                      replay_tick_handler(replay))
                         .module;
    // When loading or starting fails, nothing plays and the heard position
    // stays 0: only Escape ends the program then, and without a console to
    // press it in the program says so and exits.
    const std::int64_t total_frames = output_song_frames(module, mix_rate, total_time_limit_frames);
    // Without memory for even the player nothing can play, as without a device.
    Player* player = player_create(mix_rate);
    player_set_stereo(player, stereo_percent);
    const bool sound = player_play(player, module) != 0;
    if (!sound) {
        const NoSound action = no_sound_action(false, console_window != nullptr);
        if (action != NoSound::wait) {
            std::fprintf(stderr, "quillamoro: %s\n",
                         no_sound_line(player ? player->wave_out_open_result : MMSYSERR_NOMEM).c_str());
            std::fflush(stderr);
        }
        if (action == NoSound::tell_and_exit) {
            module_free(player, module);
            player_free(player);
            ExitProcess(exit_nothing_can_end);
        }
    }

    status_line_start(status_line, output, module, total_frames, sound);
    // The song's last order position heard, then 400 passes.
    main_loop(player, console_window, main_loop_end_order(module ? module->song_length : 0, module != nullptr),
              {GetAsyncKeyState, GetForegroundWindow, player_get_order, Sleep, status_line_each_pass,
               console_escape_typed, console_end_requested});
    status_line_close(status_line);

    module_free(player, module);
    player_free(player);
    ExitProcess(console_end_requested() ? console_control_exit_status : 0);
}

int program_main(int argc, const char* const* argv) {
    const Command command = command_line_parse(argc, argv);
    switch (command.action) {
    case CommandAction::help:
        std::fputs(command_line_usage().c_str(), stdout);
        return 0;
    case CommandAction::version:
        std::printf("quillamoro %s\n", quill_version);
        return 0;
    case CommandAction::usage_error:
        text_write(stderr, "quillamoro: " + command.error + "\nTry 'quillamoro --help'.\n");
        return exit_usage_error;
    case CommandAction::info:
        return info_command_run(command);
    case CommandAction::play:
        break;
    }
    if (!command.plays_embedded_song()) return list_play(command);
    program_entry(command.replay, command.stereo_percent);
}
