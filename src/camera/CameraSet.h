#pragma once

// The cameras of the machine without a window: up to ten opened devices, numbered 1 ..
// count for the rest of the program (0-based inside, in the frame records and the
// settings keys), each with its settings (CamParams), its newest frame and its grab
// interval; the ten display slots that bind a target to a camera; the capture sizes; and
// the camera keys of "GuiSettings.txt". The camera object of the main window builds its
// display on this.
//
// Every camera keeps the device index it opened with, and grabbing, re-opening and
// listing sizes use it, so numbers stay right when a device failed to open. A frame is
// copied into a buffer sized to the size the device is open at.
//
// A number outside 1..count is answered with the operation's failure value and changes
// nothing. One thread (the GUI thread) uses it; frames arrive through the capture layer.

#include "camera/CamParams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class ParaFile;

struct CamFrame {
    std::vector<std::uint8_t> buffer;
    CamImage lastImage;
    bool valid = false;
    std::uint32_t lastGrab = 0;
    int grabInterval = 200;
    // Counts the frames taken, so a display knows whether it has shown the newest.
    unsigned serial = 0;
};

struct CamDisplaySlot {
    void* target = nullptr;
    int kind = 0;        // 0 static bitmap, 1 button, 2 image panel
    int camera = -1;     // 1-based
    bool inUse = false;
    int width = 0, height = 0;
    // What the target shows now: the frame, the settings and the size it was made for.
    unsigned shownSerial = 0;
    unsigned shownGeneration = 0;
    int shownWidth = -1, shownHeight = -1;
};

class CameraSet {
public:
    static constexpr int MaxCameras = 10;
    static constexpr int SlotCount = 10;
    static constexpr int DefaultGrabInterval = 200;
    static constexpr int MaxSizes = 17;
    using Clock = std::function<std::uint32_t()>;

    explicit CameraSet(std::unique_ptr<CaptureLayer> layer);
    virtual ~CameraSet();
    CameraSet(const CameraSet&) = delete;
    CameraSet& operator=(const CameraSet&) = delete;

    // Opens the first ten devices that open, at their largest size, and applies the
    // stored configuration of `config` when any opened. Returns the count.
    int Start(ParaFile& config);
    int GetCameraCount() const { return count_; }
    bool IsAvailable(int) const { return true; }
    CaptureLayer& Layer() { return *layer_; }
    // The millisecond tick of the grab intervals (the system's monotonic clock unless set).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    std::uint32_t Now() const { return clock_(); }

    // Per-camera settings.
    std::string GetCamName(int n) const;
    bool SetCamName(int n, const std::string& name);
    std::string GetDeviceName(int n) const;
    int GetImageFlags(int n, double& angle) const;
    void SetImageFlags(int n, int flags, double angle);
    // Colours come back with alpha 255 (CamRgb has none).
    bool GetCrossHair(int n, CamRgb& colour) const;
    void SetCrossHair(int n, bool on, int r, int g, int b);
    void GetCrossPos(int n, double& x, double& y) const;
    void SetCrossPos(int n, double x, double y);
    bool GetCircle(int n, CamRgb& colour) const;
    void SetCircle(int n, bool on, CamRgb colour);
    double GetCircleRadius(int n) const;
    void SetCircleRadius(int n, double radius);
    bool GetFirstSetting(int n, CamSetting& s);
    bool GetNextSetting(int n, CamSetting& s);
    bool SetSetting(int n, int id, int value, int flags);
    const CamParams* Camera(int n) const { return Valid(n) ? &cameras_[size_t(n - 1)] : nullptr; }

    // Display slots.
    int AttachDisplay(int n, void* target, int kind);
    void DetachDisplay(int slot);
    void SetDisplaySize(int slot, int width, int height);
    const CamDisplaySlot& Slot(int slot) const { return slots_[size_t(slot)]; }
    CamDisplaySlot& Slot(int slot) { return slots_[size_t(slot)]; }

    // Frames.
    bool IsGrabDue(int n) const;
    bool GrabFrame(int n);
    const CamFrame& Frame(int index) const { return frames_[size_t(index)]; }
    // The picture pipeline with camera `index`'s settings (0-based).
    void ProcessImage(int index, CamImage& image, int targetWidth, int targetHeight) const;
    // Whether the slot's target shows something older than what it would show now at
    // this size (a new frame, changed settings or another size), and marks it shown.
    bool TakeRedraw(int slot, int width, int height);

    // Capture sizes and rate.
    void GetHWResolution(int n, int& width, int& height);
    // Re-opens the camera at the size; when that fails it is opened again at the size it
    // had, and false is returned.
    bool SetHWResolution(int n, int width, int height);
    int GetGrabInterval(int n) const;
    bool SetGrabInterval(int n, int milliseconds);
    // The distinct sizes the camera offers, largest first: `count` comes in as the
    // capacity of `sizes` (at least 17) and goes out as the number found. The camera stays
    // open at its size.
    bool EnumerateResolutions(int n, int& count, std::pair<int, int>* sizes);

    // The camera keys of the settings file.
    void LoadConfig(ParaFile& file);
    void SaveConfig(ParaFile& file);
    void RemoveConfig(ParaFile& file);

private:
    bool Valid(int n) const { return n >= 1 && n <= count_; }
    CamParams& Cam(int n) { return cameras_[size_t(n - 1)]; }
    const CamParams& Cam(int n) const { return cameras_[size_t(n - 1)]; }

    std::unique_ptr<CaptureLayer> layer_;
    std::vector<CamParams> cameras_;
    int count_ = 0;
    std::array<CamDisplaySlot, SlotCount> slots_{};
    std::array<CamFrame, MaxCameras> frames_{};
    Clock clock_;
};
