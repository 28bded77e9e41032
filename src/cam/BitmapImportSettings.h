#pragma once

// The fifteen values of a bitmap engraving that persist between imports, kept in
// "GuiSettings.txt" under keys beginning with "BMP_", and the size rules of the bitmap
// import dialog: the laser delay shown as a distance, the run-out at the line ends, the
// resolution step along a line, the workpiece size taken from the image's own resolution
// and the height that follows the image's proportions.
//
// Lengths in mm, feeds in mm/min, powers in percent of full laser power, the delay in ms.
// Plain data, no lock: used by one thread at a time (the GUI thread).

class ParaFile;

struct BitmapImportSettings {
    double workpieceX = 150.0;   // engraved width
    double workpieceY = 100.0;   // engraved height
    bool keepAspect = true;      // the height follows the image's proportions
    bool useOriginalSize = false;// the size comes from the image's stored resolution
    double pwrWhite = 0.0;       // power on a white pixel
    double pwrBlack = 100.0;     // power on a black pixel
    double pwrSkip = 2.0;        // pixels at or below this power are not burnt
    double noiseReduction = 1.0; // largest power difference merged into one move
    double lineDist = 0.25;      // distance of the scan lines (the beam width)
    double workFeed = 2500.0;
    double calibOffs = 15.0;     // laser delay
    double gamma = 2.0;
    int origin = 0;              // 0 bottom left, 1 centre
    int scanDir = 0;             // 0 horizontal, 1 vertical, 2 diagonal lines
    bool bidirectional = true;

    static constexpr int OriginCount = 2;
    static constexpr int ScanDirCount = 3;

    void SetDefaults() { *this = BitmapImportSettings(); }
    // The defaults, then every key found in the file; an origin or scan direction outside
    // its choices becomes the nearest one.
    void LoadConfig(ParaFile& file);
    // Sets the fifteen keys in the file (it reaches the disk with the file's next save).
    void SaveConfig(ParaFile& file) const;

    bool operator==(const BitmapImportSettings&) const = default;
};

// The distance travelled at the work feed during the laser delay: calibOffs x workFeed / 60000.
double GetDelayOffset(const BitmapImportSettings& s);
// What the "Delay calibration" field shows: twice the delay offset, the shift between a
// forward and a backward line.
double DelayFieldValue(const BitmapImportSettings& s);
// Takes the distance the field shows back into calibOffs; with a feed of 0 calibOffs
// keeps its value.
void TakeDelayFieldValue(BitmapImportSettings& s, double shown);

// The values the dialog derives from the settings for the writer.
struct BitmapDerivedSizes {
    double turningLoop = 0.0;          // run-out at each line end
    double effectiveResolution = 0.0;  // resolution step along a line
    double turningLoopShown = 0.0;     // the run-out plus the turning arc's radius
};
// With v = workFeed / 60 and the smallest working acceleration a of X, Y and Z:
// run-out v²/a/2 (plus the delay offset's magnitude for bidirectional lines), resolution
// v x 0.0075 (7.5 ms of travel). An acceleration of 0 or less gives no run-out.
BitmapDerivedSizes ComputeBitmapSizes(const BitmapImportSettings& s, double minAccel);

// The workpiece size of an image at its stored resolution (unit 1 inch, 2 centimetre);
// false, outputs unchanged, when the image stores no usable resolution.
bool OriginalWorkpieceSize(double imageWidth, double imageHeight, int resolutionX, int resolutionY, int unit,
                           double& workpieceX, double& workpieceY);

// The other side of the workpiece that keeps the image's proportions.
double AspectHeight(double workpieceX, double imageWidth, double imageHeight);
double AspectWidth(double workpieceY, double imageWidth, double imageHeight);

// A point of the preview as a pixel of the image it shows at `zoom`: each coordinate
// divided by the zoom and cut toward zero; 0 at zoom 0.
int PreviewToImage(int coordinate, double zoom);
