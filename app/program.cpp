#include "app/program.h"

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/no_sound.h"
#include "app/song_credit.h"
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

// A song from a file stops at once at its natural end, where xmrender's
// render ends: when the device has played that many frames.
std::int64_t file_song_end_frames = -1;

bool file_song_over(Player* player) {
    return static_cast<std::int64_t>(player_get_device_bytes(player) / 4) >= file_song_end_frames;
}
}  // namespace

void program_entry(const char* song_path, Replay replay) {
    Module* module = nullptr;
    if (song_path) {
        // Loaded before anything is shown or the keyboard is taken: a bad
        // file leaves the terminal as it was.
        const SongLoad load = song_load_file(song_path, replay, replay_tick_handler(replay));
        if (!load.module) {
            text_write(stderr, "quillamoro: " + load.message + "\n");
            std::fflush(stderr);
            ExitProcess(exit_bad_song);
        }
        if (!load.warning.empty()) text_write(stderr, "quillamoro: warning: " + load.warning + "\n");
        module = load.module;
    }

    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND console_window = GetConsoleWindow();
    console_events_watch();
    SetConsoleTitleA(console_title);
    DWORD written = 0;
    // Code page 437's bytes: on a Windows console, whatever its code page,
    // shown as the box drawing they stand for.
    console_write_cp437(output, console_banner.data(), static_cast<DWORD>(console_banner.size()), &written);
    if (song_path) {
        const std::string credit = song_credit_line(*module);
        WriteConsoleA(output, credit.data(), static_cast<DWORD>(credit.size()), &written, nullptr);
    }

    if (!song_path)
        module = song_load_memory(embedded_module, embedded_module_size, "the embedded song", replay,
                                  replay_tick_handler(replay))
                     .module;
    // When loading or starting fails, nothing plays and the heard position
    // stays 0: only Escape ends the program then, and without a console to
    // press it in the program says so and exits.
    const std::int64_t total_frames = output_song_frames(module, mix_rate, total_time_limit_frames);
    // Without memory for even the player nothing can play, as without a device.
    Player* player = player_create(mix_rate);
    const bool sound = player_play(player, module) != 0;
    if (!sound) {
        const NoSound action = no_sound_action(song_path != nullptr, console_window != nullptr);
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
    // The program's own song keeps its rule: its last order position heard,
    // then 400 passes. So does a file song without a natural end in 30 minutes.
    const bool file_song_ends_naturally = song_path && total_frames >= 0;
    file_song_end_frames = total_frames;
    const std::int32_t end_order = file_song_ends_naturally
                                       ? no_end_order
                                       : main_loop_end_order(module ? module->song_length : 0, module != nullptr);
    main_loop(player, console_window, end_order,
              {GetAsyncKeyState, GetForegroundWindow, player_get_order, Sleep, status_line_each_pass,
               console_escape_typed, console_end_requested, file_song_ends_naturally ? file_song_over : nullptr});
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
    case CommandAction::play:
        break;
    }
    program_entry(command.song_path, command.replay);
}
