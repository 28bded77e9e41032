/*
 * Turns three field texts into one corrected resolution text.
 */
#include "hwsetup/StepCalculation.h"

#include "core/NumberFormat.h"

std::string RecalculateResolution(std::string_view current, std::string_view commanded, std::string_view measured)
{
    const double resolution = StringToDouble(current);
    const double c = StringToDouble(commanded);
    const double m = StringToDouble(measured);
    // Commanded 100, measured 80 and current 400 give 500; the tests also prevent a division by
    // zero.
    const double result = c > 0.0 && m > 0.0 ? c / m * resolution : resolution;
    return DoubleToString(result, 9, true);
}
