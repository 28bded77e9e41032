/*
 * Loads and saves the engraving settings and derives the lengths the scan works with. Loading and
 * saving share the same keys, so a key changed in one must change in the other. The derived sizes
 * all follow from the feed, and GetDelayOffset supplies both the scan's pixel shift and the extra
 * run-out, which keeps the two in step. The remaining functions are plain conversions without
 * state.
 */
#include "cam/BitmapImportSettings.h"

#include "core/ParaFile.h"

#include <algorithm>
#include <cmath>

void BitmapImportSettings::LoadConfig(ParaFile& file)
{
    // Defaults go in first, so a value a read leaves alone is a default and not one from before
    // the load.
    SetDefaults();
    GetParaDouble(file, "BMP_workpieceX", workpieceX);
    GetParaDouble(file, "BMP_workpieceY", workpieceY);
    GetParaBool(file, "BMP_keepAspect", keepAspect);
    GetParaBool(file, "BMP_useOriginalSize", useOriginalSize);
    GetParaDouble(file, "BMP_pwrWhite", pwrWhite);
    GetParaDouble(file, "BMP_pwrBlack", pwrBlack);
    GetParaDouble(file, "BMP_pwrSkip", pwrSkip);
    GetParaDouble(file, "BMP_noiseReduction", noiseReduction);
    GetParaDouble(file, "BMP_lineDist", lineDist);
    GetParaDouble(file, "BMP_workFeed", workFeed);
    GetParaDouble(file, "BMP_calibOffs", calibOffs);
    GetParaDouble(file, "BMP_gamma", gamma);
    GetParaInt(file, "BMP_origin", origin);
    GetParaInt(file, "BMP_scanDir", scanDir);
    GetParaBool(file, "BMP_bidirectional", bidirectional);
    // The two choices are used as indexes and cases, so they are forced into range: -1 becomes 0.
    origin = std::clamp(origin, 0, OriginCount - 1);
    scanDir = std::clamp(scanDir, 0, ScanDirCount - 1);
}

void BitmapImportSettings::SaveConfig(ParaFile& file) const
{
    SetParaDouble(file, "BMP_workpieceX", workpieceX);
    SetParaDouble(file, "BMP_workpieceY", workpieceY);
    SetParaInt(file, "BMP_keepAspect", keepAspect ? 1 : 0);
    SetParaInt(file, "BMP_useOriginalSize", useOriginalSize ? 1 : 0);
    SetParaDouble(file, "BMP_pwrWhite", pwrWhite);
    SetParaDouble(file, "BMP_pwrBlack", pwrBlack);
    SetParaDouble(file, "BMP_pwrSkip", pwrSkip);
    SetParaDouble(file, "BMP_noiseReduction", noiseReduction);
    SetParaDouble(file, "BMP_lineDist", lineDist);
    SetParaDouble(file, "BMP_workFeed", workFeed);
    SetParaDouble(file, "BMP_calibOffs", calibOffs);
    SetParaDouble(file, "BMP_gamma", gamma);
    SetParaInt(file, "BMP_origin", origin);
    SetParaInt(file, "BMP_scanDir", scanDir);
    SetParaInt(file, "BMP_bidirectional", bidirectional ? 1 : 0);
}

double GetDelayOffset(const BitmapImportSettings& s) { return s.calibOffs * s.workFeed * 1.6666666666666667e-05; }

// Twice GetDelayOffset, the distance between lines shifted in opposite directions: calibOffs 3 at
// feed 2000 gives an offset of 0.1 and shows 0.2.
double DelayFieldValue(const BitmapImportSettings& s) { return s.calibOffs * s.workFeed / 30000.0; }

void TakeDelayFieldValue(BitmapImportSettings& s, double shown)
{
    // The inverse of DelayFieldValue: 0.2 at feed 2000 gives 3 again. At feed 0 calibOffs stays as
    // it was.
    if (s.workFeed != 0.0) s.calibOffs = shown / s.workFeed * 30000.0;
}

BitmapDerivedSizes ComputeBitmapSizes(const BitmapImportSettings& s, double minAccel)
{
    BitmapDerivedSizes d;
    const double v = s.workFeed / 60.0;
    // The distance to reach or leave the work feed, v * v / (2 * a): feed 3000 is 50 per second,
    // and at an acceleration of 500 that takes 2.5.
    d.turningLoop = minAccel > 0.0 ? v * v / minAccel * 0.5 : 0.0;
    if (s.bidirectional) d.turningLoop += std::fabs(GetDelayOffset(s));
    // Adds the radius of the half circle between lines, half their distance.
    d.turningLoopShown = d.turningLoop + s.lineDist * 0.5;
    // 7.5 ms of travel, multiplied before the division: 2500 mm/min gives exactly 0.3125.
    d.effectiveResolution = s.workFeed * 0.0075 / 60.0;
    return d;
}

bool OriginalWorkpieceSize(double imageWidth, double imageHeight, int resolutionX, int resolutionY, int unit,
                           double& workpieceX, double& workpieceY)
{
    // Other units give no size, and the outputs then stay untouched. 600 pixels at 300 with unit 1
    // give 50.8.
    const double factor = unit == 1 ? 25.4 : unit == 2 ? 10.0 : 0.0;
    if (factor == 0.0 || resolutionX <= 0 || resolutionY <= 0) return false;
    workpieceX = imageWidth / resolutionX * factor;
    workpieceY = imageHeight / resolutionY * factor;
    return true;
}

// imageWidth must not be 0. A width of 100 for a 400 x 300 picture gives 75, and AspectWidth turns
// 75 back into 100.
double AspectHeight(double workpieceX, double imageWidth, double imageHeight)
{
    return workpieceX / imageWidth * imageHeight;
}

double AspectWidth(double workpieceY, double imageWidth, double imageHeight)
{
    return workpieceY / imageHeight * imageWidth;
}

int PreviewToImage(int coordinate, double zoom)
{
    // A zoom of 0 maps everything to 0. The cast cuts toward 0: 301 at zoom 2 gives 150.
    const double f = zoom == 0.0 ? 0.0 : 1.0 / zoom;
    return static_cast<int>(coordinate * f);
}
