// The segment editor opened as the drawing import opens it (PostProcessor::EditSegments),
// on a drawing filled by entity calls, driven with real clicks and keys: own values, a
// contour switched off and shown with "view deleted", "Optimize Segments" and "Reset
// Pan/Zoom", and the program written afterwards.
#include "importgui/DxfDrawPanel.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "ScreenImage.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Four horizontal lines of 100 mm, 20 apart, and a fifth that continues the last one.
void FillEditorDrawing(PostProcessor& pp)
{
    // Contour i lies at Y = 20 * i, from X 0 to 100. No end meets another, so the four stay
    // separate segments with indices 0 to 3.
    for (int i = 0; i < 4; ++i) pp.AddLine(PPLineData(0, 20.0 * i, 0, 100, 20.0 * i, 0), "Parts");
    // Drawn apart so that the entity calls do not join it: Optimize does.
    pp.Layers[0].Segments.push_back(PPSegment(0, false));
    PPElement e;
    // Starts at (100, 60), where contour 3 ends, which is what lets Optimize join the two later.
    e.Start = PPVertex(100, 60, 0);
    e.End = PPVertex(100, 70, 0);
    pp.Layers[0].Segments.back().Elements.push_back(e);
    // The segment was pushed straight into the layer, past the entity calls, so the join index is
    // dropped and the extents are computed only now, with the line up to Y 70 in place.
    pp.ForgetJoinIndex();
    pp.ComputeExtents();
    PPLayer& l = pp.Layers[0];
    // The layer's depth and XY feed differ from the own values typed later (-1.5 and 1200), so the
    // written program shows which of them were used.
    l.ZDepth = -1;
    l.SafeZ = 5;
    l.FeedXY = 800;
    l.FeedZ = 200;
    pp.SafeZ = 5;
}

// Gives null when no window in the dialog has the name or it is of another type; the callers use
// the result unchecked, so names and types must match the editor's.
template <typename T>
T* Named(wxDialog& d, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
}

// The pixels of the preview pane as the screen shows them, counted by colour.
int CountColour(wxWindow* pane, unsigned char r, unsigned char g, unsigned char b)
{
    const wxImage image = ScreenImageOf(pane);
    int n = 0;
    // Only exact matches count, so a blended edge pixel belongs to no colour. The pane must have
    // been painted before the call, as the pixels come from the screen.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) ++n;
    return n;
}

DialogOperator::Step SelectRow(long row)
{
    return DialogOperator::Do([row](wxDialog& d) {
        auto* list = dynamic_cast<dxfDrawPanel&>(d).List();
        // Rows selected earlier are cleared first, so that exactly one contour is selected even if
        // the list allows several.
        for (long r = 0; r < list->GetItemCount(); ++r) list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    });
}

// A click flips the box, so `to` has to be the opposite of its present state. The step is done
// when the box shows `to`.
DialogOperator::Step Toggle(const char* name, bool to)
{
    return DialogOperator::Click([name](wxDialog& d) { return static_cast<wxWindow*>(Named<wxCheckBox>(d, name)); },
                                 [name, to](wxDialog& d) { return Named<wxCheckBox>(d, name)->GetValue() == to; });
}

// `done` should test an effect of the click that the test can see, such as a changed segment or
// view.
DialogOperator::Step ClickButton(const char* name, std::function<bool(wxDialog&)> done)
{
    return DialogOperator::Click([name](wxDialog& d) { return wxWindow::FindWindowByName(name, &d); },
                                 std::move(done));
}

} // namespace

