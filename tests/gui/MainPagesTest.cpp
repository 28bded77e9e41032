// The four pages of the main window as the operator finds them at start, at 1280 x 800:
// what each shows (a screenshot of each is kept as a test artefact), which program
// buttons are enabled, the section captions on high and low windows, and the view
// switching of the program page.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/GuiParameters.h"
#include "view3d/GCodeGrafic.h"

#include "FrameFixture.h"
#include "runctlgui/TextDisplay.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <chrono>
#include <string>
#include <vector>

using namespace FrameIds;

namespace {

class MainPagesTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        // Every window starts from its built size: a placement that an earlier test left
        // behind would have the window believe in a size the screen never got.
        TheGuiParameters.ResetWindowGeometries();
        Corvanto2FrameTest::SetUp();
    }
    void ShowPageAt1280x800(int page)
    {
        // At the screen's top left corner, so that the whole window is on the screen.
        frame->SetSize(0, 0, 1280, 800);
        frame->GetNotebook()->SetSelection(static_cast<size_t>(page));
        ASSERT_TRUE(PumpUntil([&] { return frame->GetNotebook()->GetCurrentPage()->IsShownOnScreen(); }));
        // The 3D view draws from the idle handler once start-up is done: its machine is in
        // view when the poll has handed it the machine's position.
        GCodeGrafic* view = frame->GetView();
        GCodeGrafic::EnableGraphicRendering();
        ASSERT_TRUE(PumpUntil([&] {
            view->OnIdle();
            return page != Corvanto2Frame::PageProgram || (view->IsReady() && !view->IsLogoShown());
        }));
        // The toolkit paints the new page asynchronously: let it settle before the picture.
        frame->Refresh();
        Settle(400);
    }
    // Lets the toolkit work for a while (the server's answers to a resize, paints).
    void Settle(int milliseconds)
    {
        GCodeGrafic* view = frame->GetView();
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        PumpUntil([&] {
            view->OnIdle();
            return std::chrono::steady_clock::now() > settled;
        });
    }
    wxWindow* Window(wxWindowID id) const { return frame->FindWindow(id); }
    bool Shown(wxWindowID id) const
    {
        wxWindow* w = Window(id);
        return w && w->IsShownOnScreen();
    }
    // A shown window lies inside its page, with a size of its own.
    void ExpectVisibleOnPage(wxWindowID id)
    {
        wxWindow* w = Window(id);
        ASSERT_TRUE(w) << "no window " << id;
        EXPECT_TRUE(w->IsShownOnScreen()) << w->GetName();
        const wxRect page = frame->GetNotebook()->GetCurrentPage()->GetScreenRect();
        const wxRect rect = w->GetScreenRect();
        EXPECT_TRUE(page.Contains(rect)) << w->GetName().ToStdString() << " lies outside its page";
        EXPECT_GT(rect.width, 4) << w->GetName();
        EXPECT_GT(rect.height, 4) << w->GetName();
    }
};

} // namespace

TEST_F(MainPagesTest, ProgramPageShowsViewListButtonsAndSideSections)
{
    ShowPageAt1280x800(Corvanto2Frame::PageProgram);
    EXPECT_TRUE(SaveScreenshot(frame));
    for (wxWindowID id : {ID_GLCANVAS1, ID_LISTCTRL4, ID_LISTCTRL2, ID_TEXTCTRL8, ID_TEXTCTRL9, ID_TEXTCTRL6,
                          ID_TEXTCTRL1, ID_BITMAPBUTTON19, ID_BITMAPBUTTON24, ID_STATICBITMAP2, ID_BITMAPBUTTON2,
                          ID_BITMAPBUTTON32})
        ExpectVisibleOnPage(id);
    // Only loading is enabled at start.
    const struct {
        wxWindowID id;
        bool enabled;
    } buttons[] = {{ID_BITMAPBUTTON4, false}, {ID_BITMAPBUTTON5, false}, {ID_BITMAPBUTTON6, false},
                   {ID_BITMAPBUTTON7, false}, {ID_BITMAPBUTTON8, true},  {ID_BITMAPBUTTON9, false}};
    for (const auto& b : buttons) {
        ExpectVisibleOnPage(b.id);
        EXPECT_EQ(Window(b.id)->IsEnabled(), b.enabled) << Window(b.id)->GetName();
    }
    // A milling machine: the spindle override row, not the torch voltage; the clockwise
    // switch, not the plasma cutter's; the function keys have no command yet.
    EXPECT_FALSE(Shown(ID_TEXTCTRL10));
    EXPECT_FALSE(Shown(ID_BITMAPBUTTON23));
    for (wxWindowID id : {ID_BITMAPBUTTON58, ID_BITMAPBUTTON57, ID_BITMAPBUTTON56}) EXPECT_FALSE(Shown(id));
    EXPECT_EQ(frame->GetProgramList(), Window(ID_LISTCTRL4));
    // The power button only with the setting "PowerButtonShow".
    EXPECT_FALSE(Shown(ID_BITMAPBUTTON62));
}

