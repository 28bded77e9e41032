/*
 * Works out what the coordinate displays show: axis texts, font sizes, the spindle-load row and
 * the jog pictures. Nothing is kept between calls; axis kind and display unit are looked up each
 * time. Rotary axes skip the inch case in both value and unit, so the two texts agree.
 */
#include "runctl/CoordFormat.h"

#include "core/AxisAssignment.h"
#include "core/Coordinates.h"
#include "core/FieldUnit.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr int InchDecimals = 5;
constexpr int MetricDecimals = 3;
// Panels higher than this take fonts by the number of rows.
constexpr int TallPanelPixels = 899;
constexpr int FewRows = 4;
constexpr int FewRowsFont = 18;
constexpr int RowsFontBudget = 80;
constexpr int SmallPanelFont = 13;

// "%d%%" after translation, filled without printf.
std::string FillPercent(const std::string& format, int value)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A % before any other character, or at the end, is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == 'd') {
                out += IntToString(value);
                ++i;
                continue;
            }
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace

bool IsRotaryAxis(int axis) { return IsRotaryAxisId(TheAxisAssignment.GetAxisId(axis)); }

std::string AxisUnitText(int axis)
{
    if (IsRotaryAxis(axis)) return TranslateUnit("^0");
    return Translate(GetDisplayLengthUnit() == LengthUnit::Inch ? "inch" : "mm");
}

std::string FormatAxisValue(int axis, double value)
{
    // With the inch display on, 25.4 gives "1.00000" on a linear axis and "25.400" on a rotary
    // one.
    if (GetDisplayLengthUnit() == LengthUnit::Inch && !IsRotaryAxis(axis))
        return DoubleToString(value / MillimetresPerInch, InchDecimals, false);
    return DoubleToString(value, MetricDecimals, false);
}

CoordFontSizes ChooseCoordFontSizes(int panelHeight, int visibleAxes)
{
    CoordFontSizes sizes;
    if (panelHeight > TallPanelPixels) {
        // Five rows give 80 / 5 = 16 and a unit of 8; zero rows take the fixed size, so nothing is
        // divided by 0.
        sizes.value = visibleAxes <= FewRows ? FewRowsFont : RowsFontBudget / visibleAxes;
        sizes.unit = sizes.value / 2;
    } else {
        sizes.value = SmallPanelFont;
        sizes.unit = SmallPanelFont;
    }
    return sizes;
}

LoadRowState ShowLoad(double percent, int gaugeRange)
{
    LoadRowState state;
    // Tested before rounding: 100.4 is an overload though its text reads 100%. NaN compares false.
    state.overload = percent > 100.0;
    // Truncated towards zero, then into the gauge's range (no number gives 0).
    const double truncated = std::isnan(percent) ? 0.0 : std::trunc(percent);
    // Clamped as a double, because converting an infinite or huge percent to int is undefined.
    state.gaugePosition = static_cast<int>(std::clamp(truncated, 0.0, static_cast<double>(gaugeRange)));
    state.text = FillPercent(Translate("%d%%"), std::isnan(percent) ? 0 : RoundToInt(percent));
    return state;
}

XyJogPictures ChooseXyJogPictures(int orientXY)
{
    // Bit 2 of each nibble of 0x330, shifted by the corner, picks the arrow with or
    // without its sign turned.
    constexpr unsigned Pattern = 0x330;
    constexpr unsigned Turned = 4;
    constexpr int AxisSymbolBase = 11;
    const int corner = std::clamp(orientXY, 0, 3);
    // Corner 0 gives m = 0x33, whose bits 2 to 5 are 0, 0, 1, 1: pictures 18, 15, 21 and 20. For
    // each corner X+ and X- get opposite bits, as do Y+ and Y-.
    const unsigned m = Pattern >> (4 - corner);
    XyJogPictures p;
    p.xPlus = static_cast<int>(m & Turned) + 18;
    p.yPlus = static_cast<int>((m >> 1) & Turned) + 15;
    p.xMinus = static_cast<int>((m >> 2) & Turned) + 17;
    p.yMinus = static_cast<int>((m >> 3) & Turned) + 16;
    p.axisSymbol = corner + AxisSymbolBase;
    return p;
}
