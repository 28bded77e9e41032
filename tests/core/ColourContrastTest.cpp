/*
 * Checks the contrast ratio of two colours and the correction built on it. ReadableOn takes a
 * colour and its background and returns one that reaches ReadableContrast; the tests measure its
 * result with ContrastRatio, whose own values are pinned first.
 */
#include "core/ColourContrast.h"

#include "core/GuiParameters.h"

#include <gtest/gtest.h>

#include <string>

TEST(ColourContrast, RatiosOfKnownPairs)
{
    struct Case {
        const char* name;
        RgbColour a, b;
        double ratio;
    };
    // The ratios fit (lighter + 0.05) / (darker + 0.05) of the luminances: white on black gives
    // 1.05 / 0.05 = 21.
    const Case cases[] = {
        {"black on white", {0, 0, 0}, {255, 255, 255}, 21.0},
        {"a colour on itself", {60, 60, 255}, {60, 60, 255}, 1.0},
        {"mid grey on black", {119, 119, 119}, {0, 0, 0}, 4.69},
        {"pure blue on black", {0, 0, 255}, {0, 0, 0}, 2.44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01);
        EXPECT_NEAR(ContrastRatio(c.b, c.a), c.ratio, 0.01) << "either way round";
    }
}

TEST(ColourContrast, AColourThatVanishesIsMadeReadableKeepingItsHue)
{
    struct Case {
        const char* name;
        RgbColour colour, background;
        bool changed;
    };
    const Case cases[] = {
        {"black numbers on the black editor", {0, 0, 0}, {0, 0, 0}, true},
        {"deep blue on black grows lighter", {1, 1, 223}, {0, 0, 0}, true},
        {"yellow on white grows darker", {215, 180, 0}, {255, 255, 255}, true},
        {"red on black reads already", {255, 64, 64}, {0, 0, 0}, false},
        {"dark blue on white reads already", {0, 3, 132}, {255, 255, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbColour shown = ReadableOn(c.colour, c.background);
        EXPECT_GE(ContrastRatio(shown, c.background), ReadableContrast);
        // A colour that reads already must come back exactly as it was, not merely close to it.
        EXPECT_EQ(!(shown == c.colour), c.changed);
        // Applies to the two blue cases; black, yellow and red have no dominant blue and skip it.
        if (c.colour.blue > c.colour.red && c.colour.blue > c.colour.green) {
            EXPECT_GT(shown.blue, shown.red) << "still blue";
        }
    }
}

TEST(ColourContrast, EveryDefaultStyleReadsOnTheDefaultBackgroundAndOnWhite)
{
    const GuiParameters defaults;
    // White is tried as well because the colours are then mostly pushed the other way, darker
    // instead of lighter.
    for (const RgbColour background : {defaults.BackColorNorm, RgbColour{255, 255, 255}})
        for (int element = 0; element < NumSyntaxElements; ++element) {
            SCOPED_TRACE(std::to_string(element) + " on " + std::to_string(background.red));
            const RgbColour shown = ReadableOn(defaults.Color[static_cast<size_t>(element)], background);
            EXPECT_GE(ContrastRatio(shown, background), ReadableContrast);
        }
}
