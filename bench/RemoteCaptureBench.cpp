// Times one capture of a remote-support session on an X server: grabbing the program's
// windows, composing the 1920 x 1080 picture and LZ4-encoding it, against the budget of
// ten captures a second (p95 under 100 ms); the encoding beside `lz4 -b1` on the same
// buffer (the peer's tool, ratio at most 1.2, medians printed). Then, with a relay that
// reads slowly, whether memory stays flat while pictures come faster than they go out.
// Run it on a screen of 1920 x 1080, e.g.
//   Xvfb :57 -screen 0 1920x1080x24 & DISPLAY=:57 build/release/bench/RemoteCaptureBench

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>

#include "BenchTiming.h"
#include "RelayStub.h"
#include "TempDir.h"
#include "ToolkitPump.h"
#include "remotesupport/RemoteSupportSendThread.h"
#include "remotesupportgui/DesktopAccess.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Compression speed (MB/s) that `lz4 -b1` reports for `file`; 0 when it cannot be read.
double Lz4ToolSpeed(const std::string& file)
{
    FILE* pipe = popen(("lz4 -b1 -i3 '" + file + "' 2>&1").c_str(), "r");
    if (!pipe) return 0;
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    const std::regex speed(R"(([0-9.]+) MB/s ,)");
    double last = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), speed); it != std::sregex_iterator(); ++it)
        last = std::stod((*it)[1]);
    return last;
}

// A window filling the screen with a program's kind of content.
wxFrame* ScreenWindow()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "capture", wxPoint(0, 0), wxSize(1920, 1080));
    auto* text = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    for (int i = 0; i < 400; ++i) text->AppendText(wxString::Format("N%d G1 X%.3f Y%.3f F1200\n", i, i * 1.5, i * 0.7));
    frame->Show();
    PumpToolkitUntil([frame] { return frame->IsShownOnScreen(); }, std::chrono::seconds(5));
    PumpToolkitUntil([] { return false; }, std::chrono::milliseconds(300));
    return frame;
}
} // namespace

TEST(RemoteCaptureBench, GrabComposeAndEncodeAgainstTheBudgetAndTheLz4Tool)
{
    wxFrame* frame = ScreenWindow();
    std::vector<double> total, encode;
    RawImage composite;
    for (int round = 0; round < 60; ++round) {
        const auto t0 = Clock::now();
        std::vector<RawImage> items;
        std::string error;
        ASSERT_TRUE(GrabProgramWindows(items, error)) << error;
        composite = ComposeImages(items);
        const auto t1 = Clock::now();
        WindowImage image;
        ASSERT_TRUE(EncodeComposite(composite, image));
        const auto t2 = Clock::now();
        total.push_back(Ms(t0, t2));
        encode.push_back(Ms(t1, t2));
    }
    std::sort(total.begin(), total.end());
    const double p95 = total[total.size() * 95 / 100];
    std::printf("composite %d x %d, grab+compose+encode median %.1f ms, p95 %.1f ms (budget 100 ms)\n",
                composite.Width, composite.Height, Median(total), p95);
    EXPECT_EQ(composite.Width, 1920) << "run on a 1920 x 1080 screen";
    EXPECT_LT(p95, 100.0);

    TempDir dir;
    const std::string file = (dir.Path() / "composite.rgb").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(composite.Rgb.data()),
                                                static_cast<std::streamsize>(composite.Rgb.size()));
    const double toolSpeed = Lz4ToolSpeed(file);
    ASSERT_GT(toolSpeed, 0) << "lz4 (Debian lz4) is needed";
    const double toolMs = composite.Rgb.size() / (toolSpeed * 1e6) * 1e3;
    // As the tool measures: the same buffer again and again (warm in the caches).
    std::vector<double> same;
    for (int round = 0; round < 30; ++round) {
        WindowImage image;
        const auto t0 = Clock::now();
        ASSERT_TRUE(EncodeComposite(composite, image));
        same.push_back(Ms(t0, Clock::now()));
    }
    std::printf("encode in the capture median %.2f ms; on the same buffer median %.2f ms, lz4 -b1 %.2f ms "
                "(%.0f MB/s), ratio %.2f (target at most 1.2)\n",
                Median(encode), Median(same), toolMs, toolSpeed, Median(same) / toolMs);
    EXPECT_LE(Median(same) / toolMs, 1.2);
    frame->Destroy();
    PumpToolkitPending();
}

TEST(RemoteCaptureBench, SlowRelayKeepsMemoryFlatAndOnlyTheNewestFrameWaits)
{
    TempDir dir;
    const auto pki = tlsstub::MakePki(dir.Path(), "bench");
    std::atomic<int> received{0};
    tlsstub::RelayServer relay(pki, [&](tlsstub::RelayPeer& peer) {
        tlsstub::Frame f;
        if (!peer.Read(f)) return;
        peer.Write(MsgViewerReady, {});
        while (peer.Read(f)) {
            if (f.Header.Type == MsgWindowBlob) ++received;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a slow link
        }
    });
    RemoteSupportSendThread sender("localhost", relay.Port(), "T", "", pki.CaFile);
    std::string error;
    ASSERT_TRUE(sender.Start(error)) << error;
    RawImage picture;
    picture.Width = 1920;
    picture.Height = 1080;
    // Noise: a picture that does not compress, so that the link's buffers hold few of them.
    picture.Rgb.resize(size_t(1920) * 1080 * 3);
    uint32_t seed = 12345;
    for (auto& b : picture.Rgb) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    long first = 0, peak = 0;
    const int submitted = 100;
    for (int i = 0; i < submitted; ++i) {
        picture.Rgb[size_t(i) * 3] = static_cast<uint8_t>(i);
        sender.SubmitComposite(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (i == 10) first = ResidentKb();
        peak = std::max(peak, ResidentKb());
    }
    sender.Stop();
    const long growthKb = peak - first;
    std::printf("submitted %d, sent %u, received %d, resident growth after warm-up %ld kB (a picture is %zu kB)\n",
                submitted, sender.FramesSent(), received.load(), growthKb, picture.Rgb.size() / 1024);
    EXPECT_LT(sender.FramesSent(), static_cast<uint32_t>(submitted / 2));
    // A queue of the 100 pictures would take 600 MB.
    EXPECT_LT(growthKb, long(picture.Rgb.size() / 1024) * 5);
}
