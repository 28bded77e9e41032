#pragma once

// One opened camera: what the device reports about itself (its name and the picture
// controls it offers with their ranges) and what the operator chose for it (a display
// name, the image operations, the cross-hair and circle overlay). The camera object keeps
// one per opened camera, in the order the cameras opened.
//
// Positions are in percent of the displayed picture (the circle radius in percent of its
// height), so they stay valid whatever size the picture is captured or shown at. Setters
// store without range checks. A change that alters the picture counts up Generation, so a
// still picture is drawn again after it.

#include "camera/CamImage.h"
#include "camera/CaptureLayer.h"

#include <string>
#include <vector>

// One picture control of a camera, as the device reported it.
struct CamSetting {
    int id = 0;          // property number 0..9
    int kind = 1;        // editor kind: 1 slider
    int minimum = 0, maximum = 0, step = 0, defaultValue = 0, current = 0;
    std::string name;    // translated
    int flags = 0;       // automatic (1) / manual (2)
};

// Bits of the image operations, applied in the order of the picture pipeline.
namespace CamImageFlags {
constexpr int Mirror = 1;
constexpr int Flip = 2;
constexpr int TurnCw = 4;
constexpr int TurnCcw = 8;
constexpr int TurnHalf = 16;
constexpr int FreeRotation = 32;
constexpr int Grey = 64;
} // namespace CamImageFlags

class CamParams {
public:
    static constexpr int PropertyCount = 10;
    // The English name of a property number (untranslated); empty outside 0..9.
    static const char* PropertyName(int id);

    CamParams(int deviceIndex, CaptureLayer& layer);
    virtual ~CamParams() = default;
    CamParams(const CamParams&) = default;
    CamParams& operator=(const CamParams&) = default;

    // Fills the setting list from the device: every property it offers ("Brightness" only
    // with a sound range).
    void QuerySettings();
    static bool IsRangeValid(const CamSetting& s);
    int GetSettingCount() const { return int(settings_.size()); }
    bool GetFirstSetting(CamSetting& out);
    bool GetNextSetting(CamSetting& out);
    // Writes to the device when the camera offers the id; a value the device took becomes
    // the list's value, so that what is saved is what is in effect.
    bool SetSetting(int id, int value, int flags);
    bool WriteSetting(int id, int value, int flags);
    bool ReadSetting(int id, int& value);

    int GetDeviceIndex() const { return deviceIndex_; }
    const std::string& GetDeviceName() const { return deviceName_; }
    const std::string& GetCamName() const { return camName_; }
    void SetCamName(const std::string& name) { camName_ = name; }
    void GetImageFlags(int& flags, double& angle) const;
    void SetImageFlags(int flags, double angle);
    bool IsCrossOn() const { return crossOn_; }
    void SetCrossHair(bool on, CamRgb colour);
    CamRgb GetCrossColour() const { return crossColour_; }
    void GetCrossPos(double& x, double& y) const;
    void SetCrossPos(double x, double y);
    bool IsCircleOn() const { return circleOn_; }
    void SetCircle(bool on, CamRgb colour);
    CamRgb GetCircleColour() const { return circleColour_; }
    double GetCircleRadius() const { return circleRadius_; }
    void SetCircleRadius(double radius);
    unsigned Generation() const { return generation_; }

private:
    CaptureLayer* layer_;
    std::vector<CamSetting> settings_;
    int cursor_ = -1;
    std::string deviceName_;
    std::string camName_;
    int deviceIndex_;
    int imageFlags_ = 0;
    double freeAngle_ = 0.0;
    bool crossOn_ = true;
    CamRgb crossColour_{255, 0, 0};
    double crossX_ = 50.0, crossY_ = 50.0;
    bool circleOn_ = false;
    CamRgb circleColour_{0, 255, 0};
    double circleRadius_ = 10.0;
    unsigned generation_ = 0;
};

// The picture pipeline: flip, mirror, grey, the turns and the free rotation (moving the
// cross-hair point with the picture), the cross-hair and circle, then shrinking to fit
// width x height (never enlarging, the aspect ratio kept).
void ProcessCamImage(const CamParams& camera, CamImage& image, int targetWidth, int targetHeight);
