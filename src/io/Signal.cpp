/*
 * Converts raw analogue register values to physical ones by linear interpolation.
 */
#include "io/Signal.h"

double Signal::ScaleRegisterValue(std::int32_t raw) const
{
    if (minReg == maxReg) return minVal;
    // Subtracting as doubles avoids int overflow for wide ranges.
    const double span = static_cast<double>(maxReg) - static_cast<double>(minReg);
    return (static_cast<double>(raw) - static_cast<double>(minReg)) / span * (maxVal - minVal) + minVal;
}
