#pragma once

// The machine's load as the benchmarks print it beside their figures: the load averages
// over 1, 5 and 15 minutes and the number of processors.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

inline std::string LoadAverageText()
{
    double load[3] = {0.0, 0.0, 0.0};
    char text[96];
    if (getloadavg(load, 3) != 3) return "load average unknown";
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f on %u processors", load[0], load[1], load[2],
                  std::thread::hardware_concurrency());
    return text;
}
