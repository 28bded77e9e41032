// The jog buttons of the Jog/Setup page, pressed with the mouse on a real window: a held
// button runs one jog on the simulated machine (with a step chosen, at most that step), and
// releasing it, or leaving it with the button still down, stops that jog. The free step's
// field, typed into with real keys.
#include "app/FrameIds.h"
#include "machine/BackEnd.h"
#include "runctl/JogSettings.h"

#include "FrameFixture.h"
#include "HoldingClock.h"

#include <gtest/gtest.h>

#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>

using namespace FrameIds;

namespace {

class JogButtonTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
        button_ = frame->FindWindow(ID_JOGXUP);
        ASSERT_TRUE(button_);
        ASSERT_TRUE(PumpUntil([&] { return button_->IsShownOnScreen(); }));
        PumpPending();
        // Real time; a jog can be held under way (PressAndSeeTheJogRun).
        clock_ = std::make_unique<HoldingClock>(*frame->GetSimulation(), 1);
        clock_->holdWhen = [this] { return X() >= holdX_.load(); };
        frame->GetSimulation()->SetClock(clock_.get());
    }
    void TearDown() override
    {
        clock_->hold.Release();
        if (frame) frame->GetSimulation()->SetClock(nullptr);
        Corvanto2FrameTest::TearDown();
    }
    // The machine's X position.
    static double X() { return ActiveBackEnd.load()->GetCurrentPosition()[0]; }
    static bool Busy() { return ActiveBackEnd.load()->IsBusy(); }
    void MoveOnto(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        sim_.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        PumpPending();
    }
    // Holds the button until the machine has moved a little in X+. The jog stands there,
    // still under way, until a command comes or Release: a step too short for a busy
    // computer's test thread to see does not end before the test looks.
    void PressAndSeeTheJogRun()
    {
        const double start = X();
        holdX_ = start + 0.02;
        clock_->hold.Hold();
        MoveOnto(button_);
        sim_.MouseDown();
        ASSERT_TRUE(PumpUntil([&] { return Busy() && X() > start + 0.01; })) << "the held button moves X+";
        EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualJog);
    }
    void Release() { clock_->hold.Release(); }
    // The jog has ended and the machine stands.
    void ExpectStopped()
    {
        ASSERT_TRUE(PumpUntil([&] { return !Busy(); })) << "the jog stops";
        EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
        const double stopped = X();
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_DOUBLE_EQ(X(), stopped) << "no further motion";
    }

    wxUIActionSimulator sim_;
    wxWindow* button_ = nullptr;
    std::unique_ptr<HoldingClock> clock_;
    std::atomic<double> holdX_{std::numeric_limits<double>::infinity()};
};

} // namespace

TEST_F(JogButtonTest, AHeldButtonJogsOnceAndReleasingStopsIt)
{
    const int pressesBefore = LogCount("UserAction: JogMouseClick");
    const int jogsBefore = LogCount("Hotkey_JogStart");
    PressAndSeeTheJogRun();
    // Held: still the same single jog.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(Busy());
    sim_.MouseUp();
    Release();
    ExpectStopped();
    EXPECT_EQ(LogCount("UserAction: JogMouseClick") - pressesBefore, 1);
    EXPECT_EQ(LogCount("Hotkey_JogStart") - jogsBefore, 1);
}

TEST_F(JogButtonTest, LeavingTheButtonStopsTheJogBeforeTheRelease)
{
    PressAndSeeTheJogRun();
    // Out of the button onto the page, the mouse button still down.
    const wxRect page = frame->FindWindow(ID_PANEL3)->GetScreenRect();
    sim_.MouseMove(page.x + page.width / 2, page.y + page.height - 20);
    Release();
    ExpectStopped();
    sim_.MouseUp();
    PumpPending();
    EXPECT_FALSE(Busy()) << "the release starts nothing";
}

