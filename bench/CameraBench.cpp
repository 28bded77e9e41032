// The camera's picture work on an X server (cmake/run-under-xvfb.sh
// build/release/bench/CameraBench):
// - a 1920 x 1080 frame through the picture pipeline with a free rotation (30 degrees),
//   the cross-hair and circle, shrunk to fit 640 x 480, in turns with the toolkit's
//   high-quality rescale of the same frame to 640 x 360 alone (the floor). Prints the
//   medians and their ratio; targets: under 16 ms and at most twice the floor.
//   `--rounds N` (default 21) sets the number of turns.
// - the GUI thread's processor time with two display slots attached and no new frame,
//   while a 40 ms timer (as the main window's poll) keeps idle events coming and every
//   idle event runs the camera's update, as the application's idle handler does; target
//   under 1 % of a processor. `--seconds N` (default 10) sets the time watched.
#include "cameragui/VideoCam.h"
#include "camera/FakeCaptureLayer.h"
#include "core/ParaFile.h"
#include "dialogsgui/wxImagePanel.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Option(const char* name, int fallback)
{
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == name) return std::max(1, std::atoi(argv[i + 1].c_str()));
    return fallback;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A camera picture with detail everywhere, so that no step may skip work.
CamImage Scene(int w, int h)
{
    CamImage image(w, h);
    std::mt19937 random(82);
    for (auto& byte : image.Pixels()) byte = std::uint8_t(random());
    return image;
}

// One webcam on the fake frame source, opened at 1920 x 1080.
std::unique_ptr<VideoCam> FakeCamera(FakeCaptureLayer*& fake)
{
    SetCaptureLayerFactory([&fake] {
        auto layer = std::make_unique<FakeCaptureLayer>();
        FakeCaptureLayer::Device d = FakeCaptureLayer::Webcam("Bench Cam");
        d.sizes = {{1920, 1080}};
        layer->AddDevice(d);
        fake = layer.get();
        return layer;
    });
    auto camera = std::make_unique<VideoCam>();
    SetCaptureLayerFactory({});
    return camera;
}

} // namespace

TEST(CameraBench, PipelineAgainstTheToolkitsRescale)
{
    FakeCaptureLayer* fake = nullptr;
    std::unique_ptr<VideoCam> camera = FakeCamera(fake);
    ParaFile none(ParaFile::KeyFile);
    ASSERT_EQ(camera->CameraSet::Start(none), 1);
    camera->SetImageFlags(1, CamImageFlags::FreeRotation, 30.0);
    camera->SetCircle(1, true, CamRgb{0, 255, 0});
    const CamImage frame = Scene(1920, 1080);
    const wxImage floorFrame(1920, 1080, const_cast<unsigned char*>(frame.Data()), true);

    const int rounds = Option("--rounds", 21);
    std::vector<double> pipeline, rescale;
    std::uint64_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        CamImage picture = frame;
        auto start = Clock::now();
        camera->ProcessImage(0, picture, 640, 480);
        pipeline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        checksum += picture.Pixels()[picture.Pixels().size() / 2];
        ASSERT_LE(picture.Width(), 640);
        ASSERT_LE(picture.Height(), 480);

        wxImage copy = floorFrame.Copy();
        start = Clock::now();
        copy.Rescale(640, 360, wxIMAGE_QUALITY_HIGH);
        rescale.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        checksum += copy.GetData()[100];
    }
    const double p = Median(pipeline), r = Median(rescale);
    std::printf("pipeline_ms=%.2f rescale_floor_ms=%.2f ratio=%.2f (targets: under 16 ms, at most 2) checksum=%llu\n",
                p, r, p / r, static_cast<unsigned long long>(checksum));
}

TEST(CameraBench, IdleWithTwoSlotsAndNoNewFrames)
{
    FakeCaptureLayer* fake = nullptr;
    std::unique_ptr<VideoCam> camera = FakeCamera(fake);
    ParaFile none(ParaFile::KeyFile);
    ASSERT_EQ(camera->CameraSet::Start(none), 1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "CameraBench", wxDefaultPosition, wxSize(900, 400));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxImagePanel(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    auto* right = new wxImagePanel(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    row->Add(left, 1, wxEXPAND);
    row->Add(right, 1, wxEXPAND);
    frame->SetSizer(row);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    ASSERT_GE(camera->AttachDisplay(1, left, VideoCam::ImagePanel), 0);
    ASSERT_GE(camera->AttachDisplay(1, right, VideoCam::ImagePanel), 0);
    // One frame, shown in both; then none.
    fake->DeliverFrame(0, Scene(1920, 1080));
    ASSERT_TRUE(PumpUntil([&] {
        camera->Update();
        return left->GetImage().IsOk() && right->GetImage().IsOk();
    }));

    // The same loop without the camera (the floor: the timer and the toolkit's own work),
    // then with it, each for the time watched.
    long updates = 0;
    bool withCamera = false;
    frame->Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
        if (withCamera) {
            camera->Update();
            ++updates;
        }
        e.Skip();
    });
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [](wxTimerEvent&) {});
    poll.Start(40);
    const int seconds = Option("--seconds", 10);
    const auto percent = [seconds] {
        const double cpu0 = ThreadSeconds();
        const auto start = Clock::now();
        PumpUntil([] { return false; }, std::chrono::milliseconds(1000L * seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return 100.0 * (ThreadSeconds() - cpu0) / wall;
    };
    const double floor = percent();
    withCamera = true;
    const double with = percent();
    poll.Stop();
    EXPECT_GT(updates, 0);
    std::printf("idle_gui_thread_percent=%.3f without_camera=%.3f camera_share=%.3f over %d s each, %ld updates "
                "(target: under 1 %%)\n",
                with, floor, with - floor, seconds, updates);
    camera.reset();
    frame->Destroy();
    PumpPending();
}