TEST(SegmentEditorTest, EditsReachTheWrittenProgram)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 200));
    frame->Show();
    InstallSegmentEditor();
    PostProcessor pp;
    FillEditorDrawing(pp);
    const fs::path pictures = fs::path(CORVANTO_BUILD_DIR) / "artefacts";

    DialogOperator op;
    int darkGreenBefore = 0;
    // The steps hold references to `pp` and to locals of this test, which stay alive because
    // EditSegments returns only after the dialog has closed.
    op.onOpen = [&](wxDialog& d) {
        EXPECT_EQ(5, dynamic_cast<dxfDrawPanel&>(d).List()->GetItemCount());
        EXPECT_FALSE(Named<wxTextCtrl>(d, "ID_TEXTCTRL2")->IsEnabled());
    };
    // Before a row is selected "Enabled", "Own Values" and "Move to end" do nothing.
    op.steps.push_back(Toggle("ID_CHECKBOX1", false));
    op.steps.push_back(Toggle("ID_CHECKBOX2", true));
    int moveClicks = 0;
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        // Without a selection the click changes nothing that could be waited for, so a second
        // handler counts it. Handlers bound later run first; Skip passes the event on to the
        // editor's own handler, without which the check below would prove nothing.
        wxWindow::FindWindowByName("ID_BUTTON1", &d)->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
            ++moveClicks;
            e.Skip();
        });
    }));
    op.steps.push_back(ClickButton("ID_BUTTON1", [&](wxDialog&) { return moveClicks > 0; }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_TRUE(pp.Layers[0].Segments[0].Valid);
        EXPECT_FALSE(pp.Layers[0].Segments[0].HasOwnTool);
        EXPECT_EQ(5u, pp.Layers[0].Segments.size());
        EXPECT_FALSE(Named<wxTextCtrl>(d, "ID_TEXTCTRL2")->IsEnabled());
    }));
    // Both boxes go back to their first state, so that the next click on "Own Values" ticks it for
    // the selected row.
    op.steps.push_back(Toggle("ID_CHECKBOX2", false));
    op.steps.push_back(Toggle("ID_CHECKBOX1", true));
    op.steps.push_back(SelectRow(1));
    op.steps.push_back(Toggle("ID_CHECKBOX2", true));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_TRUE(pp.Layers[0].Segments[1].HasOwnTool);
        EXPECT_EQ("0.0", Named<wxTextCtrl>(d, "ID_TEXTCTRL1")->GetValue());
        EXPECT_EQ("0.0", Named<wxTextCtrl>(d, "ID_TEXTCTRL2")->GetValue());
        EXPECT_EQ("0.0", Named<wxTextCtrl>(d, "ID_TEXTCTRL3")->GetValue());
    }));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL1", &d); }, "-1.5"));
    op.steps.push_back(DialogOperator::KeyMovesFocus(
        [](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL1", &d); }, WXK_RETURN,
        [](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL2", &d); }));
    op.steps.push_back(DialogOperator::Type([](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL2", &d); }, "1200"));
    op.steps.push_back(DialogOperator::KeyMovesFocus(
        [](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL2", &d); }, WXK_RETURN,
        [](wxDialog& d) { return wxWindow::FindWindowByName("ID_TEXTCTRL3", &d); }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog&) {
        // The own values are kept in the segment's StartPoint: the first field goes to y (depth),
        // the second to z (XY feed). They are read after Return has moved the focus out of both
        // fields.
        EXPECT_EQ(1200.0, pp.Layers[0].Segments[1].StartPoint.z);
        EXPECT_EQ(-1.5, pp.Layers[0].Segments[1].StartPoint.y);
    }));
    // Selecting the contour again shows its values.
    op.steps.push_back(SelectRow(0));
    // Leaving the row and coming back fills the fields from the segment: the typed "1200" returns
    // as "1200.0".
    op.steps.push_back(SelectRow(1));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_TRUE(Named<wxCheckBox>(d, "ID_CHECKBOX2")->GetValue());
        EXPECT_EQ("1200.0", Named<wxTextCtrl>(d, "ID_TEXTCTRL2")->GetValue());
    }));

    // Contour 2 switched off: gone from the preview, dark red with "view deleted".
    op.steps.push_back(SelectRow(2));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "selected"));
        // With contour 2 selected and bright green, the dark green pixels belong to contours 0, 1,
        // 3 and 4. After it is switched off and row 0 is selected, only 1, 3 and 4 are left, hence
        // the smaller count below.
        darkGreenBefore = CountColour(dynamic_cast<dxfDrawPanel&>(d).Preview(), 0, 128, 0);
        EXPECT_GT(darkGreenBefore, 0);
        EXPECT_GT(CountColour(dynamic_cast<dxfDrawPanel&>(d).Preview(), 0, 255, 0), 0) << "the selected contour";
    }));
    op.steps.push_back(Toggle("ID_CHECKBOX1", false));
    // Another row is selected so that the highlight cannot hide how the switched-off contour is
    // drawn.
    op.steps.push_back(SelectRow(0));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        PumpPending();
        EXPECT_FALSE(pp.Layers[0].Segments[2].Valid);
        auto* pane = dynamic_cast<dxfDrawPanel&>(d).Preview();
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "switched-off"));
        EXPECT_EQ(0, CountColour(pane, 128, 0, 0));
        EXPECT_LT(CountColour(pane, 0, 128, 0), darkGreenBefore) << "one contour fewer";
    }));
    op.steps.push_back(Toggle("ID_CHECKBOX4", true));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        PumpPending();
        auto* pane = dynamic_cast<dxfDrawPanel&>(d).Preview();
        // The picture waits until the window has drawn; the screen is read after it.
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "view-deleted"));
        EXPECT_GT(CountColour(pane, 128, 0, 0), 0) << "the switched-off contour in dark red";
        EXPECT_EQ(0, CountColour(pane, 0, 128, 0)) << "no enabled contour";
    }));
    op.steps.push_back(Toggle("ID_CHECKBOX4", false));

    // "Optimize Segments" joins the last contour to the fourth; "Reset Pan/Zoom".
    op.steps.push_back(ClickButton("ID_BUTTON4", [&](wxDialog&) { return !pp.Layers[0].Segments[4].Valid; }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        auto* list = dynamic_cast<dxfDrawPanel&>(d).List();
        // The joined segment stays in the list as a disabled row, so the indices of the others do
        // not move; its one element now follows the one in segment 3.
        EXPECT_EQ("0", list->GetItemText(4, 0));
        EXPECT_EQ(2u, pp.Layers[0].Segments[3].Elements.size());
        auto& view = dynamic_cast<dxfDrawPanel&>(d).View();
        // The view is moved by hand so that the reset has something to undo; at Zoom 1 the next
        // step's condition would hold before the click.
        view.OffsetX = 40;
        view.Zoom = 2;
    }));
    op.steps.push_back(ClickButton("ID_BUTTON3", [&](wxDialog& d) {
        return dynamic_cast<dxfDrawPanel&>(d).View().Zoom == 1.0;
    }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(0.0, dynamic_cast<dxfDrawPanel&>(d).View().OffsetX);
        PumpPending();
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures));
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));

    EXPECT_TRUE(pp.EditSegments(frame, pp));
    EXPECT_EQ(1, op.opened);

    TempDir dir;
    ASSERT_TRUE(pp.WriteNcFile((dir.Path() / "parts.dxf").string(), false, 0));
    const std::string text = dir.Read("parts.dxf.nc");
    // The plunge takes the own depth but the layer's FeedZ of 200, while F1200 replaces the
    // layer's XY feed of 800.
    EXPECT_NE(std::string::npos, text.find("G1 Z-1.5000 F200\n")) << text;
    EXPECT_NE(std::string::npos, text.find("F1200\n")) << text;
    // Contour 2 lies at Y 20 * 2 = 40 and no other contour touches that height, so the word can
    // come only from it.
    EXPECT_EQ(std::string::npos, text.find("Y40.0000")) << "the switched-off contour is not cut\n" << text;

    // The editor hook is static and would outlast this test.
    PostProcessor::SetSegmentEditor({});
    frame->Destroy();
    // Destroy only schedules a top-level window for deletion, so events are pumped until it is
    // really gone and the next test starts without windows.
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}
