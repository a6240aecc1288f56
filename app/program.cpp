#include "app/program.h"

#include "app/main_loop.h"
#include "app/texts.h"
#include "data/embedded_module.h"
#include "module/module.h"
#include "output/player.h"
#include "platform/platform.h"
#include "stream/stream.h"

void program_entry() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND console_window = GetConsoleWindow();
    SetConsoleTitleA(console_title);
    DWORD written = 0;
    WriteConsoleA(output, console_banner.data(), static_cast<DWORD>(console_banner.size()), &written, nullptr);

    memfile_use(embedded_module, embedded_module_size);
    stream_set_callbacks(memfile_open, memfile_close, memfile_read, memfile_seek, memfile_tell);
    Module* module = module_load(0, nullptr);
    // When loading or starting fails, nothing plays and the heard position
    // stays 0: only Escape ends the program then.
    player_play(module);

    main_loop(module, console_window, {GetAsyncKeyState, GetForegroundWindow, player_get_order, Sleep});

    player_stop(module);
    module_free(module);
    ExitProcess(0);
}
