// The pixels image files declare, read from their headers alone: each format whose small
// file can declare a large picture, the largest and all pictures of the formats that hold
// several, and headers cut short or broken, of which nothing is told.
#include "cam/ImagePixels.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the lowest byte first: Le(300, 2) gives the bytes 2C 01. The result may hold zero bytes,
// so it has to stay a std::string and not pass through a C string.
std::string Le(unsigned long long v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Writes the highest byte first: Be(300, 2) gives 01 2C. The counter must be signed, since the
// loop ends when it falls below 0.
std::string Be(unsigned long long v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Builds the 33 bytes up to the end of the IHDR chunk, with no picture data behind them. The
// strings with zero bytes carry their length, as they would otherwise stop at the first zero. The
// checksum is left as four zeros, and the sizes are still expected to be told.
std::string PngHeader(unsigned width, unsigned height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be(13, 4) + "IHDR" + Be(width, 4) + Be(height, 4) +
           std::string("\x08\x02\x00\x00\x00", 5) + Be(0, 4);
}

// A 40-byte header: its own size, width, height and 28 zero bytes. A negative height keeps its low
// four bytes in two's complement, which is how a BMP stored from the top down declares itself.
std::string Dib(long width, long height)
{
    return Le(40, 4) + Le(static_cast<unsigned long>(width), 4) + Le(static_cast<unsigned long>(height), 4) +
           std::string(28, '\0');
}

// An icon file of the pictures (each a PNG or a DIB), its directory first.
std::string IconFile(const std::vector<std::string>& pictures)
{
    std::string directory = Le(0, 2) + Le(1, 2) + Le(pictures.size(), 2);
    std::string data;
    // The picture data starts behind the 6-byte head and one 16-byte entry per picture, so with
    // two pictures the first lies at 38.
    size_t offset = 6 + 16 * pictures.size();
    for (const std::string& picture : pictures) {
        // The offset must be taken before the picture is appended, while data still ends where
        // this picture will begin. The eight zero bytes leave the entry's own size fields empty,
        // so the size can only come from the picture itself.
        directory += std::string(8, '\0') + Le(picture.size(), 4) + Le(offset + data.size(), 4);
        data += picture;
    }
    return directory + data;
}

// A RIFF chunk, padded to an even length, with the padding not counted in its size. The icon frame
// below needs this: 6 + 16 + 33 = 55 bytes, and without the pad byte the second frame would start
// one byte early.
std::string Chunk(const std::string& name, const std::string& bytes)
{
    return name + Le(bytes.size(), 4) + bytes + (bytes.size() % 2 ? std::string(1, '\0') : std::string());
}

// Width and height belong to the largest picture, while total may add up several. They are long
// long because the largest expected total is 2 to the power of 62.
struct PixelCase {
    const char* name;
    ImageFormat format;
    std::string bytes;
    long long width, height, total; // total -1: nothing told
};

} // namespace

TEST(ImagePixelsTest, EachFormatTellsThePicturesItsHeadersDeclare)
{
    // The segment length counts its own two bytes, so 16 stands for 14 bytes of content to skip
    // before the next marker.
    const std::string jpegApp0 = "\xFF\xE0" + Be(16, 2) + std::string(14, 'j');
    // The screen is declared as 10 by 10, far smaller than the frames, so the expected sizes must
    // come from the frames.
    const std::string gifStart = "GIF89a" + Le(10, 2) + Le(10, 2) + std::string("\x80\x00\x00", 3) + std::string(6, '\0');
    const auto gifFrame = [](unsigned w, unsigned h) {
        // Each frame carries a little picture data, which has to be stepped over to reach the next
        // frame.
        return "\x2C" + Le(0, 4) + Le(w, 2) + Le(h, 2) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    };
    // A type 3 value takes the first two bytes of the four-byte field in either byte order. Read
    // as four bytes, the big-end 9000 would come out 65536 times too large.
    const auto tiffEntry = [](bool little, unsigned tag, unsigned type, unsigned value) {
        const auto n = little ? Le : Be;
        const std::string v = type == 3 ? n(value, 2) + std::string(2, '\0') : n(value, 4);
        return n(tag, 2) + n(type, 2) + n(1, 4) + v;
    };
    const std::string ico = IconFile({Dib(48, 96), PngHeader(10000, 10000)});
    const std::string aniFrame = IconFile({PngHeader(3000, 3000)});
    // The RIFF and LIST sizes are left at 0, so the frames must be found without relying on them.
    const std::string ani = "RIFF" + Le(0, 4) + "ACON" + Chunk("anih", std::string(36, '\0')) + "LIST" + Le(0, 4) +
                            "fram" + Chunk("icon", aniFrame) + Chunk("icon", aniFrame);
    // Some totals show how pictures are counted. The GIF adds its frames, 6 and 20 million making
    // 26 million, and the ANI adds two of 9 million, but the ICO tells its largest picture alone.
    // PCX gives the last column and row, so 9999 means 10000 pixels. JPEG stores the height before
    // the width. PNG sides beyond 2 to the power of 31 are cut to that, which keeps their product
    // within a long long.
    const PixelCase cases[] = {
        {"PNG", ImageFormat::Png, PngHeader(20000, 20000), 20000, 20000, 400000000},
        {"PNG of sides beyond any bound", ImageFormat::Png, PngHeader(0xFFFFFFFF, 0xFFFFFFFF), 1LL << 31, 1LL << 31,
         1LL << 62},
        {"JPEG, progressive, after fill bytes", ImageFormat::Jpeg,
         "\xFF\xD8" + jpegApp0 + "\xFF\xFF\xC2" + Be(17, 2) + "\x08" + Be(3000, 2) + Be(4000, 2) + std::string(12, 'c'),
         4000, 3000, 12000000},
        {"GIF of two frames", ImageFormat::Gif,
         gifStart + std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8) + gifFrame(3000, 2000) + gifFrame(5000, 4000) +
             "\x3B",
         5000, 4000, 26000000},
        {"BMP upside down", ImageFormat::Bmp, "BM" + std::string(12, '\0') + Dib(30000, -20000), 30000, 20000,
         600000000},
        {"BMP of the old header", ImageFormat::Bmp, "BM" + std::string(12, '\0') + Le(12, 4) + Le(300, 2) + Le(200, 2) +
                                                          Le(1, 2) + Le(24, 2),
         300, 200, 60000},
        {"TIFF, little end", ImageFormat::Tiff,
         "II*" + std::string(1, '\0') + Le(8, 4) + Le(2, 2) + tiffEntry(true, 256, 3, 640) + tiffEntry(true, 257, 4, 480),
         640, 480, 307200},
        {"TIFF, big end", ImageFormat::Tiff,
         "MM" + std::string(1, '\0') + "*" + Be(8, 4) + Be(2, 2) + tiffEntry(false, 257, 3, 9000) +
             tiffEntry(false, 256, 4, 7000),
         7000, 9000, 63000000},
        {"BigTIFF", ImageFormat::Tiff,
         "II+" + std::string(1, '\0') + Le(8, 2) + Le(0, 2) + Le(16, 8) + Le(2, 8) + Le(256, 2) + Le(16, 2) + Le(1, 8) +
             Le(70000, 8) + Le(257, 2) + Le(16, 2) + Le(1, 8) + Le(60000, 8),
         70000, 60000, 4200000000},
        {"TGA", ImageFormat::Tga, std::string(12, '\0') + Le(65535, 2) + Le(65535, 2) + "\x18" + std::string(1, '\0'),
         65535, 65535, 65535LL * 65535},
        {"PCX", ImageFormat::Pcx, "\x0A\x05\x01\x08" + Le(0, 4) + Le(9999, 2) + Le(9999, 2), 10000, 10000, 100000000},
        {"IFF", ImageFormat::Iff, "FORM" + Be(40, 4) + "ILBM" + "BMHD" + Be(20, 4) + Be(4000, 2) + Be(3000, 2) +
                                     std::string(16, '\0'),
         4000, 3000, 12000000},
        {"ICO: its largest picture, a PNG", ImageFormat::Ico, ico, 10000, 10000, 100000000},
        {"ANI: every frame", ImageFormat::Ani, ani, 3000, 3000, 18000000},
        {"PNG cut short", ImageFormat::Png, PngHeader(20000, 20000).substr(0, 20), 0, 0, -1},
        {"JPEG without a frame", ImageFormat::Jpeg, "\xFF\xD8" + jpegApp0 + "\xFF\xD9", 0, 0, -1},
        {"GIF without a frame", ImageFormat::Gif, gifStart + "\x3B", 0, 0, -1},
        {"TIFF without its height", ImageFormat::Tiff,
         "II*" + std::string(1, '\0') + Le(8, 4) + Le(1, 2) + tiffEntry(true, 256, 3, 640), 0, 0, -1},
        {"a PNG taken for a BMP", ImageFormat::Bmp, PngHeader(20000, 20000), 0, 0, -1},
        {"another format", ImageFormat::Other, PngHeader(20000, 20000), 0, 0, -1},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        const std::optional<DeclaredPixels> got = ReadDeclaredPixels(in, c.format);
        // The refused cases stop here, as there is no value to look into.
        if (c.total < 0) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->width, c.width);
        EXPECT_EQ(got->height, c.height);
        EXPECT_EQ(got->total, c.total);
    }
}

// The fixture of the bitmap import's bound: a picture of 400 million pixels in under 50 KB.
TEST(ImagePixelsTest, TheHugePictureFixtureDeclaresItsPixelsInAFewBytes)
{
    const std::filesystem::path path = TestDataPath("cam/huge.png");
    EXPECT_LT(std::filesystem::file_size(path), 50000u);
    // Binary mode keeps the bytes as they are on systems that translate line ends, which would
    // break the PNG signature.
    std::ifstream in(path, std::ios::binary);
    const std::optional<DeclaredPixels> got = ReadDeclaredPixels(in, ImageFormat::Png);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->total, 400000000);
    // The picture has to stay above the import's bound, or it could no longer serve to test that
    // bound.
    EXPECT_GT(got->total, MaxImportPixels);
}
