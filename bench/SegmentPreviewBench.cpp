// The segment editor's contour preview on a large drawing in a real window (on an X
// server: cmake/run-under-xvfb.sh build/release/bench/SegmentPreviewBench): 10,000
// contours of ten lines (100,000 elements) in the editor's pane; one step of a left drag
// (the motion event through the pane's handler: the offset moves and the pane is drawn
// again at once) in turns with the floor, one DrawLines call of the same points in a pane
// of the same size; then what a drag pays once, its press and its release (the pane drawn
// whole). Every timed part lasts until the X server has done its requests, so that no part
// pays for the drawing of the one before. Prints the medians, the time per element and the
// ratio of the step to the floor; target: a drag step within 50 ms, so the drawing follows
// the mouse. 15 rounds.
#include "importgui/DxfDrawPanel.h"

#include "DecagonDrawing.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <wx/dcclient.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Contours = 10000;
constexpr int PiecesPerContour = 10;

// Waits until the X server has done every request sent so far.
void ServerDone() { gdk_display_sync(gdk_display_get_default()); }

double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Decagons of radius 5 on a grid of 20 mm, as one layer's contours.
void FillBenchDrawing(PostProcessor& pp, std::vector<wxPoint>& points)
{
    pp.GetLayer("Contours");
    PPLayer& layer = pp.Layers[0];
    for (int c = 0; c < Contours; ++c) {
        layer.Segments.push_back(DecagonContour(c));
        for (const PPElement& e : layer.Segments.back().Elements) pp.ExtendLayerBounds(0, e.Start);
    }
    pp.ComputeExtents();
    // The floor draws the same points, mapped as the preview maps them into 600 pixels.
    const double s = 599.0 / std::max(pp.Extents.Size.x, pp.Extents.Size.y);
    for (const PPSegment& seg : layer.Segments)
        for (const PPElement& e : seg.Elements)
            points.emplace_back(static_cast<int>((e.End.X - pp.Extents.Min.x) * s),
                                static_cast<int>((e.End.Y - pp.Extents.Min.y) * s));
}

// The floor: a pane that clears itself and draws the points with one DrawLines call.
class FloorPane : public wxPanel {
public:
    FloorPane(wxWindow* parent, const std::vector<wxPoint>& points) : wxPanel(parent, wxID_ANY), points_(points)
    {
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.Clear();
            dc.SetPen(wxPen(wxColour(0, 128, 0), 1, wxPENSTYLE_SOLID));
            dc.DrawLines(static_cast<int>(points_.size()), points_.data());
        });
    }

private:
    const std::vector<wxPoint>& points_;
};

} // namespace

TEST(SegmentPreviewBench, DragStepOverHundredThousandElements)
{
    PostProcessor pp;
    std::vector<wxPoint> points;
    FillBenchDrawing(pp, points);

    auto* editor = new dxfDrawPanel(nullptr, pp);
    editor->Show();
    BasicDrawPane* pane = editor->Preview();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition, editor->GetSize());
    auto* floor = new FloorPane(frame, points);
    frame->Show();
    PumpUntil([&] { return pane->IsShownOnScreen() && floor->IsShownOnScreen(); });
    floor->SetSize(pane->GetSize());
    PumpPending();

    const auto motion = [&](int x, int y) {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(wxPoint(x, y));
        move.SetLeftDown(true);
        pane->ProcessWindowEvent(move);
    };
    const auto button = [&](wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        pane->ProcessWindowEvent(event);
    };
    // Runs `work` and waits for the X server; its time in seconds.
    const auto timed = [](const auto& work) {
        ServerDone();
        const auto t0 = Clock::now();
        work();
        ServerDone();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };

    // The steps of one drag, in turns with the floor.
    std::vector<double> steps;
    std::vector<double> floors;
    const int rounds = 15;
    button(wxEVT_LEFT_DOWN, 100, 100);
    for (int r = 0; r < rounds; ++r) {
        steps.push_back(timed([&] { motion(100 + (r % 2 ? -1 : 1), 100); }));
        PumpPending();
        floors.push_back(timed([&] {
            floor->Refresh(false);
            floor->Update();
        }));
        PumpPending();
    }
    button(wxEVT_LEFT_UP, 100, 100);
    PumpPending();

    // What a drag pays besides its steps: the press draws the picture that the steps move,
    // the release draws the pane whole on the window (the picture at rest).
    std::vector<double> presses;
    std::vector<double> releases;
    for (int r = 0; r < rounds; ++r) {
        presses.push_back(timed([&] { button(wxEVT_LEFT_DOWN, 100, 100); }));
        motion(101, 100);
        releases.push_back(timed([&] { button(wxEVT_LEFT_UP, 101, 100); }));
        PumpPending();
    }

    const double step = MedianOf(steps);
    const double lines = MedianOf(floors);
    const int elements = Contours * PiecesPerContour;
    std::printf("drawing: %d contours, %d elements; pane %dx%d; %d rounds\n", Contours, elements, pane->GetSize().x,
                pane->GetSize().y, rounds);
    std::printf("drag_step_ms %.1f (%.3f us per element; target <= 50 ms: %s)\n", step * 1e3,
                step * 1e6 / elements, step <= 0.050 ? "met" : "missed");
    std::printf("drawlines_floor_ms %.1f (%.3f us per element)\n", lines * 1e3, lines * 1e6 / elements);
    std::printf("ratio %.2f\n", step / lines);
    std::printf("press_ms %.1f release_ms %.1f (once per drag: the picture drawn, the pane drawn whole)\n",
                MedianOf(presses) * 1e3, MedianOf(releases) * 1e3);

    editor->Destroy();
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}
