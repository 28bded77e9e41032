// The milling wizard forms built in a real window: the launcher's eight buttons in their
// grid with their captions, which change nothing, and its Cancel; the face-milling form's
// start states, its inert controls and its OK. Both with their pictures from the
// resources and without them.
#include "camgui/MillWizards.h"
#include "camgui/WizPlanen.h"

#include "CamFormTest.h"
#include "DialogOperator.h"
#include "GuiPump.h"
#include "ScopedEnv.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Screenshots of the forms go under the build tree, into a folder apart from the `resources`
// folder that the fixture points the forms to.
fs::path WizardPictures() { return fs::path(CORVANTO_BUILD_DIR) / "artefacts"; }

// Gives null both when no window below `d` has the name and when the control is of another class
// than `T`, so a lookup checks the control's type as well.
template <typename T>
T* WizardNamed(wxDialog& d, const std::string& name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
}

// `i` counts from 0 and the window names from 1: button 0 is ID_BITMAPBUTTON1, button 7 is
// ID_BITMAPBUTTON8.
wxBitmapButton* WizardButton(wxDialog& d, int i)
{
    return WizardNamed<wxBitmapButton>(d, "ID_BITMAPBUTTON" + std::to_string(i + 1));
}

// Shares its index with WizardButton: ID_STATICTEXT4 belongs to ID_BITMAPBUTTON4. The position
// checks in ExpectLauncher rest on this pairing.
wxStaticText* WizardCaption(wxDialog& d, int i)
{
    return WizardNamed<wxStaticText>(d, "ID_STATICTEXT" + std::to_string(i + 1));
}

// The launcher as it opens: eight buttons in three columns, each caption centred below
// its button, the pictures on the first two when `pictures`, Cancel and no OK.
void ExpectLauncher(wxDialog& d, bool pictures)
{
    // In the order of the buttons, row by row. The first caption holds an umlaut, so the
    // comparison has to convert from UTF-8.
    const char* captions[8] = {"Planfräsen",           "Inner circle contour", "outer circle contour",
                               "Inner polygon contour", "outer polygon contour", "Polygon pocket",
                               "Drill list",            "Drill figure"};
    EXPECT_EQ(d.GetTitle(), "Milling Wizards");
    for (int i = 0; i < 8; ++i) {
        wxBitmapButton* button = WizardButton(d, i);
        wxStaticText* caption = WizardCaption(d, i);
        // Stops before a null pointer is used, but leaves just this function; the calling step
        // goes on. The neighbours looked up further down (`i - 1`, `i - 3`) have passed this check
        // in an earlier round.
        ASSERT_TRUE(button && caption) << i;
        EXPECT_EQ(caption->GetLabel(), wxString::FromUTF8(captions[i])) << i;
        EXPECT_EQ(button->GetBitmapLabel().IsOk(), pictures && i < 2) << i;
        const wxRect b = button->GetRect();
        const wxRect c = caption->GetRect();
        EXPECT_GE(c.y, b.GetBottom()) << "caption " << i << " below its button";
        // Halving whole pixels drops the remainder: a width of 101 gives 50. Two pixels of
        // tolerance absorb that on both sides.
        EXPECT_NEAR(c.x + c.width / 2, b.x + b.width / 2, 2) << "caption " << i << " centred";
        // Button 7 lies in row 2, column 1, so it is compared with button 6 to its left and with
        // caption 4 above it.
        const int row = i / 3;
        const int col = i % 3;
        if (col > 0) {
            const wxRect left = WizardButton(d, i - 1)->GetRect();
            // Compares the middles, not the top edges, so buttons of unequal height still count as
            // one row.
            EXPECT_EQ(b.y + b.height / 2, left.y + left.height / 2) << i << " in the row of " << i - 1;
            EXPECT_GT(b.x, left.GetRight()) << i;
        }
        if (row > 0) {
            EXPECT_GT(b.y, WizardCaption(d, i - 3)->GetRect().GetBottom()) << i << " below the captions above";
        }
    }
    EXPECT_EQ(d.FindWindow(wxID_OK), nullptr);
    EXPECT_NE(d.FindWindow(wxID_CANCEL), nullptr);
    // The loop visits just eight names; a ninth button would go unnoticed without this line.
    EXPECT_EQ(WizardNamed<wxWindow>(d, "ID_BITMAPBUTTON9"), nullptr);
}