TEST_F(MainPagesTest, JogSetupPageShowsJogBlockFunctionsAndCoordinates)
{
    ShowPageAt1280x800(Corvanto2Frame::PageJogSetup);
    EXPECT_TRUE(SaveScreenshot(frame));
    for (wxWindowID id : {ID_JOGXUP, ID_JOGXDOWN, ID_JOGYUP, ID_XUPYUP, ID_JOGZUP, ID_LISTBOX1,
                          ID_LISTBOX2, ID_TEXTCTRL7, ID_BUTTON1, ID_BITMAPBUTTON47, ID_BITMAPBUTTON49, ID_BITMAPBUTTON44,
                          ID_BITMAPBUTTON55, ID_BITMAPBUTTON33, ID_TOGGLEBUTTON4, ID_CHOICE5, ID_BITMAPBUTTON37,
                          ID_CHOICE2, ID_STATICBITMAP5, ID_LISTCTRL3})
        ExpectVisibleOnPage(id);
    // Jog buttons only for the axes the machine has (X, Y, Z and A), enabled while it may jog.
    for (wxWindowID id : {ID_JOGBCCW, ID_JOGCCW, ID_JOGUUP, ID_JOGWDOWN}) EXPECT_FALSE(Shown(id));
    EXPECT_TRUE(Window(ID_JOGACCW)->IsEnabled());
    EXPECT_FALSE(Window(ID_BITMAPBUTTON33)->IsEnabled());
    auto* choice = dynamic_cast<wxChoice*>(Window(ID_CHOICE2));
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->GetCount(), 8u);
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(choice->GetString(7), "Temporary offset");
}

TEST_F(MainPagesTest, DiagnosticsPageShowsInputsOutputsAndCounters)
{
    ShowPageAt1280x800(Corvanto2Frame::PageDiagnostics);
    EXPECT_TRUE(SaveScreenshot(frame));
    for (wxWindowID id : {ID_CHECKLISTBOX2, ID_CHECKLISTBOX1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4,
                          ID_BITMAPBUTTON39, ID_CHOICE3, ID_GAUGE1, ID_STATICBITMAP3, ID_LISTCTRL1})
        ExpectVisibleOnPage(id);
    // The counters' resets, by the user's rights.
    EXPECT_TRUE(Window(ID_BITMAPBUTTON40)->IsEnabled());
    EXPECT_TRUE(Window(ID_BITMAPBUTTON41)->IsEnabled());
    // The two lists share the width.
    const int inputs = Window(ID_CHECKLISTBOX2)->GetSize().GetWidth();
    const int outputs = Window(ID_CHECKLISTBOX1)->GetSize().GetWidth();
    EXPECT_NEAR(inputs, outputs, 2);
}

TEST_F(MainPagesTest, CustomPageShowsMacroListAndItsButtons)
{
    ShowPageAt1280x800(Corvanto2Frame::PageCustom);
    EXPECT_TRUE(SaveScreenshot(frame));
    for (wxWindowID id : {ID_LISTCTRL5, ID_BITMAPBUTTON42, ID_BITMAPBUTTON43, ID_BITMAPBUTTON38, ID_CHOICE4,
                          ID_STATICBITMAP8, ID_LISTCTRL6})
        ExpectVisibleOnPage(id);
    EXPECT_FALSE(Window(ID_BITMAPBUTTON42)->IsEnabled());
    EXPECT_FALSE(Window(ID_BITMAPBUTTON43)->IsEnabled());
}

TEST_F(MainPagesTest, SectionCaptionsShowOnlyAbove799Pixels)
{
    ASSERT_EQ(frame->GetSectionCaptions().size(), 17u);
    const struct {
        int height;
        bool shown;
    } cases[] = {{800, true}, {799, false}, {1000, true}, {700, false}};
    for (const auto& c : cases) {
        frame->SetSize(1280, c.height);
        PumpPending();
        ASSERT_EQ(frame->GetSize().GetHeight(), c.height);
        for (wxStaticText* caption : frame->GetSectionCaptions())
            EXPECT_EQ(caption->IsShown(), c.shown) << caption->GetName() << " at " << c.height;
    }
    EXPECT_EQ(frame->GetTitle(), "Corvanto2 Mainscreen @1280x700");
}

TEST_F(MainPagesTest, TheProgramTextViewTakesTheProgramListsPlace)
{
    // Run control's code list stands in the program list's slot.
    wxListCtrl* view = frame->GetCodeList();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->GetProgramList(), view);
    EXPECT_EQ(Window(ID_LISTCTRL4), view);
    EXPECT_TRUE(frame->GetProgramBox()->GetItem(view) != nullptr);
    EXPECT_EQ(frame->GetProgramBox()->GetItemCount(), 2u) << "the button row and the list";
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->GetBackgroundColour(), wxColour(224, 224, 224));
}
