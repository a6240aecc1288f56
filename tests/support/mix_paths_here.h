// The mixing paths this machine runs, for tests that run once per path.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/mixer_paths.h"

// Plain first, widest last.
std::vector<MixPath> mix_paths_here();

// A parameterised test's name: the path's own.
std::string mix_path_test_name(const ::testing::TestParamInfo<MixPath>& info);
