/*
 * Drives real wxFrames through saving and loading their placement, compares the rectangles the
 * toolkit then reports, and checks that ids out of range are reported. The fixture keeps the
 * created frames so that each test can end with no window left, while each test has its own
 * GuiParameters, so recorded entries do not pass between tests. Shows and moves take effect
 * through the event loop, so the checks on a window follow a pump or a yield.
 */
#include "coregui/WindowPlacement.h"

#include "AssertCapture.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>

namespace {

class WindowPlacement : public testing::Test {
protected:
    void SetUp() override { UseToolkitScreens(); }
    void TearDown() override
    {
        // Destroy on a frame only queues the deletion, so the pump below must run before the
        // windows are really gone.
        for (wxFrame* f : frames_) f->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        // The locator is static and outlives the fixture, so it is cleared once no window is left.
        WindowGeometry::SetScreenLocator(nullptr);
    }

    wxFrame* ShownFrame(const wxPoint& pos, const wxSize& size)
    {
        // The toolkit owns the frame; frames_ only remembers it, so TearDown also reaches it when
        // an ASSERT ends the test early.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "placed", pos, size);
        frames_.push_back(frame);
        frame->Show();
        EXPECT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
        return frame;
    }

    static bool PumpUntilAt(const wxWindow* window, const wxRect& rect)
    {
        // Gives the window two seconds to reach the rectangle and returns false otherwise, so the
        // caller chooses between ASSERT and EXPECT.
        return PumpUntil([&] { return window->GetRect() == rect; }, std::chrono::seconds(2));
    }

    std::vector<wxFrame*> frames_;
};

} // namespace

TEST_F(WindowPlacement, RecordedPlacementIsAppliedToTheNextWindow)
{
    GuiParameters params;
    const wxRect placed(60, 70, 420, 310);
    const wxFrame* first = ShownFrame(placed.GetPosition(), placed.GetSize());
    ASSERT_TRUE(PumpUntilAt(first, placed));
    SaveWindowPosAndSize(first, EditorWindowSizeId, params);
    const WindowGeometry& entry = params.GetWindowGeometry(EditorWindowSizeId);
    ASSERT_TRUE(entry.valid);
    EXPECT_EQ(wxRect(entry.x, entry.y, entry.width, entry.height), placed);
    EXPECT_FALSE(entry.maximised);

    // Starts with another position and another size, so all four numbers must come from the
    // recorded entry.
    wxFrame* second = ShownFrame(wxPoint(300, 300), wxSize(200, 150));
    LoadWindowPosAndSize(second, EditorWindowSizeId, params);
    EXPECT_TRUE(PumpUntilAt(second, placed)) << "at " << second->GetRect().x << "," << second->GetRect().y;

    // The position alone, for windows that keep their own size.
    wxFrame* third = ShownFrame(wxPoint(500, 400), wxSize(200, 150));
    LoadWindowPos(third, EditorWindowSizeId, params);
    EXPECT_TRUE(PumpUntilAt(third, wxRect(placed.GetPosition(), wxSize(200, 150))));
}

TEST_F(WindowPlacement, PlacementOffEveryScreenIsRefused)
{
    // The refusals below mean something only if no display covers this point.
    ASSERT_EQ(wxDisplay::GetFromPoint(wxPoint(-30000, 10)), wxNOT_FOUND);
    GuiParameters params;
    // Size comes before position here: 300 by 200 at (-30000, 10).
    params.SetWindowGeometry(MdiWindowSizeId, 300, 200, -30000, 10, false);
    EXPECT_FALSE(params.GetWindowGeometry(MdiWindowSizeId).valid);

    // A window that has been moved off the screens is not recorded either.
    wxFrame* moved = ShownFrame(wxPoint(100, 100), wxSize(300, 200));
    moved->Move(-30000, 10);
    PumpUntil([moved] { return moved->GetPosition().x == -30000; }, std::chrono::seconds(1));
    SaveWindowPosAndSize(moved, MdiWindowSizeId, params);
    EXPECT_FALSE(params.GetWindowGeometry(MdiWindowSizeId).valid);

    const wxRect own(120, 130, 250, 180);
    wxFrame* fresh = ShownFrame(own.GetPosition(), own.GetSize());
    ASSERT_TRUE(PumpUntilAt(fresh, own));
    LoadWindowPosAndSize(fresh, MdiWindowSizeId, params);
    // Lets a wrongly requested move take effect before the comparison.
    wxTheApp->Yield(true);
    EXPECT_EQ(fresh->GetRect(), own) << "an invalid entry leaves the window where it is";
}

TEST_F(WindowPlacement, WindowIdsOutOfRangeAreReported)
{
    AssertCapture capture;
    GuiParameters params;
    wxFrame* frame = ShownFrame(wxPoint(10, 10), wxSize(200, 100));
    // NumWindowSizeIDs is the first id past the valid range, and -1 the last one before it.
    SaveWindowPosAndSize(frame, NumWindowSizeIDs, params);
    LoadWindowPos(frame, -1, params);
    LoadWindowPosAndSize(frame, 99, params);
    const auto reports = capture.Reports();
    // ASSERT, because the lines below index the three reports, which are expected in call order.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].condition, "id >= 0 && id < NumWindowSizeIDs");
    EXPECT_EQ(reports[0].message, "GuiParameters::SaveWindowPosAndSize");
    EXPECT_EQ(reports[1].message, "GuiParameters::LoadWindowPos");
    EXPECT_EQ(reports[2].message, "GuiParameters::LoadWindowPosAndSize");
}
