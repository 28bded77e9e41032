// libFuzzer target over a frame's way from the device to the camera's picture: the
// conversion of what a V4L2 device hands over (its pixel format, size, line length and
// byte count, all taken from the input) and the grab that copies the newest frame into
// the camera's buffer while the device reports a size of its own. These must hold:
// - a conversion succeeds exactly when the frame holds a whole picture, and then gives
//   width x height x 3 bytes (RGB24 as sent, GREY with equal channels);
// - a grab never reads or writes outside a buffer (the sanitizers watch), and a picture it
//   takes has the size the device reported.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/camera/frame_fuzz -max_total_time=600 CORPUS_DIR tests/data/camera/frame-fuzz-seeds

#include "camera/CameraSet.h"
#include "camera/FrameConvert.h"
#include "core/ParaFile.h"

#include "FuzzFolder.h"

#include <linux/videodev2.h>

#include <cstring>

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "frame_fuzz", what); }

// A device whose reported size and frame come from the input.
class FuzzLayer : public CaptureLayer {
public:
    int width = 0, height = 0;
    std::vector<std::uint8_t> frame;
    int ListDevices() override { return 1; }
    std::string DeviceName(int) override { return "fuzz"; }
    bool Open(int, int, int) override { return true; }
    void Close(int) override {}
    int Width(int) override { return width; }
    int Height(int) override { return height; }
    bool IsFrameNew(int) override { return true; }
    bool CopyPixels(int, unsigned char* buffer, size_t size) override
    {
        if (frame.empty() || frame.size() > size) return false;
        std::memcpy(buffer, frame.data(), frame.size());
        return true;
    }
    bool FrameSizes(int, std::vector<std::pair<int, int>>&) override { return false; }
    bool ReadSetting(int, int, CamRange&) override { return false; }
    bool WriteSetting(int, int, int, int) override { return false; }
};

std::uint16_t Take16(const uint8_t*& data, size_t& size)
{
    std::uint16_t v = 0;
    for (int i = 0; i < 2 && size; ++i, ++data, --size) v = std::uint16_t(v << 8 | *data);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::uint32_t Formats[] = {V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_YUYV,
                                            V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_MJPEG};
    if (size < 1) return 0;
    const std::uint32_t format = Formats[data[0] % 5];
    ++data;
    --size;
    // Sizes up to 1023 (the top bits may ask for more than fits), a line length and the
    // byte count the device claims.
    DeviceFrame f;
    f.pixelFormat = format;
    f.width = Take16(data, size) % 1100;
    f.height = Take16(data, size) % 1100;
    f.bytesPerLine = Take16(data, size) % 4000;
    const std::uint16_t claimed = Take16(data, size);
    const int reportedWidth = Take16(data, size) % 1100, reportedHeight = Take16(data, size) % 1100;
    f.data = data;
    f.bytesUsed = std::min<size_t>(size, claimed);

    std::vector<std::uint8_t> rgb;
    const bool converted = ConvertFrame(f, rgb);
    const int bpp = format == V4L2_PIX_FMT_GREY ? 1 : format == V4L2_PIX_FMT_YUYV ? 2 : 3;
    const size_t packed = size_t(f.width) * size_t(bpp);
    const size_t line = f.bytesPerLine ? size_t(f.bytesPerLine) : packed;
    const bool whole = format != V4L2_PIX_FMT_MJPEG && f.width > 0 && f.height > 0 && line >= packed &&
                       !(format == V4L2_PIX_FMT_YUYV && f.width % 2) &&
                       f.bytesUsed >= line * size_t(f.height - 1) + packed;
    Check(converted == whole, "a conversion succeeds exactly for a whole picture");
    if (converted) {
        Check(rgb.size() == size_t(f.width) * size_t(f.height) * 3, "the picture has its size");
        if (format == V4L2_PIX_FMT_RGB24) Check(std::memcmp(rgb.data(), data, 3) == 0, "RGB24 comes as sent");
        if (format == V4L2_PIX_FMT_GREY) Check(rgb[0] == rgb[1] && rgb[1] == rgb[2], "grey stays grey");
    }

    // The grab: the device reports its own size, whatever frame it holds.
    auto owned = std::make_unique<FuzzLayer>();
    FuzzLayer* layer = owned.get();
    layer->width = reportedWidth;
    layer->height = reportedHeight;
    layer->frame = rgb;
    CameraSet set(std::move(owned));
    static ParaFile empty(ParaFile::KeyFile);
    if (set.Start(empty) != 1) return 0;
    if (set.GrabFrame(1)) {
        const CamImage& picture = set.Frame(0).lastImage;
        Check(picture.Width() == reportedWidth && picture.Height() == reportedHeight, "the grab takes the reported size");
        CamImage shown = picture;
        set.ProcessImage(0, shown, 100, 100);
        Check(!shown.IsOk() || (shown.Width() <= 100 && shown.Height() <= 100), "the picture fits its target");
    }
    return 0;
}
