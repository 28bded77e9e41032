/*
 * Holds an RGB picture as one block of bytes, three per pixel and row after row without padding,
 * and changes it in place. Width, height and block must agree, because pixel addresses are
 * computed from the width. Operations that alter the size therefore fill a second block first,
 * then set the sizes and swap it in. The quarter turns share one pixel mover, Rotate blends
 * between source pixels, and ShrinkTo averages the covered area in two passes.
 */
#include "cameramodel/CamImage.h"

#include <algorithm>
#include <cmath>

CamImage::CamImage(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * size_t(height) * 3, 0);
}

void CamImage::Assign(int width, int height, const std::uint8_t* rgb)
{
    // Bad sizes or a null pointer empty the picture instead of keeping the old one, so a caller
    // can't mistake an earlier frame for the new one.
    if (width <= 0 || height <= 0 || !rgb) {
        *this = CamImage();
        return;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(rgb, rgb + size_t(width) * size_t(height) * 3);
}

CamRgb CamImage::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

void CamImage::Set(int x, int y, CamRgb c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void CamImage::FlipTopBottom()
{
    const size_t row = size_t(width_) * 3;
    // Rows swap in pairs from the outside inwards; with an odd height the middle row stays where
    // it is.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(pixels_.begin() + y * row, pixels_.begin() + (y + 1) * row,
                         pixels_.begin() + (height_ - 1 - y) * row);
}

void CamImage::MirrorLeftRight()
{
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = &pixels_[size_t(y) * size_t(width_) * 3];
        for (int l = 0, r = width_ - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * 3, row + l * 3 + 3, row + r * 3);
    }
}

void CamImage::Grey()
{
    for (size_t i = 0; i + 2 < pixels_.size(); i += 3) {
        // The weights add up to 1, so white stays 255. The added 0.5 makes the cast round to
        // nearest: pure red gives 76.245 + 0.5, stored as 76.
        const double l = 0.299 * pixels_[i] + 0.587 * pixels_[i + 1] + 0.114 * pixels_[i + 2];
        const auto v = std::uint8_t(std::min(255.0, l + 0.5));
        pixels_[i] = pixels_[i + 1] = pixels_[i + 2] = v;
    }
}

namespace {

// Moves every pixel (x, y) of `src` (sw x sh) to where `to` says, in a picture of the same
// pixel count `dw` wide.
template <typename To>
void Remap(const std::vector<std::uint8_t>& src, int sw, int sh, std::vector<std::uint8_t>& dst, int dw, To to)
{
    dst.assign(src.size(), 0);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const auto [nx, ny] = to(x, y);
            const std::uint8_t* s = &src[(size_t(y) * size_t(sw) + size_t(x)) * 3];
            std::uint8_t* d = &dst[(size_t(ny) * size_t(dw) + size_t(nx)) * 3];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
}

} // namespace

void CamImage::TurnClockwise()
{
    if (!IsOk()) return;
    std::vector<std::uint8_t> out;
    const int h = height_;
    // Row y becomes column h - 1 - y. In a picture 3 wide and 2 high the top left pixel (0, 0)
    // lands at (1, 0), the top right of the result, which is 2 wide.
    Remap(pixels_, width_, height_, out, height_, [h](int x, int y) { return std::pair{h - 1 - y, x}; });
    std::swap(width_, height_);
    pixels_.swap(out);
}

void CamImage::TurnCounterClockwise()
{
    if (!IsOk()) return;
    std::vector<std::uint8_t> out;
    const int w = width_;
    Remap(pixels_, width_, height_, out, height_, [w](int x, int y) { return std::pair{y, w - 1 - x}; });
    std::swap(width_, height_);
    pixels_.swap(out);
}

void CamImage::TurnHalf()
{
    // Reversing the pixel order turns the picture half.
    const size_t n = pixels_.size() / 3;
    for (size_t i = 0; i < n / 2; ++i) std::swap_ranges(&pixels_[i * 3], &pixels_[i * 3 + 3], &pixels_[(n - 1 - i) * 3]);
}

