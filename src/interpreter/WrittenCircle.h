#pragma once

// Whole circles as a program reads them. A post writes a full circle with its end as its
// start: an arc is a whole circle only where its end, as read, is its start. In absolute
// coordinates the two positions agree within a float's noise (an inch value converted, a
// sum of increments, an offset applied and taken off again), or lie less than half a unit
// of the finest decimal the program writes apart: two numbers written with those digits
// that differ lie a whole unit apart at least. In incremental coordinates the increments
// of the plane are zero. Any other end ends the arc of the sweep its start, end, centre and
// direction give, however short its chord or its sweep (an arc-fitted fillet one unit
// long, an engraving, a drawing's small bulge), and whatever the circle centre tolerance,
// which only lets the radii at the two ends differ. The interpreter reads its arcs by this
// rule, and the drawing import's writers ask it of the lines they write.

#include <string_view>

// The digits after the point of the number that `text` begins with (a sign, digits, a
// point and digits, as a word's number is written): 0 without a point or without digits
// after it ("10", "10."); -1 when the text begins with no number (a formula, a variable).
int WrittenDecimals(std::string_view text);

// The most digits after the point among the coordinate words of a program line (X, Y, Z
// and the centre words I, J, K; comments and quoted texts left out, a letter inside a
// longer word is none). -1 when none of them is written as a number.
int MostWrittenDecimals(std::string_view line);

// Half a unit of the last of `decimals` digits after the point (`unitLength` per unit of
// the written number: 25.4 in an inch program): positions closer than this are one written
// point. 0 where no digits were written (decimals below 0): only a float's noise is.
double HalfUnitOf(int decimals, double unitLength);

// True when the end, as read, is the start (plane coordinates): in each of the plane's two
// axes they agree within a float's noise, or lie less than `halfUnit` (HalfUnitOf the
// finest decimal the program writes) apart.
bool IsReadAsStart(double sx, double sy, double ex, double ey, double halfUnit);

// The sweep (degrees, in (0, 360]) with which the interpreter cuts an arc written with
// these points (plane coordinates as they are read, the centre as the words give it): 360
// for a whole circle (IsReadAsStart), else the sweep that start, centre, end and direction
// give (GetArcTangents).
double WrittenArcSweep(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise,
                       double halfUnit);

// For a writer: whether the ends of an arc it draws turning through less than half a
// circle may be read from the words it writes (plane coordinates as they are read) as one
// point or in the other order, so that the reader takes a whole circle, or nearly one
// (WrittenArcSweep then tells). `halfUnit` is HalfUnitOf the finest decimal the writer
// writes (an upper bound will do); `rounding` how far writing moved the start or the end
// in either axis at most. The chord of a short arc runs along it: only where the rounding
// moves its ends by more than lies between them can they change their order.
bool EndsMayReadAsLoop(double sx, double sy, double ex, double ey, double halfUnit, double rounding);
