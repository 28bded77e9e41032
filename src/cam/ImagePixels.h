#pragma once

// The pixels an image file declares, read from its headers without decoding it: the
// bitmap import bounds a picture by them before the toolkit's reader makes them, so a file
// of a few kilobytes that declares a picture of gigabytes is refused before it costs them.
//
// The formats told are those whose few bytes can declare a picture far larger than
// themselves (compressed or run-length coded): PNG, JPEG, GIF (every frame: the toolkit's
// reader makes them all), BMP, TIFF (its first picture, classic or BigTIFF), TGA, PCX, IFF,
// ICO and CUR (their largest picture, a PNG among them by its own header) and ANI (every
// frame). The caller names the format the toolkit's reader takes the file for. For any
// other format (PNM and XPM cost a pixel at least an eighth of a byte), and for a header
// cut short or broken, nothing is told: the reader refuses such a file or the picture is
// checked once it is read.
//
// Any thread; no state.

#include <istream>
#include <optional>

enum class ImageFormat { Png, Jpeg, Gif, Bmp, Tiff, Tga, Pcx, Iff, Ico, Cur, Ani, Other };

struct DeclaredPixels {
    long long width = 0;  // of the largest picture
    long long height = 0;
    long long total = 0;  // of all pictures the reader makes
};

// The most pixels the bitmap import takes: a large photograph (about 120 MB a copy; its
// dialog keeps up to seven copies for its undo steps).
inline constexpr long long MaxImportPixels = 40'000'000;

// Reads from the stream's start; the stream's position afterwards is unspecified.
std::optional<DeclaredPixels> ReadDeclaredPixels(std::istream& in, ImageFormat format);
