#pragma once

#include <cmath>
#include <cstdint>

// A program value as a whole number, as the interpreter takes G, M and L numbers, indices
// and switch values: toward zero, a value beyond the 32-bit range stops at its end, and
// a NaN gives 0.
inline int32_t TruncateToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
