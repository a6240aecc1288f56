#include "module/module.h"

Sample dummy_sample = {};
Instrument dummy_instrument = {};
