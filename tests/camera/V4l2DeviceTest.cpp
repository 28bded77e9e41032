// The V4L2 capture layer on a real device of this machine, where it has one: opened at
// its largest size, its sizes listed, frames grabbed and one control set. Without a
// device the test says so and is skipped.

#include "camera/V4l2CaptureLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(V4l2DeviceTest, OpensListsGrabsAndSetsAControl)
{
    V4l2CaptureLayer layer;
    if (layer.ListDevices() == 0) GTEST_SKIP() << "no V4L2 video capture device on this machine (/dev/video*)";
    EXPECT_FALSE(layer.DeviceName(0).empty());
    ASSERT_TRUE(layer.Open(0, 10000, 10000));
    EXPECT_FALSE(layer.Open(0, 640, 480)) << "already open";
    std::vector<std::pair<int, int>> sizes;
    ASSERT_TRUE(layer.FrameSizes(0, sizes));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(std::pair(layer.Width(0), layer.Height(0)), sizes.front()) << "the largest size";

    std::vector<unsigned char> buffer(size_t(layer.Width(0)) * size_t(layer.Height(0)) * 3);
    int frames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames < 3 && std::chrono::steady_clock::now() < until) {
        if (layer.IsFrameNew(0) && layer.CopyPixels(0, buffer.data(), buffer.size())) ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(frames, 3) << "frames arrive";
    EXPECT_FALSE(layer.CopyPixels(0, buffer.data(), buffer.size() - 1)) << "a short buffer is refused";

    // The first control the device offers, set to its default.
    for (int property = 0; property < 10; ++property) {
        CamRange range;
        if (!layer.ReadSetting(0, property, range)) continue;
        EXPECT_TRUE(layer.WriteSetting(0, property, range.defaultValue, CamFlags::Manual));
        CamRange after;
        ASSERT_TRUE(layer.ReadSetting(0, property, after));
        EXPECT_EQ(after.current, range.defaultValue);
        break;
    }
    layer.Close(0);
    EXPECT_EQ(layer.Width(0), 0);
}
