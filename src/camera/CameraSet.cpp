/*
 * Runs the opened cameras from start to settings file, with cameras_ and frames_ as parallel
 * lists: camera n has its settings and its frame record at position n - 1. Start opens the devices
 * and applies the stored configuration. After that a caller asks IsGrabDue, lets GrabFrame copy
 * the newest picture, asks TakeRedraw whether a display slot is out of date, and passes a picture
 * through ProcessImage. Calls to the capture layer use the device index kept in CamParams, which
 * differs from the list position once a device has failed to open.
 */
#include "camera/CameraSet.h"

#include "core/ParaFile.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// A steady clock does not jump when the system time is set. Cut to 32 bits the tick wraps after
// about 49.7 days, which IsGrabDue allows for.
std::uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Asked for in both directions when Start opens a device, and the starting value for the stored
// size in LoadConfig.
constexpr int LargestSize = 10000;

std::string Key(const char* base, int index) { return MakeIndexedKey(base, index); }
// Camera 3 with suffix "-val:" gives the base "Cam03-val:", to which MakeIndexedKey adds the
// setting's index. The camera number is 0-based. The buffer holds the prefix for any int, as the
// longest, "Cam-2147483648", has 14 characters.
std::string SettingKey(int camera, const char* suffix, int index)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Cam%02d", camera);
    return MakeIndexedKey(std::string(prefix) + suffix, index);
}

bool ReadInt(ParaFile& f, const std::string& key, int& v) { return GetParaInt(f, key, v); }
bool ReadDouble(ParaFile& f, const std::string& key, double& v) { return GetParaDouble(f, key, v); }
void RemoveIfPresent(ParaFile& f, const std::string& key)
{
    if (f.FindKey(key) >= 0) f.RemoveKey(key);
}

// Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
CamRgb LowBytes(int r, int g, int b) { return {std::uint8_t(r & 0xff), std::uint8_t(g & 0xff), std::uint8_t(b & 0xff)}; }

} // namespace

// Takes over the layer but opens nothing; the cameras come with Start.
CameraSet::CameraSet(std::unique_ptr<CaptureLayer> layer) : layer_(std::move(layer)), clock_(SteadyMilliseconds)
{
}

// Goes through cameras_ and not count_, because RemoveConfig sets count_ to 0 while the devices
// stay open. The closing has to happen in this body: members are destroyed in reverse order, so
// frames_ would go before layer_.
CameraSet::~CameraSet()
{
    // Closing every device stops the layer's threads before the frames go.
    for (const CamParams& c : cameras_) layer_->Close(c.GetDeviceIndex());
}

int CameraSet::Start(ParaFile& config)
{
    count_ = 0;
    // Pointers handed out earlier by Camera() point into this vector and end here.
    cameras_.clear();
    const int devices = std::min(layer_->ListDevices(), MaxCameras);
    for (int device = 0; device < devices; ++device) {
        // A device that fails to open takes no number. If device 1 of 0, 1 and 2 fails, camera 1
        // is device 0 and camera 2 is device 2.
        if (!layer_->Open(device, LargestSize, LargestSize)) continue;
        cameras_.emplace_back(device, *layer_);
        // A fresh record drops the old picture and puts the grab interval back to 200.
        frames_[size_t(count_)] = CamFrame();
        ++count_;
    }
    // Has to follow the loop, as LoadConfig works on count_ and cameras_ and may re-open devices
    // at their stored size.
    if (count_ > 0) LoadConfig(config);
    return count_;
}

// ---- Per-camera settings ----------------------------------------------------------------

std::string CameraSet::GetCamName(int n) const { return Valid(n) ? Cam(n).GetCamName() : std::string(); }

bool CameraSet::SetCamName(int n, const std::string& name)
{
    if (!Valid(n)) return false;
    Cam(n).SetCamName(name);
    return true;
}

std::string CameraSet::GetDeviceName(int n) const { return Valid(n) ? Cam(n).GetDeviceName() : std::string(); }

int CameraSet::GetImageFlags(int n, double& angle) const
{
    // No flags means no image operations; angle keeps the caller's value.
    if (!Valid(n)) return 0;
    int flags = 0;
    Cam(n).GetImageFlags(flags, angle);
    return flags;
}