// The variable is set while the fixture is constructed, before a test's body creates its first
// form. A test that wants other resources sets its own ScopedEnv on top.
class MillingWizardFormsTest : public CamFormTest {
protected:
    // The build tree's resources, with the wizards' pictures.
    ScopedEnv resources_{"CORVANTO_RESOURCES", (fs::path(CORVANTO_BUILD_DIR) / "resources").string()};
};

} // namespace

// ShowModal blocks until the form ends, so the whole script is queued beforehand: one screenshot,
// three steps for each of the eight buttons, then Cancel.
TEST_F(MillingWizardFormsTest, LauncherButtonsChangeNothingAndCancelEndsIt)
{
    DialogOperator op;
    op.onOpen = [](wxDialog& d) { ExpectLauncher(d, true); };
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, WizardPictures(), "launcher")); }));
    // Each button takes a real click; the form stays open and as it was.
    for (int i = 0; i < 8; ++i) {
        // Shared ownership, because the steps run inside ShowModal, long after this round's local
        // variables are gone; a captured reference would dangle.
        auto clicks = std::make_shared<int>(0);
        op.steps.push_back(DialogOperator::Do([i, clicks](wxDialog& d) {
            // Counts the mouse release and skips the event, so the button still handles it itself.
            // The counter is the proof that the click arrived, since the form shows no reaction to
            // it.
            WizardButton(d, i)->Bind(wxEVT_LEFT_UP, [clicks](wxMouseEvent& e) {
                ++*clicks;
                e.Skip();
            });
        }));
        op.steps.push_back(DialogOperator::Click([i](wxDialog& d) { return static_cast<wxWindow*>(WizardButton(d, i)); },
                                                 [clicks](wxDialog&) { return *clicks > 0; }));
        op.steps.push_back(DialogOperator::Do([i](wxDialog& d) {
            // Handle what the click may have left in the queue first; a form that closes or
            // changes late would otherwise pass the checks below.
            PumpPending();
            EXPECT_TRUE(d.IsModal()) << "open after button " << i;
            ExpectLauncher(d, true);
        }));
    }
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    {
        MillWizards form(frame_);
        EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
    }
    // An empty queue shows that the steps really ran. Without this, a form that ended early would
    // pass with buttons left unclicked.
    EXPECT_TRUE(op.steps.empty());
    // Checked before `again` is shown, while just one form should have been opened.
    EXPECT_EQ(op.opened, 1) << "no other form opened";

    // The close box ends it with Cancel too.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
    MillWizards again(frame_, wxID_ANY);
    EXPECT_EQ(again.ShowModal(), wxID_CANCEL);
}

// One script serves two forms in turn: the first two steps belong to the launcher and the last two
// to the face-milling form. Their order must match the order of the ShowModal calls below.
TEST_F(MillingWizardFormsTest, FormsBuildWithoutTheirPictures)
{
    TempDir empty;
    // Hides the fixture's value for this test. Declared after `empty`, so it is destroyed before
    // the folder it points to.
    const ScopedEnv noPictures("CORVANTO_RESOURCES", empty.Path().string());
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        // The same callback sees both forms; the return keeps the launcher away from the checks
        // meant for WizPlanen.
        if (dynamic_cast<MillWizards*>(&d)) {
            ExpectLauncher(d, false);
            return;
        }
        auto* picture = WizardNamed<wxStaticBitmap>(d, "ID_STATICBITMAP1");
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->GetBitmap().IsOk());
        // A missing picture must not let the control shrink away, or the layout around it would
        // collapse.
        EXPECT_GT(picture->GetSize().GetWidth(), 50) << "an empty frame in its place";
    };
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, WizardPictures(), "launcher-plain")); }));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, WizardPictures(), "planen-plain")); }));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
    {
        MillWizards launcher(frame_);
        EXPECT_EQ(launcher.ShowModal(), wxID_CANCEL);
    }
    WizPlanen form(frame_);
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty());
}