void CamImage::Rotate(double degrees)
{
    if (!IsOk()) return;
    constexpr double Pi = 3.1415927410125732;
    const double a = degrees * Pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // The bounding rectangle; a value a hair above a whole number (a quarter turn with the
    // float value of pi) is that number.
    const auto extent = [](double v) { return std::max(1, int(std::ceil(v - 1e-3))); };
    // At 90 degrees a 640 x 480 picture gives a width of about 480.00003, as the cosine is not
    // quite zero. Without the small deduction in extent, rounding up would add an empty column.
    const int nw = extent(std::fabs(width_ * c) + std::fabs(height_ * s));
    const int nh = extent(std::fabs(width_ * s) + std::fabs(height_ * c));
    std::vector<std::uint8_t> out(size_t(nw) * size_t(nh) * 3, 0);
    // Pixel centres turn about the picture's centre. With y downwards a counter-clockwise
    // turn on the screen maps (dx, dy) to (dx c + dy s, -dx s + dy c), so a target pixel
    // comes from (dX c - dY s, dX s + dY c) about the source's centre.
    constexpr int Shift = 16;
    constexpr int64_t One = int64_t(1) << Shift, Half = One / 2;
    const int64_t stepX = std::llround(c * One), stepY = std::llround(s * One);
    const int64_t maxX = int64_t(width_ - 1) << Shift, maxY = int64_t(height_ - 1) << Shift;
    const std::uint8_t* src = pixels_.data();
    const size_t stride = size_t(width_) * 3;
    for (int y = 0; y < nh; ++y) {
        const double dy = y + 0.5 - nh / 2.0, dx0 = 0.5 - nw / 2.0;
        // Each row's start is computed afresh, so the rounding of the fixed-point steps can't add
        // up from row to row. The last 0.5 turns a pixel centre back into an index.
        int64_t sx = std::llround((dx0 * c - dy * s + width_ / 2.0 - 0.5) * One);
        int64_t sy = std::llround((dx0 * s + dy * c + height_ / 2.0 - 0.5) * One);
        std::uint8_t* d = &out[size_t(y) * size_t(nw) * 3];
        for (int x = 0; x < nw; ++x, sx += stepX, sy += stepY, d += 3) {
            // A source point more than half a pixel outside leaves the target black. One within
            // that half pixel is clamped to the edge below, so the border keeps its full width.
            if (sx < -Half || sy < -Half || sx > maxX + Half || sy > maxY + Half) continue;
            const int64_t cxs = std::clamp<int64_t>(sx, 0, maxX), cys = std::clamp<int64_t>(sy, 0, maxY);
            const int ix = int(cxs >> Shift), iy = int(cys >> Shift);
            const int fx = int(cxs & (One - 1)) >> 8, fy = int(cys & (One - 1)) >> 8;  // 0..255
            const int ix1 = std::min(ix + 1, width_ - 1), iy1 = std::min(iy + 1, height_ - 1);
            const std::uint8_t* p00 = src + size_t(iy) * stride + size_t(ix) * 3;
            const std::uint8_t* p01 = src + size_t(iy) * stride + size_t(ix1) * 3;
            const std::uint8_t* p10 = src + size_t(iy1) * stride + size_t(ix) * 3;
            const std::uint8_t* p11 = src + size_t(iy1) * stride + size_t(ix1) * 3;
            for (int k = 0; k < 3; ++k) {
                const int top = p00[k] * (256 - fx) + p01[k] * fx;
                const int bottom = p10[k] * (256 - fx) + p11[k] * fx;
                // The four weights add up to 256 * 256 = 65536, hence the shift by 16; adding 1 <<
                // 15 first rounds to nearest. With four samples of 255 the result is 255 again, so
                // the byte can't overflow.
                d[k] = std::uint8_t((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
            }
        }
    }
    width_ = nw;
    height_ = nh;
    pixels_.swap(out);
}

namespace {

// Per target position: the first source position it covers and the weights (fixed point,
// summing to 1 << 16) of the covered source positions.
struct Span {
    int first = 0;
    std::vector<int> weights;
};

std::vector<Span> BoxSpans(int from, int to)
{
    std::vector<Span> spans(size_t(std::max(to, 0)));
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * scale, b = std::min(double(from), (i + 1) * scale);
        Span& s = spans[size_t(i)];
        s.first = int(a);
        // A source position that b merely touches is left out. From 5 to 2 positions the scale is
        // 2.5: target 0 covers 0 to 2.5, so last is 2, with covers of 1, 1 and 0.5.
        const int last = std::min(from - 1, int(std::ceil(b)) - 1);
        int sum = 0;
        for (int j = s.first; j <= last; ++j) {
            const double cover = std::min(b, j + 1.0) - std::max(a, double(j));
            const int w = int(std::lround(cover / (b - a) * 65536.0));
            s.weights.push_back(w);
            sum += w;
        }
        // Rounded weights can miss the exact total, and the last one takes the difference. For 5
        // to 2 the first target gets 26214, 26214 and 13107, one short of 65536, so the last
        // becomes 13108. A plain area thus keeps its brightness.
        if (!s.weights.empty()) s.weights.back() += 65536 - sum;
    }
    return spans;
}

} // namespace

void CamImage::ShrinkTo(int width, int height)
{
    if (!IsOk() || width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    // Rows first (each source row to the target width), then columns.
    const std::vector<Span> xs = BoxSpans(width_, width), ys = BoxSpans(height_, height);
    // The weights add up to 65536, so a channel sum reaches at most 255 * 65536, which fits 32
    // bits. After the shift by 8 a stored value is at most 65280.
    std::vector<std::uint32_t> rows(size_t(width) * size_t(height_) * 3);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = &pixels_[size_t(y) * size_t(width_) * 3];
        std::uint32_t* dst = &rows[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            const Span& s = xs[size_t(x)];
            std::uint32_t r = 0, g = 0, b = 0;
            const std::uint8_t* p = src + size_t(s.first) * 3;
            for (int w : s.weights) {
                r += p[0] * std::uint32_t(w);
                g += p[1] * std::uint32_t(w);
                b += p[2] * std::uint32_t(w);
                p += 3;
            }
            dst[x * 3] = r >> 8;  // 8 fraction bits kept for the second pass
            dst[x * 3 + 1] = g >> 8;
            dst[x * 3 + 2] = b >> 8;
        }
    }
    std::vector<std::uint8_t> out(size_t(width) * size_t(height) * 3);
    const size_t stride = size_t(width) * 3;
    std::vector<std::uint64_t> acc(stride);
    for (int y = 0; y < height; ++y) {
        const Span& s = ys[size_t(y)];
        std::fill(acc.begin(), acc.end(), 0);
        for (size_t k = 0; k < s.weights.size(); ++k) {
            const std::uint32_t* src = &rows[size_t(s.first + int(k)) * stride];
            const std::uint64_t w = std::uint64_t(s.weights[k]);
            for (size_t i = 0; i < stride; ++i) acc[i] += src[i] * w;
        }
        std::uint8_t* dst = &out[size_t(y) * stride];
        // The shift by 24 removes the 8 fraction bits of the first pass and the 16 bits of the
        // column weights; 1 << 23 is half of that unit and rounds.
        for (size_t i = 0; i < stride; ++i) dst[i] = std::uint8_t(std::min<std::uint64_t>(255, (acc[i] + (1u << 23)) >> 24));
    }
    width_ = width;
    height_ = height;
    pixels_.swap(out);
}
