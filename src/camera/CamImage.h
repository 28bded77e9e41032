#pragma once

// A camera picture as plain 8-bit R, G, B triples, top row first, without padding, and
// the operations the picture pipeline applies to it. Every operation replaces the image
// in place; an image of zero width or height is not good and stays as it is.

#include <cstdint>
#include <vector>

struct CamRgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const CamRgb&) const = default;
};

class CamImage {
public:
    CamImage() = default;
    CamImage(int width, int height);  // black
    bool IsOk() const { return width_ > 0 && height_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint8_t* Data() { return pixels_.data(); }
    const std::uint8_t* Data() const { return pixels_.data(); }
    std::vector<std::uint8_t>& Pixels() { return pixels_; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Takes the size and the pixels (width * height * 3 bytes, else the image is emptied).
    void Assign(int width, int height, const std::uint8_t* rgb);
    CamRgb At(int x, int y) const;
    // Outside the image nothing happens.
    void Set(int x, int y, CamRgb c);

    void FlipTopBottom();
    void MirrorLeftRight();
    void Grey();
    void TurnClockwise();
    void TurnCounterClockwise();
    void TurnHalf();
    // Counter-clockwise by `degrees` about the centre, bilinear; the result is the
    // bounding rectangle of the turned picture, the uncovered corners black.
    void Rotate(double degrees);
    // Scales to `width` x `height` by averaging the covered source area (for shrinking).
    void ShrinkTo(int width, int height);
    // Averages every `factor` x `factor` block into one pixel (a remainder of fewer than
    // `factor` columns or rows at the right and bottom is dropped): the cheap first step of
    // a large shrink.
    void ReduceBy(int factor);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};
