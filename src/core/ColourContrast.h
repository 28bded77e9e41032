#pragma once

// How well a text colour stands out against its background, as the contrast ratio of
// the two colours' relative luminances (1 for equal colours, 21 for black on white), and
// the nearest readable colour: the same hue made lighter (on a dark background) or darker
// (on a light one) until the ratio is reached. The program views show the colours of the
// GUI settings through it, so a setting that would vanish on its background (black
// numbers on the black editor) still reads. Pure functions; any thread.

#include "core/RgbColour.h"

// The ratio a text colour needs against its background to read well.
inline constexpr double ReadableContrast = 4.5;

// The relative luminance 0..1 of a colour (sRGB components linearised).
double RelativeLuminance(const RgbColour& colour);
// (lighter + 0.05) / (darker + 0.05).
double ContrastRatio(const RgbColour& a, const RgbColour& b);
// `colour` itself when it reaches `minRatio` against `background`; otherwise the colour
// blended towards white or black, whichever lets it stand out more, by the smallest step
// (of 1/64) that reaches the ratio, or white or black when none does.
RgbColour ReadableOn(const RgbColour& colour, const RgbColour& background, double minRatio = ReadableContrast);
