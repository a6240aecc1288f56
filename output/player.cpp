// Placeholder; being written.
#include "output/player.h"
