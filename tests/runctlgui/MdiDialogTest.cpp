// The MDI window in a real window, driven with real keys: a typed line goes out upper-cased
// (quoted names as typed) and into the history, Up and Down walk the history, Esc hides
// the window and showing it again keeps the history, the stop button, and the window's
// fixed height.
#include "runctlgui/MdiDialog.h"

#include "coregui/myTextCtrl.h"

#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Each test gets its own dialog; its callbacks append to sent and count in stops, so a test checks
// what left the window without a real receiver.
class MdiDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog = new MdiDialog(nullptr);
        dialog->SetCallbacks([this](const std::string& line) { sent.push_back(line); }, [this] { ++stops; });
        dialog->ShowAndFocus();
        // Simulated keys go to whatever has the focus, so no test starts before the line field
        // holds it.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen() && HasFocus(); }));
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion, so events are pumped until it has
        // left the list; its callbacks hold this fixture and must not outlive it.
        dialog->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    bool HasFocus() const { return wxWindow::FindFocus() == dialog->GetLineField(); }
    std::string Field() const { return dialog->GetLineField()->GetValue().utf8_string(); }

    // Types the text into the field and presses Enter; the first keys after the window
    // appears may be lost, so the text is typed again until the field shows it.
    void Enter(const std::string& text)
    {
        // Counting sent lines, not comparing their text, also detects an empty line or a repeat of
        // the last one.
        const std::size_t before = sent.size();
        // With an empty text and an empty field the loop is skipped and only Return is pressed;
        // otherwise up to five tries each clear the field first, so a half-arrived try is not
        // added to.
        for (int attempt = 0; attempt < 5 && Field() != text; ++attempt) {
            dialog->GetLineField()->ChangeValue(wxString());
            dialog->GetLineField()->SetFocus();
            PumpUntil([&] { return HasFocus(); });
            if (!text.empty()) wxUIActionSimulator().Text(text.c_str());
            PumpUntil([&] { return Field() == text; }, std::chrono::milliseconds(500));
        }
        ASSERT_EQ(Field(), text);
        wxUIActionSimulator().Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return sent.size() > before; }));
    }
    // For keys that may leave the field unchanged: it handles the pending events and does not wait
    // for new text.
    void Key(int key)
    {
        wxUIActionSimulator().Char(key);
        PumpPending();
    }
    // Waits up to 500 ms for the text to differ from what it was; if it never does, the old text
    // is returned and the caller's comparison decides.
    std::string KeyShows(int key)
    {
        const std::string was = Field();
        wxUIActionSimulator().Char(key);
        PumpUntil([&] { return Field() != was; }, std::chrono::milliseconds(500));
        return Field();
    }

    MdiDialog* dialog = nullptr;
    std::vector<std::string> sent;
    int stops = 0;
    TempDataRoot root;
};

TEST_F(MdiDialogTest, ATypedLineIsSentUpperCasedAndRemembered)
{
    EXPECT_EQ(dialog->GetTitle(), "Corvanto2 MDI");
    EXPECT_FALSE(dialog->GetStopButton()->IsEnabled());

    Enter("g0 x10");
    EXPECT_EQ(sent, std::vector<std::string>{"G0 X10"});
    EXPECT_EQ(Field(), "") << "the field is cleared";
    EXPECT_TRUE(dialog->GetStopButton()->IsEnabled());
    EXPECT_EQ(dialog->GetHistory().Entries().front(), "G0 X10");

    Enter("call \"probe.txt\"");
    EXPECT_EQ(sent.back(), "CALL \"probe.txt\"") << "a quoted name stays as typed";

    Enter("");
    EXPECT_EQ(sent.back(), "") << "an empty line goes to the window as well";
}

TEST_F(MdiDialogTest, UpAndDownWalkTheHistory)
{
    // The newest line comes first: after A, B, C three Ups show C, B, A, and three Downs from A
    // show B, C and then the empty field.
    for (const char* line : {"A", "B", "C"}) Enter(line);
    EXPECT_EQ(KeyShows(WXK_UP), "C");
    EXPECT_EQ(KeyShows(WXK_UP), "B");
    EXPECT_EQ(KeyShows(WXK_UP), "A");
    Key(WXK_UP);
    EXPECT_EQ(Field(), "A") << "a fourth Up does nothing";
    EXPECT_EQ(KeyShows(WXK_DOWN), "B");
    EXPECT_EQ(KeyShows(WXK_DOWN), "C");
    EXPECT_EQ(KeyShows(WXK_DOWN), "");
    EXPECT_EQ(sent, (std::vector<std::string>{"A", "B", "C"})) << "walking sends nothing";
}

TEST_F(MdiDialogTest, EscHidesAndShowingAgainKeepsTheHistory)
{
    Enter("G1 X5");
    Key(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
    dialog->ShowAndFocus();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen() && HasFocus(); }));
    EXPECT_EQ(dialog->GetHistory().Entries().size(), 1u);
    EXPECT_EQ(KeyShows(WXK_UP), "G1 X5");
}

TEST_F(MdiDialogTest, StopButtonAndInputSwitching)
{
    Enter("G0 X1");
    wxCommandEvent click(wxEVT_BUTTON, dialog->GetStopButton()->GetId());
    click.SetEventObject(dialog->GetStopButton());
    // ProcessEvent runs the handler before it returns, so stops can be checked without pumping.
    dialog->GetStopButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(stops, 1);

    dialog->EnableStopButton(false);
    EXPECT_FALSE(dialog->GetStopButton()->IsEnabled());
    // Disabled while it had the focus: enabling brings the focus back.
    dialog->EnableInput(false);
    EXPECT_FALSE(dialog->GetLineField()->IsEnabled());
    // A disabled button cannot take the focus, so it is enabled first; with the focus moved there,
    // the last check cannot pass merely because the field never lost it.
    dialog->GetStopButton()->Enable();
    dialog->GetStopButton()->SetFocus();
    dialog->EnableInput(true);
    EXPECT_TRUE(PumpUntil([&] { return HasFocus(); }));
}

TEST_F(MdiDialogTest, TheHeightIsFixedAndTheWidthLimited)
{
    const wxSize min = dialog->GetMinSize();
    const wxSize max = dialog->GetMaxSize();
    EXPECT_EQ(min.y, max.y);
    // The limit is 600 unless the minimum is wider: a minimum of 640 would give 640.
    EXPECT_EQ(max.x, std::max(600, min.x));
    dialog->SetSize(2000, 500);
    PumpPending();
    EXPECT_LE(dialog->GetSize().x, max.x);
    EXPECT_EQ(dialog->GetSize().y, min.y);

    // Both values are out of range: 5000 must come down to the maximum width and 5 must go up to
    // the fixed height.
    MdiDialog* wide = new MdiDialog(nullptr, wxID_ANY, wxDefaultPosition, wxSize(5000, 5));
    EXPECT_EQ(wide->GetSize().x, wide->GetMaxSize().x) << "a given size is clamped";
    EXPECT_EQ(wide->GetSize().y, wide->GetMinSize().y);
    wide->Destroy();
}

} // namespace
