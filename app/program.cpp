// Placeholder until the front end lands.
#include "app/program.h"
#include "platform/platform.h"
void program_entry() { ExitProcess(0); }
