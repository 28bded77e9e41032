/*
 * Draws the 32 x 32 button pictures in code, so the arrows need no image files. Both public
 * functions pass a drawing callback to Picture, which prepares the canvas, runs the callback and
 * returns the finished bitmap. The reset picture tries a file first and draws only when that gives
 * no usable bitmap.
 */
#include "cameragui/CamPictures.h"

#include "core/Folders.h"
#include "coregui/ImageFile.h"

#include <wx/dcmemory.h>

#include <filesystem>

namespace {

const wxColour ArrowGrey(64, 64, 64);

// Draws on a white 32 x 32 picture.
template <typename Draw>
wxBitmap Picture(Draw draw)
{
    wxBitmap bitmap(32, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(ArrowGrey));
    dc.SetBrush(wxBrush(ArrowGrey));
    draw(dc);
    // Takes the bitmap out of the DC before it is returned; a bitmap still selected there must not
    // be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

wxBitmap CamArrowPicture(CamArrow direction, char mark)
{
    return Picture([&](wxDC& dc) {
        // An upward arrow, turned to the direction about the picture's centre.
        const wxPoint up[] = {{13, 2}, {24, 14}, {16, 14}, {16, 29}, {10, 29}, {10, 14}, {2, 14}};
        wxPoint points[7];
        // Pixels run from 0 to 31, so a mirrored coordinate is 31 - y. The point (13, 2) near the
        // tip becomes (13, 29) for Down, (2, 13) for Left and (29, 13) for Right.
        for (int i = 0; i < 7; ++i) {
            const int x = up[i].x, y = up[i].y;
            switch (direction) {
            case CamArrow::Up: points[i] = {x, y}; break;
            case CamArrow::Down: points[i] = {x, 31 - y}; break;
            case CamArrow::Left: points[i] = {y, x}; break;
            case CamArrow::Right: points[i] = {31 - y, x}; break;
            }
        }
        dc.DrawPolygon(7, points);
        // The bar is shared by both signs; '+' adds the upright below.
        if (mark) dc.DrawRectangle(22, 23, 9, 2);
        if (mark == '+') dc.DrawRectangle(25, 20, 2, 9);
    });
}

wxBitmap CamResetPicture()
{
    const std::filesystem::path file = std::filesystem::path(GetResourcesDir()) / "images" / "resetcam.png";
    if (std::filesystem::exists(file)) {
        const wxBitmap loaded = LoadBitmapFile(file.string());
        if (loaded.IsOk()) return loaded;
    }
    return Picture([](wxDC& dc) {
        // With the grey brush the circle would be a filled disc that swallows the lines inside it.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(16, 16, 9);
        dc.DrawLine(16, 3, 16, 30);
        dc.DrawLine(3, 16, 30, 16);
    });
}
