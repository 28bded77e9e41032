// What the operator set on the main window stays set over a restart: the feed and spindle
// overrides, the jog speed stepped with + and -, and the bar chosen (menu bar or toolbar). The restart is the program's: Quit writes the settings, the
// parameter files are read again from the folder, a new window is built on them.
#include "FrameFixture.h"

#include "app/FrameIds.h"
#include "core/ParaFile.h"

#include <wx/textctrl.h>
#include <wx/toolbar.h>

using namespace FrameIds;

namespace {

class RestartFrameTest : public Corvanto2FrameTest {
protected:
    void Restart()
    {
        wxCommandEvent quit(wxEVT_MENU, ID_MENU_QUIT);
        frame->ProcessWindowEvent(quit);
        frame = nullptr;
        ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
        // What the next start knows is what the files hold.
        CloseParameterFiles();
        OpenParameterFiles();
        TheGuiParameters = GuiParameters();
        TheGuiParameters.Load(GuiSettingsFile);
        frame = new Corvanto2Frame(nullptr);
        frame->Show();
        PumpPending();
    }
    wxString Shown(wxWindowID id) const
    {
        auto* field = dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
        return field ? field->GetValue() : wxString("(no field)");
    }
    wxString FeedOverrideShown() const { return Shown(ID_TEXTCTRL8); }
    wxString SpindleOverrideShown() const { return Shown(ID_TEXTCTRL9); }
};

} // namespace

TEST_F(RestartFrameTest, OverridesJogSpeedAndTheBarSurviveARestart)
{
    TheGeneralConfig.SaveJogSettings = true;
    frame->IncreaseFeedOverride();
    frame->IncreaseFeedOverride();
    const double feed = frame->GetFeedOverride();
    ASSERT_NE(feed, 100.0);
    const wxString feedShown = FeedOverrideShown();
    frame->DecreaseSpindleOverride();
    const double spindle = frame->GetSpindleOverride();
    ASSERT_NE(spindle, 100.0);
    const wxString spindleShown = SpindleOverrideShown();
    // + twice: a speed of no list entry.
    frame->IncreaseJogFeed();
    frame->IncreaseJogFeed();
    const double jog = frame->GetJogSpeed();
    // The toolbar in the menu bar's place.
    wxCommandEvent showToolbar(wxEVT_MENU, ID_MENU_SHOW_TOOLBAR);
    frame->ProcessWindowEvent(showToolbar);
    PumpPending();
    ASSERT_EQ(frame->GetMenuBar(), nullptr);

    Restart();
    EXPECT_EQ(frame->GetFeedOverride(), feed);
    EXPECT_EQ(FeedOverrideShown(), feedShown);
    EXPECT_EQ(ActiveBackEnd.load()->GetFeedOverride(), feed) << "the machine runs with it too";
    EXPECT_EQ(frame->GetSpindleOverride(), spindle);
    EXPECT_EQ(SpindleOverrideShown(), spindleShown);
    EXPECT_EQ(ActiveBackEnd.load()->GetSpindleOverride(), spindle);
    EXPECT_NEAR(frame->GetJogSpeed(), jog, 1e-9);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(frame->GetPageToolBar()->IsShown());

    // And back: the menu bar chosen comes back with the next start.
    wxCommandEvent showMenu(wxEVT_TOOL, ID_TOOL_SHOWMENU);
    frame->ProcessWindowEvent(showMenu);
    PumpPending();
    ASSERT_EQ(frame->GetMenuBar(), frame->GetKeptMenuBar());
    Restart();
    EXPECT_EQ(frame->GetMenuBar(), frame->GetKeptMenuBar());
    EXPECT_FALSE(frame->GetPageToolBar()->IsShown());
}

// A feed hold is a state of the run, not an override the operator chose: a window closed
// while it holds starts again with the override the hold took back, which Feed resume
// would have restored.
TEST_F(RestartFrameTest, AWindowClosedDuringAFeedHoldStartsAgainWithTheOverrideBeforeIt)
{
    frame->DecreaseFeedOverride();
    const double feed = frame->GetFeedOverride();
    ASSERT_GT(feed, 0.0);
    frame->FeedHold();
    ASSERT_EQ(frame->GetFeedOverride(), 0.0);

    Restart();
    EXPECT_EQ(frame->GetFeedOverride(), feed);
    EXPECT_EQ(ActiveBackEnd.load()->GetFeedOverride(), feed);
}
