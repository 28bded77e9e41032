/*
 * Draws positioned RGB pictures into one picture of their bounding box and packs that as a
 * compressed window image. Composing takes two passes, one to size the canvas and one to copy
 * rows; both must skip the same items, or a row could fall outside the canvas.
 */
#include "remotesupport/Composite.h"

#include <algorithm>
#include <cstring>

RawImage ComposeImages(const std::vector<RawImage>& items)
{
    RawImage out;
    bool any = false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& item : items)
    {
        if (item.Width <= 0 || item.Height <= 0
            || item.Rgb.size() != static_cast<size_t>(item.Width) * static_cast<size_t>(item.Height) * 3)
            continue;
        // Edges are added in 64 bits because X + Width can pass the int32_t range. Items at X -100
        // and 50, each 200 wide, give left -100, right 250 and Width 350.
        const int64_t r = int64_t{item.X} + item.Width, b = int64_t{item.Y} + item.Height;
        left = any ? std::min<int64_t>(left, item.X) : item.X;
        top = any ? std::min<int64_t>(top, item.Y) : item.Y;
        right = any ? std::max(right, r) : r;
        bottom = any ? std::max(bottom, b) : b;
        any = true;
    }
    if (!any)
        return out;
    out.X = static_cast<int32_t>(left);
    out.Y = static_cast<int32_t>(top);
    out.Width = static_cast<int32_t>(right - left);
    out.Height = static_cast<int32_t>(bottom - top);
    const size_t stride = static_cast<size_t>(out.Width) * 3;
    out.Rgb.assign(stride * static_cast<size_t>(out.Height), CompositeGrey);
    for (const auto& item : items)
    {
        if (item.Width <= 0 || item.Height <= 0
            || item.Rgb.size() != static_cast<size_t>(item.Width) * static_cast<size_t>(item.Height) * 3)
            continue;
        const size_t rowBytes = static_cast<size_t>(item.Width) * 3;
        // Offsets count from the canvas corner: with out.X -100, an item at X 50 starts 150
        // pixels, 450 bytes, into its row.
        const size_t dx = static_cast<size_t>(item.X - out.X) * 3;
        for (int32_t row = 0; row < item.Height; ++row)
        {
            const size_t dy = static_cast<size_t>(item.Y - out.Y + row);
            std::memcpy(out.Rgb.data() + dy * stride + dx, item.Rgb.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
        }
    }
    return out;
}

bool EncodeComposite(const RawImage& composite, WindowImage& image)
{
    if (composite.Width <= 0 || composite.Height <= 0)
        return false;
    image.Kind = 1;
    image.X = composite.X;
    image.Y = composite.Y;
    image.Width = composite.Width;
    image.Height = composite.Height;
    // The other fields are already set when compression fails, so image is of use only on true.
    return CompressBlock(composite.Rgb.data(), composite.Rgb.size(), image.Pixels);
}
