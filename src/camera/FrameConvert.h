#pragma once

// One frame as a V4L2 device delivered it, turned into 8-bit R, G, B triples top row
// first without padding. Everything about the frame comes from the device and is checked:
// the pixel format (RGB24, BGR24, YUYV or GREY), the size (1 .. 16384 each way), the line
// length (0 means packed) and the number of bytes the buffer holds.

#include <cstddef>
#include <cstdint>
#include <vector>

struct DeviceFrame {
    std::uint32_t pixelFormat = 0;
    int width = 0, height = 0;
    int bytesPerLine = 0;
    const std::uint8_t* data = nullptr;
    size_t bytesUsed = 0;
};

// False, with `rgb` untouched, for a frame that does not hold a whole picture.
bool ConvertFrame(const DeviceFrame& frame, std::vector<std::uint8_t>& rgb);
