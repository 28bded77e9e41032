#pragma once

// How the coordinate displays of the main window show their numbers: the text of an axis
// position in the display unit, the unit beside it, the font sizes a block takes for the
// number of rows it shows, and the spindle-load row. The coordinate displays and the work
// offsets dialog call these on the GUI thread; they only read the configuration (the axis
// assignment and "DisplayInch"), so any thread may call them.

#include <string>

// The unit text of a logical axis: "^0" for a rotary axis, else "inch" when the inch
// display is on, else "mm"; each through the language catalog. A rotary axis's "^0" that
// the catalog leaves as it is shows as the degree sign.
std::string AxisUnitText(int axis);

// The logical axis carries a rotary axis id.
bool IsRotaryAxis(int axis);

// A work position (millimetres or degrees) as the display shows it: a linear axis in inch
// (value / 25.4, 5 decimals) while the inch display is on, otherwise the value with 3
// decimals; trailing zeros are kept.
std::string FormatAxisValue(int axis, double value);

// The value and unit font sizes of a coordinate block that shows `visibleAxes` rows on a
// panel `panelHeight` pixels high.
struct CoordFontSizes {
    int value = 13;
    int unit = 13;
};
CoordFontSizes ChooseCoordFontSizes(int panelHeight, int visibleAxes);

// The spindle-load row for a load in percent: the bar red above 100 %, else green; its
// position (the percent truncated, within 0..gaugeRange); the text ("%d%%" with the
// percent rounded).
struct LoadRowState {
    bool overload = false;
    int gaugePosition = 0;
    std::string text;
};
LoadRowState ShowLoad(double percent, int gaugeRange);

// The pictures of the jog-arrow list that the four straight XY jog buttons show (X+, Y+,
// X-, Y-) for the corner of the origin (OrientXY 0..3), and the axis symbol's picture.
struct XyJogPictures {
    int xPlus = 0;
    int yPlus = 0;
    int xMinus = 0;
    int yMinus = 0;
    int axisSymbol = 0;
};
XyJogPictures ChooseXyJogPictures(int orientXY);
