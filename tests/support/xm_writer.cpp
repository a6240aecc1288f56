#include "tests/support/xm_writer.h"
