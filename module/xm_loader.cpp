// Placeholder until the loader lands.
#include "module/module.h"
Module* module_load(std::int32_t, SampleLoader) { return nullptr; }
std::uint8_t xm_parse(Module*, StreamHandle*) { return 0; }
std::uint8_t module_free(Module* module) { return module ? 1 : 0; }
