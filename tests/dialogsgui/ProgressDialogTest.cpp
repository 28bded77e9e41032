// The progress dialog of long operations: its parent is off while it is shown, the gauge
// follows every position, the remaining time changes at most once per second of an
// injected clock, and "Abort" (a real click), Esc or the close box makes Update say so.
#include "dialogsgui/ProgressDialog.h"

#include "DialogOperator.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

class ProgressDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(400, 300));
        frame->Show();
        dialog = std::make_unique<ProgressDialog>(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  [this] { return now; });
    }
    void TearDown() override
    {
        dialog.reset();
        frame->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    int64_t now = 1000;
    wxFrame* frame = nullptr;
    std::unique_ptr<ProgressDialog> dialog;
};

// The operation goes on, position by position, while the operator presses `press` every
// 400 ms, until Update reports the abort (seen in its yield) or 10 s have passed.
void UpdateWhilePressing(ProgressDialog& dialog, const std::function<void()>& press)
{
    int position = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto lastPress = std::chrono::steady_clock::time_point();
    while (dialog.Update(position % 100) && std::chrono::steady_clock::now() < end) {
        if (std::chrono::steady_clock::now() - lastPress > std::chrono::milliseconds(400)) {
            press();
            lastPress = std::chrono::steady_clock::now();
        }
        ++position;
        wxMilliSleep(5);
    }
}

} // namespace

TEST_F(ProgressDialogTest, ShownDisablesTheParentUntilDestroyed)
{
    EXPECT_EQ(dialog->GetTitle(), "Open file");
    EXPECT_EQ(dialog->GetText(), "Building toolpath...");
    EXPECT_EQ(dialog->GetRemainingTimeText(), "Remaining time: 00:00:00");
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(frame->IsEnabled());

    // Even hiding disables the parent; only the end of the dialog enables it.
    dialog->Show(false);
    EXPECT_FALSE(frame->IsEnabled());
    dialog->Show(true);
    EXPECT_TRUE(dialog->IsShown());
    dialog->Show(false);
    EXPECT_FALSE(frame->IsEnabled());

    // The reconnect notice: another text, no updates.
    dialog->SetText("Trying to reconnect hardware...");
    EXPECT_EQ(dialog->GetText(), "Trying to reconnect hardware...");
    dialog.reset();
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(ProgressDialogTest, GaugeFollowsEveryCallTheEstimateEverySecond)
{
    dialog->SetRange(10000);
    dialog->Show(true);
    EXPECT_EQ(dialog->GetGauge()->GetRange(), 10000);

    // Still the second of the construction: no estimate yet.
    EXPECT_TRUE(dialog->Update(2500));
    EXPECT_EQ(dialog->GetGauge()->GetValue(), 2500);
    EXPECT_EQ(dialog->GetRemainingTimeText(), "Remaining time: 00:00:00");

    now += 30;
    EXPECT_TRUE(dialog->Update(2500));
    EXPECT_EQ(dialog->GetRemainingTimeText(), "Remaining time: 00:01:30");
    // Same second: the gauge moves, the text stays.
    EXPECT_TRUE(dialog->Update(5000));
    EXPECT_EQ(dialog->GetGauge()->GetValue(), 5000);
    EXPECT_EQ(dialog->GetRemainingTimeText(), "Remaining time: 00:01:30");

    now += 10;
    EXPECT_TRUE(dialog->Update(10000));
    EXPECT_EQ(dialog->GetRemainingTimeText(), "Remaining time: 00:00:00");
    EXPECT_EQ(dialog->GetGauge()->GetValue(), 10000);
}

TEST_F(ProgressDialogTest, AbortEndsTheOperationButNotTheDialog)
{
    dialog->SetRange(100);
    dialog->Show(true);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    wxWindow* abort = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->GetLabel(), "Abort");

    UpdateWhilePressing(*dialog, [&] { DialogOperator::ClickOn(abort); });
    EXPECT_TRUE(dialog->IsAborted());
    EXPECT_FALSE(dialog->Update(50)) << "every later call says so too";
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(frame->IsEnabled());
}

TEST_F(ProgressDialogTest, EscapeAndTheCloseBoxAbortToo)
{
    dialog->SetRange(100);
    dialog->Show(true);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    // Esc, a real key on the dialog.
    UpdateWhilePressing(*dialog, [&] {
        dialog->Raise();
        dialog->FindWindow(wxID_CANCEL)->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    EXPECT_TRUE(dialog->IsAborted());
    EXPECT_TRUE(dialog->IsShown());

    // The close box, on a dialog of its own.
    ProgressDialog other(frame);
    other.Show(true);
    other.Close();
    EXPECT_TRUE(other.IsAborted());
    EXPECT_TRUE(other.IsShown());
    EXPECT_FALSE(other.Update(1));
}
