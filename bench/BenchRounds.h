#pragma once

// For the window benchmarks run as GoogleTest programs: the number of turns asked on the
// command line (`--rounds N`) and the median of the times taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

inline int BenchRounds(int byDefault)
{
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "--rounds") return std::max(1, std::atoi(argv[i + 1].c_str()));
    return byDefault;
}

inline double BenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
