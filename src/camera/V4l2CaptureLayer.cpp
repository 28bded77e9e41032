/*
 * Finds the capture nodes, opens them and carries their frames from the driver's buffers to the
 * caller. The layer keeps the paths and names of the latest listing and one V4l2Device per open
 * index, so ListDevices has to run before Open can succeed. In an open device a thread dequeues a
 * buffer, converts it and swaps the result into frame_ under a mutex; the caller's side polls an
 * atomic flag and copies under the same mutex. Picture controls bypass the thread and go straight
 * to the device's descriptor.
 */
#include "camera/V4l2CaptureLayer.h"

#include "camera/FrameConvert.h"
#include "core/Logging.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A signal can interrupt the call before it has done its work, so EINTR repeats it. Other failures
// return with errno still set for the caller.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do r = v4l2_ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// The control of each property number, and the control that sets it automatically.
struct ControlMap {
    // An id of 0 means there is no such control; ControlPresent turns it down without asking the
    // device.
    std::uint32_t value, automatic;
};
// Indexed by property number, so the order of the rows matters and callers check for 0 .. 9 first.
constexpr ControlMap Controls[10] = {
    {V4L2_CID_BRIGHTNESS, 0},
    {V4L2_CID_CONTRAST, 0},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {V4L2_CID_SATURATION, 0},
    {V4L2_CID_SHARPNESS, 0},
    {V4L2_CID_GAMMA, 0},
    {0, 0},  // ColorEnable
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
};

// Fills q with the control's range, which is meaningful only when the result is true. A control
// the driver knows but marks as disabled counts as absent.
bool ControlPresent(int fd, std::uint32_t id, v4l2_queryctrl& q)
{
    if (!id) return false;
    std::memset(&q, 0, sizeof q);
    q.id = id;
    return Ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
}

bool GetControl(int fd, std::uint32_t id, int& value)
{
    v4l2_control c{};
    c.id = id;
    if (Ioctl(fd, VIDIOC_G_CTRL, &c) != 0) return false;
    value = c.value;
    return true;
}

bool SetControl(int fd, std::uint32_t id, int value)
{
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return Ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
}

bool ListSizes(int fd, std::vector<std::pair<int, int>>& sizes)
{
    sizes.clear();
    v4l2_frmsizeenum e{};
    e.pixel_format = V4L2_PIX_FMT_RGB24;
    // The driver signals the end of the list by failing on the first index past it, so a failing
    // call here is the normal way out.
    for (e.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) == 0; ++e.index) {
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(int(e.discrete.width), int(e.discrete.height));
        } else {
            // A stepwise or continuous range comes as a single entry; its two ends are listed for
            // it.
            sizes.emplace_back(int(e.stepwise.max_width), int(e.stepwise.max_height));
            sizes.emplace_back(int(e.stepwise.min_width), int(e.stepwise.min_height));
            break;
        }
    }
    // Largest area first, the order that Start's search for a fitting size depends on.
    std::sort(sizes.begin(), sizes.end(), [](auto a, auto b) { return a.first * a.second > b.first * b.second; });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return !sizes.empty();
}

} // namespace

// One open device: its buffers and the thread that takes their frames.
class V4l2Device {
public:
    ~V4l2Device() { Stop(); }

