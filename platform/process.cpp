#include <cstdlib>

#include "platform/platform.h"
#include "platform/terminal.h"

void ExitProcess(UINT exit_code) {
    terminal_restore();
    std::exit(static_cast<int>(exit_code));
}