// The toolkit does not always tell the button of the leave and the release: a press it took
// before it had seen the pointer over the button (a tap on a touch screen) left both unsaid.
// Here the press reaches the button while the mouse's button is not held at all, as when
// its release was lost: the jog stops at the next poll, with no event for it.
TEST_F(JogButtonTest, AJogWhoseReleaseNeverCameStopsOnceTheButtonIsNotHeld)
{
    MoveOnto(button_);
    ASSERT_TRUE(PumpUntil([&] { return button_->GetScreenRect().Contains(wxGetMousePosition()); }));
    const int jogsBefore = LogCount("Hotkey_JogStart");
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(button_);
    button_->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(LogCount("Hotkey_JogStart") - jogsBefore, 1) << "the press starts a jog";
    ExpectStopped();
    EXPECT_EQ(LogCount("UserAction: JogMouseLost"), 1);
}

// With a step chosen, a held button moves the axis at most the step, which ends by itself;
// letting go stops the jog at once, a step not yet done too, as the operator's guide says.
TEST_F(JogButtonTest, AStepJogEndsAfterItsStepOrAtTheRelease)
{
    TheMachineConfig.JogStep[0] = 10.0;
    TheMachineConfig.JogStep[1] = 0.5;
    for (std::size_t i = 2; i < TheMachineConfig.JogStep.size(); ++i) TheMachineConfig.JogStep[i] = 0.0;
    frame->FillJogChoices();
    // Step rows from the highest table entry down: row 1 is 0.5 mm, row 2 is 10 mm.
    frame->SelectJogStep(2);
    ASSERT_EQ(frame->GetJogSettings().GetStep(), 10.0);
    double start = X();
    PressAndSeeTheJogRun();
    sim_.MouseUp();
    Release();
    ExpectStopped();
    EXPECT_LT(X(), start + 9.0) << "a click stops the 10 mm step short";

    frame->SelectJogStep(1);
    ASSERT_EQ(frame->GetJogSettings().GetStep(), 0.5);
    start = X();
    PressAndSeeTheJogRun();
    Release();
    ASSERT_TRUE(PumpUntil([&] { return !Busy(); })) << "the step ends with the button held";
    EXPECT_NEAR(X(), start + 0.5, 1e-6);
    sim_.MouseUp();
    ASSERT_TRUE(PumpUntil([&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone; })) << "released";
    ExpectStopped();
    EXPECT_NEAR(X(), start + 0.5, 1e-6);
}

TEST_F(JogButtonTest, ADisabledJogButtonStartsNoJog)
{
    // A button the manual controls disabled (as they do when its axis may not jog).
    wxWindow* a = frame->FindWindow(ID_JOGACCW);
    a->Disable();
    MoveOnto(a);
    sim_.MouseDown();
    PumpPending();
    sim_.MouseUp();
    PumpPending();
    EXPECT_FALSE(Busy());
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
}

// The free jog step takes 0 to 1000: a number beyond it, typed with all its digits, stays as
// typed, in the error colour with the range as its tip, and is not taken (the list's step
// stays); one in the range becomes the step.
TEST_F(JogButtonTest, AFreeStepBeyondTheRangeStaysAsTypedInRedAndIsNotTaken)
{
    auto* field = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_TEXTCTRL5));
    ASSERT_TRUE(field);
    ASSERT_TRUE(PumpUntil([&] { return field->IsShownOnScreen(); }));
    const double listStep = frame->GetJogSettings().GetStep();
    const auto type = [&](const char* keys) {
        MoveOnto(field);
        field->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; }));
        field->SelectAll();
        ASSERT_TRUE(sim_.Text(keys));
        ASSERT_TRUE(PumpUntil([&] { return field->GetValue() == keys; })) << "'" << field->GetValue() << "'";
    };
    ASSERT_NO_FATAL_FAILURE(type("5000"));
    EXPECT_EQ(field->GetForegroundColour(), *wxRED);
    ASSERT_TRUE(field->GetToolTip());
    EXPECT_EQ(field->GetToolTip()->GetTip(), "The step may be from 0 to 1000.");
    EXPECT_FALSE(frame->GetJogSettings().IsCustomStep());
    EXPECT_EQ(frame->GetJogSettings().GetStep(), listStep);

    ASSERT_NO_FATAL_FAILURE(type("250"));
    EXPECT_NE(field->GetForegroundColour(), *wxRED);
    EXPECT_FALSE(field->GetToolTip());
    EXPECT_TRUE(frame->GetJogSettings().IsCustomStep());
    EXPECT_EQ(frame->GetJogSettings().GetStep(), 250.0);
}

