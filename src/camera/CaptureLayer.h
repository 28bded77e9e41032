#pragma once

// What the camera needs of a video capture layer: the devices present, opening one at a
// requested size (the device delivers the supported size nearest below it, or its largest
// for a request above every size), the newest frame as 8-bit R, G, B triples top row
// first, the sizes a device offers, and its picture controls by property number (0
// "Brightness" .. 9 "Gain"). Device indices count from 0.
//
// Frames arrive on the layer's own thread; IsFrameNew and CopyPixels are safe against it.
// Everything else is called on one thread (the GUI thread).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The range and state of one picture control as the device reports it. `flags`: 1 the
// device sets the control itself (automatic), 2 the value is set by hand (manual).
struct CamRange {
    int minimum = 0, maximum = 0, step = 0, current = 0, flags = 0, defaultValue = 0;
};

namespace CamFlags {
constexpr int Automatic = 1;
constexpr int Manual = 2;
} // namespace CamFlags

class CaptureLayer {
public:
    static constexpr int MaxDevices = 20;
    virtual ~CaptureLayer() = default;
    virtual int ListDevices() = 0;
    // At most 255 characters; empty for an unknown index.
    virtual std::string DeviceName(int device) = 0;
    // False for an unknown index, a device already open or one that delivers nothing.
    virtual bool Open(int device, int width, int height) = 0;
    virtual void Close(int device) = 0;
    // The delivered size; 0 when the device is not open.
    virtual int Width(int device) = 0;
    virtual int Height(int device) = 0;
    // True once for every frame that arrived since the last call.
    virtual bool IsFrameNew(int device) = 0;
    // Copies the newest frame (Width x Height x 3 bytes); false when the device is not
    // open, has no frame yet or the buffer is smaller than the frame.
    virtual bool CopyPixels(int device, unsigned char* buffer, size_t bufferSize) = 0;
    // The distinct sizes the device offers; false when they cannot be listed.
    virtual bool FrameSizes(int device, std::vector<std::pair<int, int>>& sizes) = 0;
    virtual bool ReadSetting(int device, int property, CamRange& range) = 0;
    // True when the device took the value.
    virtual bool WriteSetting(int device, int property, int value, int flags) = 0;
};

// The layer a new camera object builds: V4L2 unless a test has put another in its place
// (an empty function restores V4L2).
using CaptureLayerFactory = std::function<std::unique_ptr<CaptureLayer>()>;
void SetCaptureLayerFactory(CaptureLayerFactory factory);
std::unique_ptr<CaptureLayer> MakeCaptureLayer();
