#pragma once

// Whole circles as a program writes them. A post writes a full circle with its end as its
// start; rounding the end to the digits it writes may put it a unit of the last of them
// beside the start. Only such an end makes a whole circle: an end further off ends the arc
// of the sweep its points give, however short its chord (an arc-fitted contour, an
// engraving, a drawing's small bulge). The interpreter reads its arcs by this rule, and the
// drawing import's writers ask it of the lines they write.

#include <string_view>

// The digits after the point of the number that `text` begins with (a sign, digits, a
// point and digits, as a word's number is written): 0 without a point or without digits
// after it ("10", "10."); -1 when the text begins with no number (a formula, a variable).
int WrittenDecimals(std::string_view text);

// The most digits after the point among the coordinate words of a program line (X, Y, Z
// and the centre words I, J, K; comments and quoted texts left out, a letter inside a
// longer word is none): the line's finest rounding. A post that drops a value's trailing
// zeros (X10.1 for 10.100) still writes its digits in most words of an arc's line. -1 when
// none of them is written as a number.
int MostWrittenDecimals(std::string_view line);

// How far an arc's end may lie beside its start, in each axis of its plane, and make a
// whole circle: one unit of the last of `decimals` digits (`unitLength` per unit of the
// written number: 25.4 in an inch program), and no more than `allowance` (the circle
// centre tolerance and half a step: an end further off is no rounding the machine takes
// for one). 0 where no digits were written (decimals below 0): only an end on its start.
double WholeCircleRounding(int decimals, double unitLength, double allowance);

// True when the end lies on the start, or beside it by no more than `rounding` in each of
// the plane's two axes (plane coordinates).
bool IsWrittenFullCircle(double sx, double sy, double ex, double ey, double rounding);

// The sweep (degrees, in (0, 360]) with which the interpreter cuts an arc written with
// these points (plane coordinates as they are read, the centre as the words give it): 360
// for a whole circle (IsWrittenFullCircle), else the sweep that start, centre, end and
// direction give (GetArcTangents).
double WrittenArcSweep(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise,
                       double rounding);