void CameraSet::SetImageFlags(int n, int flags, double angle)
{
    if (Valid(n)) Cam(n).SetImageFlags(flags, angle);
}

bool CameraSet::GetCrossHair(int n, CamRgb& colour) const
{
    // A number out of range is answered with "on", the state a new CamParams has, and colour is
    // left alone. GetCircle answers "off" in the same way.
    if (!Valid(n)) return true;
    colour = Cam(n).GetCrossColour();
    return Cam(n).IsCrossOn();
}

void CameraSet::SetCrossHair(int n, bool on, int r, int g, int b)
{
    if (Valid(n)) Cam(n).SetCrossHair(on, LowBytes(r, g, b));
}

void CameraSet::GetCrossPos(int n, double& x, double& y) const
{
    if (Valid(n)) Cam(n).GetCrossPos(x, y);
}

void CameraSet::SetCrossPos(int n, double x, double y)
{
    if (Valid(n)) Cam(n).SetCrossPos(x, y);
}

bool CameraSet::GetCircle(int n, CamRgb& colour) const
{
    if (!Valid(n)) return false;
    colour = Cam(n).GetCircleColour();
    return Cam(n).IsCircleOn();
}

void CameraSet::SetCircle(int n, bool on, CamRgb colour)
{
    if (Valid(n)) Cam(n).SetCircle(on, colour);
}

double CameraSet::GetCircleRadius(int n) const { return Valid(n) ? Cam(n).GetCircleRadius() : 0.0; }

void CameraSet::SetCircleRadius(int n, double radius)
{
    if (Valid(n)) Cam(n).SetCircleRadius(radius);
}

// The range check comes first, since Cam(n) indexes the vector without checking.
bool CameraSet::GetFirstSetting(int n, CamSetting& s) { return Valid(n) && Cam(n).GetFirstSetting(s); }
bool CameraSet::GetNextSetting(int n, CamSetting& s) { return Valid(n) && Cam(n).GetNextSetting(s); }
bool CameraSet::SetSetting(int n, int id, int value, int flags) { return Valid(n) && Cam(n).SetSetting(id, value, flags); }

// ---- Display slots ----------------------------------------------------------------------

int CameraSet::AttachDisplay(int n, void* target, int kind)
{
    if (!Valid(n)) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        CamDisplaySlot& s = slots_[size_t(i)];
        if (s.inUse) continue;
        // Clears what the previous target was shown. The shown size of -1 x -1 then makes the
        // first TakeRedraw with a valid frame answer true. A size set before attaching is lost
        // here too, so SetDisplaySize belongs after it.
        s = CamDisplaySlot();
        s.target = target;
        s.kind = kind;
        s.camera = n;
        s.inUse = true;
        // The slot number is 0-based, unlike the camera number stored in the slot.
        return i;
    }
    return -1;
}

void CameraSet::DetachDisplay(int slot)
{
    if (slot >= 0 && slot < SlotCount && slots_[size_t(slot)].inUse) slots_[size_t(slot)] = CamDisplaySlot();
}

void CameraSet::SetDisplaySize(int slot, int width, int height)
{
    if (slot < 0 || slot >= SlotCount) return;
    slots_[size_t(slot)].width = width;
    slots_[size_t(slot)].height = height;
}

bool CameraSet::TakeRedraw(int slot, int width, int height)
{
    // The slot must be 0 to 9; the index is not checked here.
    CamDisplaySlot& s = slots_[size_t(slot)];
    // The camera number is checked again because count_ may have changed since the slot was
    // attached.
    if (!s.inUse || !Valid(s.camera)) return false;
    const CamFrame& f = frames_[size_t(s.camera - 1)];
    // After a failed copy there is nothing to draw, so the target keeps what it shows.
    if (!f.valid) return false;
    const unsigned generation = Cam(s.camera).Generation();
    if (s.shownSerial == f.serial && s.shownGeneration == generation && s.shownWidth == width &&
        s.shownHeight == height)
        return false;
    // Marked as shown before anything is drawn: a caller that gets true must draw, because the
    // same question then answers false until the frame, the settings or the size change.
    s.shownSerial = f.serial;
    s.shownGeneration = generation;
    s.shownWidth = width;
    s.shownHeight = height;
    return true;
}

