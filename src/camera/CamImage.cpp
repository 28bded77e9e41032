#include "camera/CamImage.h"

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
    // 0.299 R + 0.587 G + 0.114 B in 16-bit fixed point (the weights sum to 65536).
    for (size_t i = 0; i + 2 < pixels_.size(); i += 3) {
        const std::uint32_t l = 19595u * pixels_[i] + 38470u * pixels_[i + 1] + 7471u * pixels_[i + 2];
        pixels_[i] = pixels_[i + 1] = pixels_[i + 2] = std::uint8_t((l + 32768u) >> 16);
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
        int64_t sx = std::llround((dx0 * c - dy * s + width_ / 2.0 - 0.5) * One);
        int64_t sy = std::llround((dx0 * s + dy * c + height_ / 2.0 - 0.5) * One);
        std::uint8_t* d = &out[size_t(y) * size_t(nw) * 3];
        for (int x = 0; x < nw; ++x, sx += stepX, sy += stepY, d += 3) {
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
                d[k] = std::uint8_t((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
            }
        }
    }
    width_ = nw;
    height_ = nh;
    pixels_.swap(out);
}

namespace {

// Per target position: the first source position it covers, how many it covers and where
// their weights (fixed point, summing to 1 << 16) start in one flat list.
struct Spans {
    std::vector<int> first, count, start;
    std::vector<std::uint32_t> weights;
};

Spans BoxSpans(int from, int to)
{
    Spans s;
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * scale, b = std::min(double(from), (i + 1) * scale);
        const int first = int(a), last = std::min(from - 1, int(std::ceil(b)) - 1);
        s.first.push_back(first);
        s.count.push_back(last - first + 1);
        s.start.push_back(int(s.weights.size()));
        std::uint32_t sum = 0;
        for (int j = first; j <= last; ++j) {
            const double cover = std::min(b, j + 1.0) - std::max(a, double(j));
            const auto w = std::uint32_t(std::lround(cover / (b - a) * 65536.0));
            s.weights.push_back(w);
            sum += w;
        }
        s.weights.back() += 65536u - sum;
    }
    return s;
}

} // namespace

void CamImage::ShrinkTo(int width, int height)
{
    if (!IsOk() || width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    // Rows first (each source row to the target width, 8 fraction bits kept), then columns.
    const Spans xs = BoxSpans(width_, width), ys = BoxSpans(height_, height);
    const size_t stride = size_t(width) * 3;
    std::vector<std::uint16_t> rows(stride * size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = &pixels_[size_t(y) * size_t(width_) * 3];
        std::uint16_t* dst = &rows[size_t(y) * stride];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + size_t(xs.first[size_t(x)]) * 3;
            const std::uint32_t* w = &xs.weights[size_t(xs.start[size_t(x)])];
            std::uint32_t r = 0, g = 0, b = 0;
            for (int k = xs.count[size_t(x)]; k > 0; --k, p += 3, ++w) {
                r += p[0] * *w;
                g += p[1] * *w;
                b += p[2] * *w;
            }
            dst[0] = std::uint16_t(r >> 8);
            dst[1] = std::uint16_t(g >> 8);
            dst[2] = std::uint16_t(b >> 8);
            dst += 3;
        }
    }
    // A value of at most 65280 times weights summing to 65536 stays within 32 bits.
    std::vector<std::uint8_t> out(stride * size_t(height));
    std::vector<std::uint32_t> acc(stride);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        const std::uint32_t* w = &ys.weights[size_t(ys.start[size_t(y)])];
        for (int k = 0; k < ys.count[size_t(y)]; ++k) {
            const std::uint16_t* src = &rows[size_t(ys.first[size_t(y)] + k) * stride];
            const std::uint32_t weight = w[k];
            for (size_t i = 0; i < stride; ++i) acc[i] += src[i] * weight;
        }
        std::uint8_t* dst = &out[size_t(y) * stride];
        for (size_t i = 0; i < stride; ++i) dst[i] = std::uint8_t(std::min(255u, (acc[i] + (1u << 23)) >> 24));
    }
    width_ = width;
    height_ = height;
    pixels_.swap(out);
}

void CamImage::ReduceBy(int factor)
{
    if (!IsOk() || factor < 2) return;
    const int w = width_ / factor, h = height_ / factor;
    if (w < 1 || h < 1) return;
    const size_t stride = size_t(width_) * 3, outStride = size_t(w) * 3;
    const std::uint32_t area = std::uint32_t(factor * factor);
    // Column sums of up to 257 rows fit 16 bits; the division by the area is a
    // multiplication by its inverse (rounded up, exact for these sums).
    if (factor > 257) return;
    const std::uint64_t inverse = ((std::uint64_t(1) << 32) + area - 1) / area;
    std::vector<std::uint8_t> out(outStride * size_t(h));
    std::vector<std::uint16_t> column(stride);
    for (int y = 0; y < h; ++y) {
        // The block's rows added up, then each block's columns.
        std::fill(column.begin(), column.end(), std::uint16_t(0));
        const size_t used = size_t(w) * size_t(factor) * 3;
        for (int k = 0; k < factor; ++k) {
            const std::uint8_t* __restrict src = &pixels_[size_t(y * factor + k) * stride];
            std::uint16_t* __restrict c = column.data();
            for (size_t i = 0; i < used; ++i) c[i] = std::uint16_t(c[i] + src[i]);
        }
        std::uint8_t* dst = &out[size_t(y) * outStride];
        const std::uint16_t* c = column.data();
        for (int x = 0; x < w; ++x, dst += 3) {
            std::uint64_t r = 0, g = 0, b = 0;
            for (int k = 0; k < factor; ++k, c += 3) {
                r += c[0];
                g += c[1];
                b += c[2];
            }
            dst[0] = std::uint8_t(((r + area / 2) * inverse) >> 32);
            dst[1] = std::uint8_t(((g + area / 2) * inverse) >> 32);
            dst[2] = std::uint8_t(((b + area / 2) * inverse) >> 32);
        }
    }
    width_ = w;
    height_ = h;
    pixels_.swap(out);
}