    // Follows the V4L2 order of format, buffers, queueing and stream-on, and starts the thread
    // last, when the fields it reads are filled in. A step that fails once the node is open goes
    // through Fail, which undoes the steps before it.
    bool Start(const std::string& path, int width, int height)
    {
        // Non-blocking, so a dequeue with no frame ready returns EAGAIN instead of holding up the
        // thread and, with it, Stop.
        fd_ = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) return false;
        std::vector<std::pair<int, int>> sizes;
        if (ListSizes(fd_, sizes)) {
            // The largest size within the request, else the smallest.
            std::pair<int, int> chosen = sizes.back();
            // With 1280 x 720, 640 x 480 and 320 x 240 offered, a request for 800 x 600 takes 640
            // x 480, and one for 100 x 100 falls back to 320 x 240.
            for (const auto& s : sizes)
                if (s.first <= width && s.second <= height) {
                    chosen = s;
                    break;
                }
            width = chosen.first;
            height = chosen.second;
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = std::uint32_t(std::clamp(width, 1, 16384));
        fmt.fmt.pix.height = std::uint32_t(std::clamp(height, 1, 16384));
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return Fail("VIDIOC_S_FMT");
        // The driver may change the size and line length it was asked for, so its answer is kept,
        // and Width, Height and Run go by that.
        format_ = fmt.fmt.pix;
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another number of buffers than requested, so the loop below runs to
        // the returned count.
        if (Ioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return Fail("VIDIOC_REQBUFS");
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Ioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) return Fail("VIDIOC_QUERYBUF");
            void* p = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED) return Fail("mmap");
            // Recorded before queueing, so that Stop also unmaps this buffer if VIDIOC_QBUF fails.
            // The position in maps_ equals the buffer index, which Run uses to find the data.
            maps_.push_back({p, b.length});
            if (Ioctl(fd_, VIDIOC_QBUF, &b) != 0) return Fail("VIDIOC_QBUF");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) return Fail("VIDIOC_STREAMON");
        streaming_ = true;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    // Joins the thread before releasing anything, since Run uses the mappings and the descriptor
    // without a lock. A second call, such as the destructor's after Fail, finds fd_ at -1 and
    // releases nothing twice. stop_ is not reset, so an object serves for one Start.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) {
            if (streaming_) {
                v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                Ioctl(fd_, VIDIOC_STREAMOFF, &type);
            }
            for (const auto& m : maps_) v4l2_munmap(m.first, m.second);
            maps_.clear();
            v4l2_close(fd_);
            fd_ = -1;
        }
    }

    int Fd() const { return fd_; }
    int Width() const { return int(format_.width); }
    int Height() const { return int(format_.height); }
    // Reading and clearing in one atomic step keeps a frame that arrives at the same moment from
    // being wiped unseen.
    bool IsFrameNew() { return fresh_.exchange(false); }

    bool Copy(unsigned char* buffer, size_t size)
    {
        std::lock_guard lock(mutex_);
        if (frame_.empty() || frame_.size() > size) return false;
        std::memcpy(buffer, frame_.data(), frame_.size());
        return true;
    }

private:
    bool Fail(const char* what)
    {
        // Logged before Stop, whose own system calls may overwrite errno.
        LogMessage(LogUserWarning, "Camera: %s failed: %s", what, std::strerror(errno));
        Stop();
        return false;
    }

    void Run()
    {
        std::vector<std::uint8_t> rgb;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The time limit of 100 ms lets the loop look at stop_ again when the device sends
            // nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
                // With a lasting error poll can return at once on each turn, and the pause keeps
                // the loop from spinning. EAGAIN just means no frame was ready.
                if (errno != EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (b.index < maps_.size()) {
                // The byte count comes from the driver and is capped at the mapped length, because
                // ConvertFrame takes it as the readable size.
                DeviceFrame f{format_.pixelformat, int(format_.width), int(format_.height), int(format_.bytesperline),
                              static_cast<const std::uint8_t*>(maps_[b.index].first),
                              std::min<size_t>(b.bytesused, maps_[b.index].second)};
                // Conversion works on the thread's own vector outside the lock, so Copy waits for
                // no more than a swap.
                if (ConvertFrame(f, rgb)) {
                    {
                        std::lock_guard lock(mutex_);
                        frame_.swap(rgb);
                    }
                    // Set after the swap, so a caller who sees the flag finds this frame or a
                    // newer one.
                    fresh_ = true;
                }
            }
            // The buffer goes back even if its frame was rejected; otherwise the driver would run
            // out of buffers and the stream would stall.
            Ioctl(fd_, VIDIOC_QBUF, &b);
        }
    }

    int fd_ = -1;
    bool streaming_ = false;
    v4l2_pix_format format_{};
    std::vector<std::pair<void*, size_t>> maps_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fresh_{false};
    std::mutex mutex_;
    std::vector<std::uint8_t> frame_;
};

// Constructor and destructor are defined here, where V4l2Device is complete, as the unique_ptr
// members need the full type to delete it.
V4l2CaptureLayer::V4l2CaptureLayer() = default;
V4l2CaptureLayer::~V4l2CaptureLayer() = default;

int V4l2CaptureLayer::ListDevices()
{
    paths_.clear();
    names_.clear();
    for (int i = 0; i < MaxDevices; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
        // Skipped nodes leave no gap in the numbering: if only /dev/video0 and /dev/video2
        // qualify, device 1 is /dev/video2.
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // capabilities covers the physical device as a whole, device_caps this node alone. A
            // camera can have a metadata node beside its capture node, and the narrower field
            // tells them apart.
            const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                paths_.push_back(path);
                // card is a fixed-size array, so the scan for its terminating zero is bounded by
                // its size.
                names_.emplace_back(reinterpret_cast<const char*>(cap.card),
                                    strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
            }
        }
        v4l2_close(fd);
    }
    return int(paths_.size());
}

