#pragma once

#include <cstdint>

// A colour as the settings keep it: red, green and blue 0..255; alpha is not stored and
// reads back as 255.
struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const RgbColour&) const = default;
};