TEST_F(MillingWizardFormsTest, FaceMillingFormIsInertAndOkEndsItWithEmptyFields)
{
    // These look the control up on each call, because no dialog exists yet when they are defined.
    auto tool = [](wxDialog& d) { return WizardNamed<wxTextCtrl>(d, "ID_TEXTCTRL2"); };
    auto selectTool = [](wxDialog& d) { return WizardNamed<wxButton>(d, "ID_BUTTON1"); };
    auto fromList = [](wxDialog& d) { return WizardNamed<wxRadioButton>(d, "ID_RADIOBUTTON1"); };
    auto expectStart = [=](wxDialog& d) {
        EXPECT_FALSE(tool(d)->IsEnabled());
        EXPECT_FALSE(selectTool(d)->IsEnabled());
        EXPECT_FALSE(WizardNamed<wxTextCtrl>(d, "ID_TEXTCTRL4")->IsEnabled()) << "the G43 field";
        EXPECT_FALSE(WizardNamed<wxCheckBox>(d, "ID_CHECKBOX1")->GetValue());
        EXPECT_EQ(WizardNamed<wxChoice>(d, "ID_CHOICE1")->GetStringSelection(), "G54");
        for (int i = 1; i <= 8; ++i)
            EXPECT_EQ(WizardNamed<wxTextCtrl>(d, "ID_TEXTCTRL" + std::to_string(i))->GetValue(), "") << i;
    };
    DialogOperator op;
    op.onOpen = [=](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Wizard Planen");
        EXPECT_TRUE(WizardNamed<wxStaticBitmap>(d, "ID_STATICBITMAP1")->GetBitmap().IsOk()) << "the picture";
        EXPECT_TRUE(WizardNamed<wxRadioButton>(d, "ID_RADIOBUTTON2")->GetValue()) << "define own Tool parameter";
        EXPECT_FALSE(fromList(d)->GetValue());
        auto* offsets = WizardNamed<wxChoice>(d, "ID_CHOICE1");
        // Must hold before the entries are read by index. "no Offset", G53 and the six from G54 to
        // G59 make eight, which puts G59 at index 7.
        ASSERT_EQ(offsets->GetCount(), 8u);
        EXPECT_EQ(offsets->GetString(0), "no Offset (temp. Offset)");
        EXPECT_EQ(offsets->GetString(1), "G53 (Machine Coordinates)");
        EXPECT_EQ(offsets->GetString(7), "G59");
        expectStart(d);
    };
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, WizardPictures(), "planen")); }));
    // "Select tool from Toollist" enables nothing.
    op.steps.push_back(DialogOperator::Click([=](wxDialog& d) { return static_cast<wxWindow*>(fromList(d)); },
                                             [=](wxDialog& d) { return fromList(d)->GetValue(); }));
    // The radio button has changed by now, yet the tool field and its button stay as disabled as
    // at the start.
    op.steps.push_back(DialogOperator::Do([=](wxDialog& d) {
        PumpPending();
        EXPECT_FALSE(tool(d)->IsEnabled());
        EXPECT_FALSE(selectTool(d)->IsEnabled());
    }));
    // "Create Code" takes the click and does nothing.
    auto clicks = std::make_shared<int>(0);
    // Has to be queued before the click it counts. Skipping the event lets any handler of the form
    // run as well, so the click is not swallowed here.
    op.steps.push_back(DialogOperator::Do([clicks](wxDialog& d) {
        WizardNamed<wxButton>(d, "ID_BUTTON2")->Bind(wxEVT_BUTTON, [clicks](wxCommandEvent& e) {
            ++*clicks;
            e.Skip();
        });
    }));
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return static_cast<wxWindow*>(WizardNamed<wxButton>(d, "ID_BUTTON2")); },
                                             [clicks](wxDialog&) { return *clicks > 0; }));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        PumpPending();
        EXPECT_TRUE(d.IsModal());
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    {
        WizPlanen form(frame_, wxID_ANY);
        // No step typed anything, so OK is accepted with the fields as empty as `expectStart`
        // found them.
        EXPECT_EQ(form.ShowModal(), wxID_OK);
    }
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1);
}