std::string V4l2CaptureLayer::DeviceName(int device)
{
    if (device < 0 || size_t(device) >= names_.size()) return {};
    return names_[size_t(device)].substr(0, 255);
}

V4l2Device* V4l2CaptureLayer::At(int device)
{
    return device >= 0 && device < MaxDevices ? open_[size_t(device)].get() : nullptr;
}

bool V4l2CaptureLayer::Open(int device, int width, int height)
{
    if (device < 0 || device >= MaxDevices || size_t(device) >= paths_.size() || At(device)) return false;
    auto d = std::make_unique<V4l2Device>();
    // The device enters open_ after a successful start; on failure it is destroyed here and the
    // index still counts as closed.
    if (!d->Start(paths_[size_t(device)], width, height)) return false;
    open_[size_t(device)] = std::move(d);
    return true;
}

void V4l2CaptureLayer::Close(int device)
{
    // Destroying the device joins its thread, so no frame is being taken any more when this
    // returns.
    if (At(device)) open_[size_t(device)].reset();
}

int V4l2CaptureLayer::Width(int device) { return At(device) ? At(device)->Width() : 0; }
int V4l2CaptureLayer::Height(int device) { return At(device) ? At(device)->Height() : 0; }
bool V4l2CaptureLayer::IsFrameNew(int device) { return At(device) && At(device)->IsFrameNew(); }

bool V4l2CaptureLayer::CopyPixels(int device, unsigned char* buffer, size_t bufferSize)
{
    return At(device) && At(device)->Copy(buffer, bufferSize);
}

bool V4l2CaptureLayer::FrameSizes(int device, std::vector<std::pair<int, int>>& sizes)
{
    // An open device is asked through the descriptor it already has; a closed one is opened just
    // for the query.
    if (V4l2Device* d = At(device)) return ListSizes(d->Fd(), sizes);
    if (device < 0 || size_t(device) >= paths_.size()) return false;
    const int fd = v4l2_open(paths_[size_t(device)].c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ListSizes(fd, sizes);
    v4l2_close(fd);
    return ok;
}

bool V4l2CaptureLayer::ReadSetting(int device, int property, CamRange& range)
{
    V4l2Device* d = At(device);
    if (!d || property < 0 || property > 9) return false;
    v4l2_queryctrl q;
    if (!ControlPresent(d->Fd(), Controls[property].value, q)) return false;
    int current = q.default_value;
    if (!GetControl(d->Fd(), q.id, current)) return false;
    int automatic = 0;
    v4l2_queryctrl qa;
    // A missing or unreadable automatic control does not fail the call; the setting is then
    // reported as manual.
    const bool hasAuto = ControlPresent(d->Fd(), Controls[property].automatic, qa) &&
                         GetControl(d->Fd(), qa.id, automatic);
    range = CamRange{q.minimum, q.maximum, q.step, current,
                     hasAuto && automatic ? CamFlags::Automatic : CamFlags::Manual, q.default_value};
    return true;
}

bool V4l2CaptureLayer::WriteSetting(int device, int property, int value, int flags)
{
    V4l2Device* d = At(device);
    if (!d || property < 0 || property > 9) return false;
    v4l2_queryctrl q;
    if (!ControlPresent(d->Fd(), Controls[property].value, q)) return false;
    v4l2_queryctrl qa;
    // Manual wins when both flags are given, and a call with neither counts as manual too.
    const bool automatic = (flags & CamFlags::Automatic) && !(flags & CamFlags::Manual);
    // The switch comes before the value, as a driver may refuse or override a manual value while
    // automatic mode is on. Where a property has no such switch, the Automatic flag has no effect
    // and the value is written.
    if (ControlPresent(d->Fd(), Controls[property].automatic, qa)) {
        if (!SetControl(d->Fd(), qa.id, automatic ? 1 : 0)) return false;
        // In automatic mode the device sets the value itself.
        if (automatic) return true;
    }
    if (value < q.minimum || value > q.maximum) return false;
    return SetControl(d->Fd(), q.id, value);
}

// ---- Factory ---------------------------------------------------------------------------

namespace {
CaptureLayerFactory& Factory()
{
    // Built on first use, so a factory can be set even while other static objects are still being
    // initialised.
    static CaptureLayerFactory factory;
    return factory;
}
} // namespace

void SetCaptureLayerFactory(CaptureLayerFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<CaptureLayer> MakeCaptureLayer()
{
    // Looked up for each new layer, so replacing the factory leaves the layers already built as
    // they are.
    if (Factory()) return Factory()();
    return std::make_unique<V4l2CaptureLayer>();
}
