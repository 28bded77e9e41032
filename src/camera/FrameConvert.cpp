/*
 * Checks a frame's description against its buffer, then rewrites it row by row as packed R, G, B.
 * The helpers supply a format's pixel size and the colour arithmetic, and ConvertFrame picks the
 * row conversion. The picture is built aside and swapped in at the end, which is how a rejected
 * frame leaves the caller's vector alone.
 */
#include "camera/FrameConvert.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int MaxSide = 16384;

int BytesPerPixel(std::uint32_t format)
{
    switch (format) {
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: return 3;
    case V4L2_PIX_FMT_YUYV: return 2;
    case V4L2_PIX_FMT_GREY: return 1;
    default: return 0;
    }
}

std::uint8_t Clamp(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// ITU-R BT.601, studio range.
void YuvToRgb(int y, int u, int v, std::uint8_t* out)
{
    // Fixed point with 8 fraction bits, where adding 128 rounds before the shift. White, y = 235
    // with u = v = 128, gives c = 219 * 298 = 65262 and (65262 + 128) >> 8 = 255.
    const int c = (y - 16) * 298, d = u - 128, e = v - 128;
    out[0] = Clamp((c + 409 * e + 128) >> 8);
    out[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((c + 516 * d + 128) >> 8);
}

} // namespace

bool ConvertFrame(const DeviceFrame& f, std::vector<std::uint8_t>& rgb)
{
    const int bpp = BytesPerPixel(f.pixelFormat);
    if (!bpp || !f.data || f.width <= 0 || f.height <= 0 || f.width > MaxSide || f.height > MaxSide) return false;
    // Two neighbouring pixels share one U and one V, so the row loop below steps by whole pairs.
    if (f.pixelFormat == V4L2_PIX_FMT_YUYV && f.width % 2) return false;
    const size_t packed = size_t(f.width) * size_t(bpp);
    const size_t line = f.bytesPerLine == 0 ? packed : size_t(f.bytesPerLine);
    if (f.bytesPerLine < 0 || line < packed) return false;
    // The last row may lack its padding: a 4 x 2 GREY frame with 8-byte lines needs 8 + 4 = 12
    // bytes, not 16.
    if (f.bytesUsed < line * size_t(f.height - 1) + packed) return false;
    std::vector<std::uint8_t> out(size_t(f.width) * size_t(f.height) * 3);
    for (int y = 0; y < f.height; ++y) {
        const std::uint8_t* s = f.data + line * size_t(y);
        std::uint8_t* d = &out[size_t(y) * size_t(f.width) * 3];
        switch (f.pixelFormat) {
        case V4L2_PIX_FMT_RGB24: std::memcpy(d, s, packed); break;
        case V4L2_PIX_FMT_BGR24:
            for (int x = 0; x < f.width; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
            break;
        case V4L2_PIX_FMT_GREY:
            for (int x = 0; x < f.width; ++x, ++s, d += 3) d[0] = d[1] = d[2] = *s;
            break;
        case V4L2_PIX_FMT_YUYV:
            for (int x = 0; x < f.width; x += 2, s += 4, d += 6) {
                YuvToRgb(s[0], s[1], s[3], d);
                YuvToRgb(s[2], s[1], s[3], d + 3);
            }
            break;
        }
    }
    rgb.swap(out);
    return true;
}
