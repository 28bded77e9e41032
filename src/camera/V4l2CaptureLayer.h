#pragma once

// The capture layer over V4L2 through libv4l2, which converts what a device sends (MJPEG,
// YUYV, ...) into RGB24. The devices are the video capture nodes /dev/video0 ..
// /dev/video19 that answer as such when listed. An open device streams into memory-mapped
// buffers on a thread of its own, which keeps the newest frame converted.
//
// The ten picture controls map to the V4L2 user controls: "Brightness", "Contrast", "Hue",
// "Saturation", "Sharpness", "Gamma", "WhiteBalance" (the white-balance temperature, with
// the automatic white balance as its automatic flag), "BacklightCompensation" and "Gain"
// (with the automatic gain). "ColorEnable" has no V4L2 control and is never offered.

#include "camera/CaptureLayer.h"

#include <array>

class V4l2Device;

class V4l2CaptureLayer : public CaptureLayer {
public:
    V4l2CaptureLayer();
    ~V4l2CaptureLayer() override;

    int ListDevices() override;
    std::string DeviceName(int device) override;
    bool Open(int device, int width, int height) override;
    void Close(int device) override;
    int Width(int device) override;
    int Height(int device) override;
    bool IsFrameNew(int device) override;
    bool CopyPixels(int device, unsigned char* buffer, size_t bufferSize) override;
    bool FrameSizes(int device, std::vector<std::pair<int, int>>& sizes) override;
    bool ReadSetting(int device, int property, CamRange& range) override;
    bool WriteSetting(int device, int property, int value, int flags) override;

private:
    V4l2Device* At(int device);
    std::vector<std::string> paths_;
    std::vector<std::string> names_;
    std::array<std::unique_ptr<V4l2Device>, MaxDevices> open_;
};
