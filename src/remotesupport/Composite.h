#pragma once

#include <cstdint>
#include <vector>

#include "remotesupport/RelayProtocol.h"

// The picture of one capture: the program's visible windows drawn into one RGB image of
// their union's size, later windows over earlier ones, grey where none covers. Composing
// and encoding are apart from grabbing, so that only the grab runs on the GUI thread.

struct RawImage
{
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;  // Width x Height x 3, top row first
};

constexpr uint8_t CompositeGrey = 128;

// Empty (Width 0) when no item has an area.
RawImage ComposeImages(const std::vector<RawImage>& items);
// One LZ4 window image of the composite; false when it is empty or cannot be compressed.
bool EncodeComposite(const RawImage& composite, WindowImage& image);
