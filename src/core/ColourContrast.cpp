/*
 * Measures the contrast between two colours and, where it is too low, searches in small steps for
 * a blend that reaches the wanted ratio. Components are linearised before they are weighted into a
 * luminance, but the blending works on the stored component values.
 */
#include "core/ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int BlendSteps = 64;

double Linear(std::uint8_t component)
{
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t Blend(std::uint8_t from, std::uint8_t to, double t)
{
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

} // namespace

double RelativeLuminance(const RgbColour& colour)
{
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(const RgbColour& a, const RgbColour& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RgbColour ReadableOn(const RgbColour& colour, const RgbColour& background, double minRatio)
{
    if (ContrastRatio(colour, background) >= minRatio) return colour;
    const RgbColour white{255, 255, 255, colour.alpha};
    const RgbColour black{0, 0, 0, colour.alpha};
    const RgbColour target = ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
    // The first step that passes wins, keeping the change small. Black on black at 4.5 stops at
    // step 30 with grey 120. Step 64 would be the target itself, which is returned after the loop.
    for (int step = 1; step < BlendSteps; ++step) {
        const double t = static_cast<double>(step) / BlendSteps;
        const RgbColour blended{Blend(colour.red, target.red, t), Blend(colour.green, target.green, t),
                                Blend(colour.blue, target.blue, t), colour.alpha};
        if (ContrastRatio(blended, background) >= minRatio) return blended;
    }
    return target;
}
