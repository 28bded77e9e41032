#pragma once

// The bitmap engraving program writer: a grey picture becomes parallel scan lines at the
// line distance; every pixel of a line is a stretch of a linear move whose S word is the
// laser power of its grey level, runs of nearly equal power are merged into one move, and
// every line is entered and left with a run at the work feed, so the axes are at speed
// before the first burnt pixel. Between lines the head turns in a half circle (both ways,
// adjacent lines) or returns with a rapid move. Lines are horizontal, vertical or at 45
// degrees.
//
// The writer works on a grey buffer; the toolkit's image steps (grey conversion, mirror,
// the high-quality rescale to the scan's pixel grid) belong to the dialog, which hands the
// buffer in through a scaler. The whole program is built in memory; WriteBitmapProgram
// puts it on disk in one piece.
//
// One thread at a time; an engraver writes one program.

#include "cam/BitmapImportSettings.h"

#include <functional>
#include <string>
#include <vector>

// One move of the program. Directions (X to the right, Y up): 0 +X, 1 +X+Y, 2 +Y, 3 -X+Y,
// 4 -X, 5 -X-Y, 6 -Y, 7 +X-Y; -1 none.
struct ScanMove {
    int motion = 0;      // 0 rapid, 1 linear, 2 clockwise, 3 counter-clockwise arc; -1 no move
    double x = 0.0;      // end point, from the bottom-left corner of the engraved area
    double y = 0.0;
    double i = 0.0;      // arc centre from the arc's start (motions 2 and 3)
    double j = 0.0;
    double power = 0.0;  // S value
    double feed = 0.0;   // F value
    int direction = 0;

    // Moves the end point by `distance` along the direction (divided by the square root of
    // 2 on each axis for an odd direction); a direction outside 0..7 leaves it.
    void Advance(double distance);
    // The state before any move: no move at (-9999.99, -9999.99), feed -1, direction -1.
    static ScanMove None();
};

// Grey levels 0..255, row 0 the bottom row of the picture.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // row by row

    unsigned char At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What the dialog hands the writer.
struct BitmapWriterInput {
    BitmapImportSettings settings;
    double maxS = 1000.0;              // S of full laser power
    double turningLoop = 0.0;          // run-out at the line ends
    double effectiveResolution = 0.3;  // resolution step along a line
    int imageWidth = 0;                // pixel size of the picture
    int imageHeight = 0;
    std::string appName;               // first comment line
    std::string imagePath;             // second comment line
};

// The picture's grey copy scaled to width x height (high quality in the dialog).
using GreyScaler = std::function<GreyImage(int width, int height)>;
// The progress in percent after each scan line.
using LineProgress = std::function<void(int percent)>;

class BitmapEngraver {
public:
    // The most pixels a scan may take (8192 x 8192): the picture scaled to the scan's grid
    // is held whole, three bytes a pixel in the toolkit's copy and one in the grey one.
    static constexpr long long MaxScanPixels = 8192LL * 8192LL;

    explicit BitmapEngraver(const BitmapWriterInput& input);

    // False and a message when the workpiece holds no pixel along a line or no line, or
    // when CheckPixelBound refuses it.
    bool Check(std::string& error) const;
    // False and a message naming the setting that makes the scan smaller when it would
    // take more than MaxScanPixels.
    bool CheckPixelBound(std::string& error) const;
    // The whole program text (lines end with LF). Call Check first.
    std::string Write(const GreyScaler& scaler, const LineProgress& progress = {});

    // The S value of a pixel of the scaled grey copy.
    double PixelPower(const GreyImage& image, int column, int row) const;

    // The scan's pixel counts: along a line and lines (diagonal: columns and rows).
    int PixelsPerLine() const;
    int LineCount() const;

private:
    void ScanHorizontal(const GreyImage& grey, const LineProgress& progress);
    void ScanVertical(const GreyImage& grey, const LineProgress& progress);
    void ScanDiagonal(const GreyImage& grey, const LineProgress& progress);
    void ScanStraight(const GreyImage& grey, bool vertical, const LineProgress& progress);
    void EndLine(int percent, const LineProgress& progress);
    void AddPixel(double pixelLength);
    void EmitMove(bool force);
    void ApproachNextLine(double pixelLength);
    void TurnToNextLine(double pixelLength);
    void WriteMove();

    BitmapWriterInput in_;
    const BitmapImportSettings& s_;
    double powerPerPercent_ = 0.0;
    double mergeThreshold_ = 0.0;
    double skipLevel_ = 0.0;
    double originOffsetX_ = 0.0;
    double originOffsetY_ = 0.0;
    int linesSincePower_ = 2;
    ScanMove next_;     // N: the move just computed
    ScanMove pending_;  // P: computed, not yet written
    ScanMove written_;  // W: the last one written
    std::string text_;
};

// Replaces `path` by the program text: written to a fresh file in its folder that takes
// the name only when complete, so a failed write leaves an existing program as it was.
// False and the reason when the file cannot be written.
[[nodiscard]] bool WriteBitmapProgram(const std::string& path, const std::string& text, std::string& error);