// ---- Frames -----------------------------------------------------------------------------

bool CameraSet::IsGrabDue(int n) const
{
    if (!Valid(n)) return false;
    // The signed difference makes the comparison work across the wrap. With lastGrab 4294967200
    // and interval 200 the deadline wraps to 104: tick 4294967290 gives -110, not due, and tick
    // 105 gives 1, due. At exactly 104 the grab is not due yet.
    const CamFrame& f = frames_[size_t(n - 1)];
    // Unsigned 32-bit arithmetic: the tick may wrap.
    return std::int32_t(Now() - (f.lastGrab + std::uint32_t(f.grabInterval))) > 0;
}

bool CameraSet::GrabFrame(int n)
{
    if (!Valid(n)) return false;
    const int device = Cam(n).GetDeviceIndex();
    // Without a new frame the record stays as it is, so the last picture remains valid.
    if (!layer_->IsFrameNew(device)) return false;
    CamFrame& f = frames_[size_t(n - 1)];
    const int w = layer_->Width(device), h = layer_->Height(device);
    // Sized to the size the device is open at now (a re-open may have made it larger).
    const size_t bytes = size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 3;
    // Resized only when the capture size changes, so frames of equal size reuse the memory; 640 x
    // 480 takes 921600 bytes.
    if (f.buffer.size() != bytes) f.buffer.resize(bytes);
    if (bytes == 0 || !layer_->CopyPixels(device, f.buffer.data(), f.buffer.size())) {
        f.valid = false;
        return false;
    }
    f.lastImage.Assign(w, h, f.buffer.data());
    f.valid = f.lastImage.IsOk();
    if (!f.valid) return false;
    // Set only after a successful grab, so a failed one leaves the camera due and it can be tried
    // again at once.
    f.lastGrab = Now();
    ++f.serial;
    return true;
}

void CameraSet::ProcessImage(int index, CamImage& image, int targetWidth, int targetHeight) const
{
    // The index is 0-based here; outside the list the image comes back unprocessed.
    if (index < 0 || index >= count_) return;
    ProcessCamImage(cameras_[size_t(index)], image, targetWidth, targetHeight);
}

// ---- Capture sizes ------------------------------------------------------------------------

void CameraSet::GetHWResolution(int n, int& width, int& height)
{
    if (!Valid(n)) return;
    width = layer_->Width(Cam(n).GetDeviceIndex());
    height = layer_->Height(Cam(n).GetDeviceIndex());
}

bool CameraSet::SetHWResolution(int n, int width, int height)
{
    if (!Valid(n)) return false;
    const int device = Cam(n).GetDeviceIndex();
    // Read before Close, so that the fallback has the size the device was open at.
    const int oldWidth = layer_->Width(device), oldHeight = layer_->Height(device);
    layer_->Close(device);
    if (layer_->Open(device, width, height)) return true;
    // The picture goes on at the size it had.
    if (oldWidth > 0 && oldHeight > 0) layer_->Open(device, oldWidth, oldHeight);
    // Also returned when the old size could be opened again: false means the requested size is not
    // in use.
    return false;
}

int CameraSet::GetGrabInterval(int n) const { return Valid(n) ? frames_[size_t(n - 1)].grabInterval : -1; }

bool CameraSet::SetGrabInterval(int n, int milliseconds)
{
    // The upper limit also keeps the interval far below half the 32-bit range that the signed
    // comparison in IsGrabDue relies on.
    if (!Valid(n) || milliseconds < 1 || milliseconds > 10000) return false;
    frames_[size_t(n - 1)].grabInterval = milliseconds;
    return true;
}

