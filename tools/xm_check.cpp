#include "tools/xm_check.h"

int xm_check_command(const char*, std::FILE*, std::FILE*) { return 2; }
