/*
 * Gets the mixer's available paths, at most 8, as a vector, and names each parameterised test
 * after its path.
 */
#include "tests/support/mix_paths_here.h"

std::vector<MixPath> mix_paths_here()
{
    MixPath paths[8];
    const int count = mix_paths_available(paths, 8);
    return {paths, paths + count};
}

std::string mix_path_test_name(const ::testing::TestParamInfo<MixPath>& info)
{
    return mix_path_name(info.param);
}
