// The forms no command of the main window opens yet, as their callers will use them: the
// file information's extents, the tile toggle button's clicks and colours, and the raw
// material form's defaults.
#include "dialogsgui/MaterialDialog.h"
#include "dialogsgui/ShowInfoDlg.h"
#include "dialogsgui/TileToggleButton.h"

#include "core/Coordinates.h"

#include "DialogOperator.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/tglbtn.h>

#include <vector>

TEST(ShowInfoDlgTest, ExtentsOfThePathAndEmptyFieldsWithoutOne)
{
    ShowInfoDlg dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "NC File Info");
    // Until ShowExtents is called the field holds this placeholder.
    EXPECT_EQ(dialog.GetSizeField(0)->GetValue(), "Text");
    // Each field is the second corner minus the first: 110.25 - (-10) = 120.25, 40 - 0 = 40 and 5
    // - 5 = 0. An extent of zero is still shown as a number, unlike a missing path.
    dialog.ShowExtents(Point3D(-10, 0, 5), Point3D(110.25, 40, 5));
    EXPECT_EQ(dialog.GetSizeField(0)->GetValue(), "120.25");
    EXPECT_EQ(dialog.GetSizeField(1)->GetValue(), "40.0");
    EXPECT_EQ(dialog.GetSizeField(2)->GetValue(), "0.0") << "a path in one plane";
    // No path: the corners of an empty box.
    dialog.ShowExtents(Point3D(1e300, 1e300, 1e300), Point3D(-1e300, -1e300, -1e300));
    // Here the lower corner lies above the upper one on every axis. The fields are emptied, where
    // a plain subtraction would give -2e300, and the earlier numbers do not stay.
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(dialog.GetSizeField(axis)->GetValue(), "") << axis;
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
}

TEST(TileToggleButtonTest, ClicksToggleAndTellTheParent)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Toggle");
    // The frame owns the button, so destroying the frame at the end deletes both.
    auto* button = new TileToggleButton(frame, wxID_ANY, "Tile");
    const wxColour defaultBackground = button->GetBackgroundColour();
    std::vector<int> heard;
    bool setInHandler = false;
    frame->Bind(wxEVT_TOGGLEBUTTON, [&](wxCommandEvent& e) {
        heard.push_back(e.GetInt());
        if (setInHandler) button->SetValue(false);
    });
    // Command events travel up to the parent unless a handler consumes them. The button turns its
    // click into a toggle event, and a wxEVT_BUTTON arriving here as well would report one click
    // twice.
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ADD_FAILURE() << "the click goes no further"; });
    frame->Show();
    // A real mouse click needs the button on screen, so the test waits for it first.
    ASSERT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); }));
    EXPECT_FALSE(button->GetValue());
    EXPECT_EQ(button->GetBackgroundColour(), defaultBackground) << "the toolkit's colours until set";

    auto click = [&] { DialogOperator::ClickOn(button); };
    click();
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 1; }));
    EXPECT_TRUE(button->GetValue());
    EXPECT_EQ(button->GetBackgroundColour(), wxColour(160, 160, 255));
    EXPECT_EQ(button->GetForegroundColour(), *wxWHITE);
    click();
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 2; }));
    // The event's integer is the new state: 1 after the first click, 0 after the second.
    EXPECT_EQ(heard, (std::vector<int>{1, 0}));
    EXPECT_EQ(button->GetBackgroundColour(), wxColour(220, 220, 220));

    // A handler that sets the state changes it, not the colours.
    setInHandler = true;
    // This click turns the button on and the handler turns it off again, so the value is false
    // while the colours are still those of the on state.
    click();
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 3; }));
    EXPECT_FALSE(button->GetValue());
    EXPECT_EQ(button->GetBackgroundColour(), wxColour(160, 160, 255));

    // Disabled: no event, the state stays.
    setInHandler = false;
    // The handler no longer resets the state, so a false value below cannot be its doing.
    button->Disable();
    // The mouse cannot press a disabled button, so the event is sent to it directly to show that
    // its own handler also ignores it.
    wxCommandEvent direct(wxEVT_BUTTON, button->GetId());
    direct.SetEventObject(button);
    button->ProcessWindowEvent(direct);
    PumpPending();
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_FALSE(button->GetValue());
    frame->Destroy();
    // Destroy only schedules the deletion of a top-level window. Pumping lets it happen while the
    // locals captured by reference in the handlers still exist.
    PumpPending();
}

TEST(MaterialDialogTest, EveryOpeningShowsTheDefaultsAndSaveTakesAnyText)
{
    // The first run edits the form and confirms it; the second shows that nothing of this is kept
    // for a new dialog.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        MaterialDialog dialog(nullptr);
        EXPECT_EQ(dialog.GetTitle(), "Material definition");
        EXPECT_EQ(dialog.GetShapeChoice()->GetStringSelection(), "rectangular sheet/box");
        EXPECT_EQ(dialog.GetRenderingChoice()->GetStringSelection(), "wire frame");
        EXPECT_EQ(dialog.GetOffsetChoice()->GetStringSelection(), "G53 (none)");
        EXPECT_EQ(dialog.GetOffsetChoice()->GetCount(), 8u);
        EXPECT_FALSE(dialog.GetFileButton()->IsEnabled());
        for (int f = 0; f < MaterialDialog::NumFields; ++f)
            EXPECT_EQ(dialog.GetField(MaterialDialog::Field(f))->GetValue(), "") << f;
        DialogOperator op;
        op.steps = {DialogOperator::Do([](wxDialog& d) {
                        auto& m = dynamic_cast<MaterialDialog&>(d);
                        // Text in a length field must not hold up the save: the dialog still
                        // closes with wxID_OK, and no message box is recorded.
                        m.GetField(MaterialDialog::LengthX)->SetValue("long");
                        m.GetShapeChoice()->SetSelection(1);
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(op.boxes.empty());
    }
}
