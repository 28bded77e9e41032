#pragma once

// A capture layer without hardware, driven by the caller: devices with a name, the sizes
// they offer and their picture controls; frames are handed in as pictures and delivered
// at the size the device is open at (scaled from the picture given). Writes are recorded,
// and failures can be asked for. Thread-safe, so a test may deliver frames from anywhere.

#include "camera/CamImage.h"
#include "camera/CaptureLayer.h"

#include <map>
#include <mutex>

class FakeCaptureLayer : public CaptureLayer {
public:
    struct Device {
        std::string name;
        std::vector<std::pair<int, int>> sizes = {{640, 480}, {320, 240}};  // largest first
        std::map<int, CamRange> controls;
        bool opens = true;              // false: every open fails
        bool listsSizes = true;         // false: FrameSizes fails
        std::pair<int, int> failSize{};  // an open asking for exactly this size fails
    };
    struct Write {
        int device, property, value, flags;
    };

    // A device offering "Brightness" 0..255 and "Contrast" 0..100.
    static Device Webcam(const std::string& name);
    int AddDevice(Device device);
    Device& DeviceAt(int device) { return devices_.at(size_t(device)); }
    // The next frame of the device: the picture scaled to the delivered size.
    void DeliverFrame(int device, const CamImage& picture);
    std::vector<Write> Writes() const;
    int OpenCount(int device) const;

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
    struct State {
        bool open = false;
        int width = 0, height = 0;
        bool fresh = false;
        CamImage frame;
        int opens = 0;
    };
    bool Known(int device) const { return device >= 0 && size_t(device) < devices_.size(); }
    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::vector<State> states_;
    std::vector<Write> writes_;
};
