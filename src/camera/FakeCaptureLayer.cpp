/*
 * Plays the part of camera hardware with two parallel lists, what a device is set up to offer and
 * the state it is in, joined by the index AddDevice returns. Open picks a delivered size,
 * DeliverFrame scales a picture to it and marks it fresh, and IsFrameNew and CopyPixels hand it
 * on. A single non-recursive mutex guards the lists and the write record, so the locking methods
 * must not call one another, and Known expects the lock to be held already.
 */
#include "camera/FakeCaptureLayer.h"

#include <algorithm>
#include <cstring>

FakeCaptureLayer::Device FakeCaptureLayer::Webcam(const std::string& name)
{
    Device d;
    d.name = name;
    d.controls[0] = CamRange{0, 255, 1, 128, CamFlags::Manual, 128};
    d.controls[1] = CamRange{0, 100, 1, 50, CamFlags::Manual, 50};
    return d;
}

int FakeCaptureLayer::AddDevice(Device device)
{
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
    // Grows in step with devices_, because Known checks the length of devices_ alone before either
    // list is indexed.
    states_.emplace_back();
    return int(devices_.size()) - 1;
}

void FakeCaptureLayer::DeliverFrame(int device, const CamImage& picture)
{
    std::lock_guard lock(mutex_);
    if (!Known(device) || !states_[size_t(device)].open) return;
    State& s = states_[size_t(device)];
    CamImage frame = picture;
    if (frame.Width() != s.width || frame.Height() != s.height) {
        // Nearest pixel: the test's picture at the delivered size.
        CamImage scaled(s.width, s.height);
        // Integer scaling picks the source pixel: from a picture 640 wide to a frame 320 wide, x =
        // 319 reads column 638.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                scaled.Set(x, y, picture.At(x * picture.Width() / s.width, y * picture.Height() / s.height));
        frame = std::move(scaled);
    }
    s.frame = std::move(frame);
    // A second picture before the next IsFrameNew replaces the first, and the two count as one new
    // frame.
    s.fresh = true;
}

std::vector<FakeCaptureLayer::Write> FakeCaptureLayer::Writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

int FakeCaptureLayer::OpenCount(int device) const
{
    std::lock_guard lock(mutex_);
    return Known(device) ? states_[size_t(device)].opens : 0;
}

int FakeCaptureLayer::ListDevices()
{
    std::lock_guard lock(mutex_);
    return int(devices_.size());
}

std::string FakeCaptureLayer::DeviceName(int device)
{
    std::lock_guard lock(mutex_);
    return Known(device) ? devices_[size_t(device)].name.substr(0, 255) : std::string();
}

bool FakeCaptureLayer::Open(int device, int width, int height)
{
    std::lock_guard lock(mutex_);
    if (!Known(device) || device >= MaxDevices) return false;
    const Device& d = devices_[size_t(device)];
    State& s = states_[size_t(device)];
    // failSize is compared with the request, not with the size chosen for it. Its default of 0 x 0
    // matches only a request for 0 x 0.
    if (s.open || !d.opens || d.sizes.empty() || d.failSize == std::pair{width, height}) return false;
    // The largest size that fits the request, else the smallest offered.
    std::pair<int, int> chosen = d.sizes.back();
    // Relies on the sizes being listed largest first: a request for 500 x 400 passes over 640 x
    // 480 and takes 320 x 240, while 100 x 100 fits neither and keeps the last entry.
    for (const auto& size : d.sizes)
        if (size.first <= width && size.second <= height && size.first * size.second > 0) {
            chosen = size;
            break;
        }
    // Replacing the whole state drops the frame of an earlier session, so CopyPixels fails until a
    // new picture is delivered. The count of opens is carried over.
    s = State{true, chosen.first, chosen.second, false, CamImage(), s.opens + 1};
    return true;
}

void FakeCaptureLayer::Close(int device)
{
    std::lock_guard lock(mutex_);
    if (!Known(device)) return;
    State& s = states_[size_t(device)];
    // The last frame stays in the state; the cleared open flag is what makes CopyPixels refuse it.
    s.open = false;
    s.width = s.height = 0;
    s.fresh = false;
}

int FakeCaptureLayer::Width(int device)
{
    std::lock_guard lock(mutex_);
    return Known(device) ? states_[size_t(device)].width : 0;
}

int FakeCaptureLayer::Height(int device)
{
    std::lock_guard lock(mutex_);
    return Known(device) ? states_[size_t(device)].height : 0;
}

bool FakeCaptureLayer::IsFrameNew(int device)
{
    std::lock_guard lock(mutex_);
    if (!Known(device)) return false;
    return std::exchange(states_[size_t(device)].fresh, false);
}

bool FakeCaptureLayer::CopyPixels(int device, unsigned char* buffer, size_t bufferSize)
{
    std::lock_guard lock(mutex_);
    if (!Known(device)) return false;
    const State& s = states_[size_t(device)];
    if (!s.open || !s.frame.IsOk() || s.frame.Pixels().size() > bufferSize) return false;
    std::memcpy(buffer, s.frame.Data(), s.frame.Pixels().size());
    return true;
}

bool FakeCaptureLayer::FrameSizes(int device, std::vector<std::pair<int, int>>& sizes)
{
    std::lock_guard lock(mutex_);
    if (!Known(device) || !devices_[size_t(device)].listsSizes) return false;
    sizes = devices_[size_t(device)].sizes;
    return true;
}

bool FakeCaptureLayer::ReadSetting(int device, int property, CamRange& range)
{
    std::lock_guard lock(mutex_);
    if (!Known(device)) return false;
    const auto& controls = devices_[size_t(device)].controls;
    const auto it = controls.find(property);
    if (it == controls.end()) return false;
    range = it->second;
    return true;
}

bool FakeCaptureLayer::WriteSetting(int device, int property, int value, int flags)
{
    std::lock_guard lock(mutex_);
    if (!Known(device)) return false;
    auto& controls = devices_[size_t(device)].controls;
    const auto it = controls.find(property);
    // A refused value leaves the control as it was and is not recorded, so Writes returns the
    // accepted values in the order they came.
    if (it == controls.end() || value < it->second.minimum || value > it->second.maximum) return false;
    it->second.current = value;
    it->second.flags = flags;
    writes_.push_back({device, property, value, flags});
    return true;
}