bool CameraSet::EnumerateResolutions(int n, int& count, std::pair<int, int>* sizes)
{
    // A capacity below MaxSizes is refused. On a false return count and sizes keep the caller's
    // values.
    if (!Valid(n) || count < MaxSizes || !sizes) return false;
    std::vector<std::pair<int, int>> found;
    if (!layer_->FrameSizes(Cam(n).GetDeviceIndex(), found)) return false;
    std::vector<std::pair<int, int>> distinct;
    // Drops empty and repeated sizes. From 640x480, 1280x720, 640x480 and 1280x960 three remain,
    // which the sort puts as 1280x960, 1280x720, 640x480: by width, then by height.
    for (const auto& s : found)
        if (s.first > 0 && s.second > 0 && std::find(distinct.begin(), distinct.end(), s) == distinct.end())
            distinct.push_back(s);
    std::stable_sort(distinct.begin(), distinct.end(), [](auto a, auto b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    if (distinct.empty()) return false;
    // More sizes than the caller has room for are cut off at the small end, as the largest come
    // first.
    count = std::min(count, int(distinct.size()));
    std::copy_n(distinct.begin(), count, sizes);
    return true;
}

// ---- Settings file ------------------------------------------------------------------------

void CameraSet::LoadConfig(ParaFile& file)
{
    for (int i = 0; i <= 9 && i < count_; ++i) {
        CamParams& cam = cameras_[size_t(i)];
        std::string name, deviceName;
        // Both names must be there for an entry to count; the first camera without them ends the
        // loading, for later cameras too. Entries belong to cameras by list position.
        if (!GetParaString(file, Key("CamName:", i), name) || !GetParaString(file, Key("CamDevName:", i), deviceName))
            return;
        cam.SetCamName(name);
        int on = 0, r = 0, g = 0, b = 0;
        // The switch and all three colour parts are needed, otherwise the cross-hair stays as it
        // was. The circle below is put back to off and green instead.
        if (ReadInt(file, Key("CamCross:", i), on) && ReadInt(file, Key("CamCross_R:", i), r) &&
            ReadInt(file, Key("CamCross_G:", i), g) && ReadInt(file, Key("CamCross_B:", i), b))
            cam.SetCrossHair(on != 0, LowBytes(r, g, b));
        double x = 50.0, y = 50.0;
        ReadDouble(file, Key("CamCrossX:", i), x);
        ReadDouble(file, Key("CamCrossY:", i), y);
        cam.SetCrossPos(x, y);
        if (ReadInt(file, Key("CamCircle:", i), on) && ReadInt(file, Key("CamCircle_R:", i), r) &&
            ReadInt(file, Key("CamCircle_G:", i), g) && ReadInt(file, Key("CamCircle_B:", i), b))
            cam.SetCircle(on != 0, LowBytes(r, g, b));
        else
            cam.SetCircle(false, CamRgb{0, 255, 0});
        double radius = 10.0;
        ReadDouble(file, Key("CamCircleRad:", i), radius);
        cam.SetCircleRadius(radius);
        int flags = 0;
        double angle = 0.0;
        if (ReadInt(file, Key("CamFlags:", i), flags) && ReadDouble(file, Key("CamAngle:", i), angle))
            cam.SetImageFlags(flags, angle);
        int w = LargestSize, h = LargestSize;
        ReadInt(file, Key("HWResX:", i), w);
        ReadInt(file, Key("HWResY:", i), h);
        // Closes and opens the device again, so it comes before the picture controls below, which
        // are then written to the device as it is open now. The method takes the 1-based number.
        SetHWResolution(i + 1, w, h);
        int settings = 0;
        if (ReadInt(file, Key("ParameterCnt:", i), settings))
            for (int j = 0; j < settings; ++j) {
                int id = 0, value = 0, settingFlags = 0;
                if (ReadInt(file, SettingKey(i, "-ID:", j), id) && ReadInt(file, SettingKey(i, "-val:", j), value) &&
                    ReadInt(file, SettingKey(i, "-flag:", j), settingFlags))
                    cam.SetSetting(id, value, settingFlags);
            }
    }
}

void CameraSet::SaveConfig(ParaFile& file)
{
    for (int i = 0; i < count_; ++i) {
        CamParams& cam = cameras_[size_t(i)];
        int flags = 0;
        double angle = 0.0;
        cam.GetImageFlags(flags, angle);
        double x = 0.0, y = 0.0;
        cam.GetCrossPos(x, y);
        const CamRgb cross = cam.GetCrossColour(), circle = cam.GetCircleColour();
        SetParaString(file, Key("CamName:", i), cam.GetCamName());
        SetParaString(file, Key("CamDevName:", i), cam.GetDeviceName());
        SetParaInt(file, Key("CamFlags:", i), flags);
        SetParaDouble(file, Key("CamAngle:", i), angle);
        SetParaInt(file, Key("CamCross:", i), cam.IsCrossOn() ? 1 : 0);
        SetParaInt(file, Key("CamCross_R:", i), cross.r);
        SetParaInt(file, Key("CamCross_G:", i), cross.g);
        SetParaInt(file, Key("CamCross_B:", i), cross.b);
        SetParaDouble(file, Key("CamCrossX:", i), x);
        SetParaDouble(file, Key("CamCrossY:", i), y);
        SetParaInt(file, Key("CamCircle:", i), cam.IsCircleOn() ? 1 : 0);
        SetParaInt(file, Key("CamCircle_R:", i), circle.r);
        SetParaInt(file, Key("CamCircle_G:", i), circle.g);
        SetParaInt(file, Key("CamCircle_B:", i), circle.b);
        SetParaDouble(file, Key("CamCircleRad:", i), cam.GetCircleRadius());
        int w = 0, h = 0;
        // Stores the size the layer reports, not the one that was asked for.
        GetHWResolution(i + 1, w, h);
        SetParaInt(file, Key("HWResX:", i), w);
        SetParaInt(file, Key("HWResY:", i), h);
        int j = 0;
        CamSetting s;
        // Uses the camera's own cursor, so a walk through GetFirstSetting and GetNextSetting
        // elsewhere is ended by saving. The index j moves on after each stored setting: with two
        // settings it is 0, 1 and ends at 2.
        for (bool more = cam.GetFirstSetting(s); more; more = cam.GetNextSetting(s), ++j) {
            // Stored but not read back; LoadConfig finds a setting by its id.
            SetParaString(file, SettingKey(i, "-Name:", j), s.name);
            SetParaInt(file, SettingKey(i, "-ID:", j), s.id);
            SetParaInt(file, SettingKey(i, "-val:", j), s.current);
            SetParaInt(file, SettingKey(i, "-flag:", j), s.flags);
        }
        // Comes after the loop because j is the number of settings only then; LoadConfig and
        // RemoveConfig use it as their limit.
        SetParaInt(file, Key("ParameterCnt:", i), j);
    }
    WriteOrTell(file);
    wxLogMessage("VideoCam::SaveConfig called");
}

void CameraSet::RemoveConfig(ParaFile& file)
{
    for (int i = 0; i <= 9 && i < count_; ++i) {
        for (const char* base : {"CamName:", "CamDevName:", "CamCross:", "CamCross_R:", "CamCross_G:", "CamCross_B:",
                                 "CamCrossX:", "CamCrossY:", "CamFlags:", "CamAngle:"})
            RemoveIfPresent(file, Key(base, i));
        int settings = 0;
        // The count is read before its key goes, as it tells how many setting keys follow.
        if (ReadInt(file, Key("ParameterCnt:", i), settings)) {
            file.RemoveKey(Key("ParameterCnt:", i));
            for (int j = 0; j < settings; ++j)
                for (const char* suffix : {"-ID:", "-val:", "-flag:"}) RemoveIfPresent(file, SettingKey(i, suffix, j));
        }
        // These size lists have no stored count, so the walk ends at the first index without a
        // "-ResX:" key.
        for (int j = 0; file.FindKey(SettingKey(i, "-ResX:", j)) >= 0; ++j) {
            file.RemoveKey(SettingKey(i, "-ResX:", j));
            RemoveIfPresent(file, SettingKey(i, "-ResY:", j));
        }
        RemoveIfPresent(file, Key("HWResX:", i));
        RemoveIfPresent(file, Key("HWResY:", i));
    }
    // From here on each camera number is out of range and the operations give their failure values
    // until Start runs again.
    count_ = 0;
}
