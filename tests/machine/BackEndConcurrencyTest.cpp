#include "machine/BackEnd.h"

#include "core/Error_t.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"
#include "TestBackEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Busy = BackEnd::stateBusy;
constexpr std::uint32_t Break = BackEnd::stateBreak;
constexpr std::uint32_t Pause = BackEnd::statePause;
constexpr std::uint32_t Complete = BackEnd::stateComplete;
constexpr std::uint32_t Catch = BackEnd::stateCatch;
constexpr std::uint32_t Deferred = BackEnd::stateDeferredBreak;
constexpr std::uint32_t All = 0x1FF;

// A started test machine on the real view of the small milling machine of the geometry
// tests.
class TestBackEndTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        GeometryConfig::Apply();
        machine_ = std::make_unique<TestBackEnd>();
        machine_->SetMachineState(RealState);
        ASSERT_TRUE(machine_->Start());
    }

    void TearDown() override
    {
        machine_.reset();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    std::vector<std::int32_t> CommandTypes() const
    {
        std::vector<std::int32_t> types;
        for (const auto& c : machine_->Commands()) types.push_back(c.type);
        return types;
    }

    std::unique_ptr<TestBackEnd> machine_;
};

} // namespace

TEST(TestBackEndStartTest, CommandsBeforeTheStartAreNotDelivered)
{
    TestBackEnd machine;
    machine.RunProgram();
    machine.SetFeedOverride(50);
    EXPECT_TRUE(machine.Commands().empty());
    EXPECT_EQ(machine.GetFlags(), 0u);
    EXPECT_EQ(machine.GetFeedOverride(), 100.0);
}

// A jog replies before its motion: the caller is free while it goes on, and a run asked
// for meanwhile is ignored.
TEST_F(TestBackEndTest, AJogRepliesEarlyAndARunMeanwhileIsIgnored)
{
    machine_->HoldMotion(true);
    machine_->JogAxis(0, true, 5.0, 10.0, false);
    EXPECT_TRUE(machine_->WaitUntilHeld());
    EXPECT_EQ(machine_->GetFlags(), Busy);

    machine_->RunProgram();
    machine_->DirectMove(Vec(1, 1, 1), 10, 0, true);
    EXPECT_EQ(machine_->GetFlags(), Busy);
    EXPECT_EQ(CommandTypes(), (std::vector<std::int32_t>{CmdJog, CmdRunProgram, CmdDirectMove}));

    // Replies after handling: in effect when the call returns.
    machine_->SetFeedOverride(40);
    EXPECT_EQ(machine_->GetFeedOverride(), 40.0);

    machine_->Release();
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->GetFlags(), 0u);
    EXPECT_DOUBLE_EQ(machine_->GetCurrentPosition()[0], 5.0);
    EXPECT_TRUE(machine_->CallsOf(RecordingFrontEnd::Op::AddLine).empty());
}

TEST_F(TestBackEndTest, AStopEndsAJogThereAndBreaksARun)
{
    machine_->HoldMotion(true);
    machine_->JogAxis(1, true, 0.0, 0.0, false);
    ASSERT_TRUE(machine_->WaitUntilHeld());
    machine_->StopJog();
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->GetFlags(), Catch); // the break was consumed by the jog
    EXPECT_TRUE(machine_->GetCurrentPosition() == AxisVector());

    machine_->RunProgram();
    ASSERT_TRUE(machine_->WaitUntilHeld());
    EXPECT_EQ(machine_->GetFlags(), Busy);
    machine_->Break(false);
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->GetFlags(), Break);
    EXPECT_EQ(machine_->LastError(), UserBreakError);

    machine_->HoldMotion(false);
    machine_->RunProgram();
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->GetFlags(), Complete);
}

// The run body plays the interpreter: M0 pauses it in AddCmd until Resume; a break while
// paused unwinds it.
TEST_F(TestBackEndTest, AnM0PausesTheRunUntilResumeOrBreak)
{
    std::atomic<int> reached{0};
    machine_->SetRunBody([&](TestBackEnd& m, const std::string* text) {
        EXPECT_NE(text, nullptr);
        m.SetLine(3);
        m.AddCmd(CommandWord('M', 3));
        m.AddCmd(CommandWord('M', 0));
        reached = 1;
        m.SetLine(4);
        m.AddLine(Vec(7, 8, 9), 100, false, nullptr, true);
        m.AddCmd(CommandWord('M', 1));
        reached = 2;
    });
    machine_->RunText("M3\nM0\nG1 X7 Y8 Z9\nM1");
    ASSERT_TRUE(machine_->WaitForFlags(All, Pause));
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(machine_->GetCursor(), 3);
    EXPECT_TRUE(RealState->TestFlag(SpindleCwFlag));

    machine_->Resume();
    ASSERT_TRUE(machine_->WaitForFlags(All, Pause)); // at the M1
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(machine_->GetCursor(), 4);

    machine_->Break(false);
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->GetFlags(), Break);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(machine_->Commands()[0].text, "M3\nM0\nG1 X7 Y8 Z9\nM1");
    EXPECT_DOUBLE_EQ(machine_->GetCurrentPosition()[2], 9.0);
}

// With M53 a stop waits for a safe point of the run; the run sees the deferred stop and
// ends there, as a run that was not broken.
TEST_F(TestBackEndTest, UnderM53AStopIsDeferredToTheNextSafePoint)
{
    std::atomic<bool> sawDeferred{false};
    machine_->SetRunBody([&](TestBackEnd& m, const std::string*) {
        CommandWord m53('M', 53);
        m53.subCode = 1;
        m.AddCmd(m53);
        while (!(m.Poll(0) & BackEnd::stateDeferredBreak)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawDeferred = true;
    });
    machine_->RunProgram();
    machine_->Break(false);
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_TRUE(sawDeferred);
    EXPECT_EQ(machine_->GetFlags(), Complete);
}

// Poll throws only as it takes the command that broke the run; without a pending command
// it answers the flags, break or not.
TEST_F(TestBackEndTest, PollThrowsOnlyAsItTakesTheStop)
{
    std::atomic<std::uint32_t> afterward{0};
    machine_->SetRunBody([&](TestBackEnd& m, const std::string*) {
        try {
            for (;;) {
                m.Poll(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), UserBreakError);
        }
        afterward = static_cast<std::uint32_t>(m.Poll(0));
    });
    machine_->RunProgram();
    machine_->StopJog();
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(afterward, Busy | Break);
    EXPECT_EQ(machine_->GetFlags(), Break);
}

TEST_F(TestBackEndTest, AJogIntoTheKeepoutBoxEndsWithItsError)
{
    GeometryConfig::SetKeepout();
    machine_->DirectMove(Vec(20, 30, 40), 0, 0, true); // inside the box
    ASSERT_TRUE(machine_->WaitUntilIdle());
    machine_->JogAxis(0, true, 5.0, 0.0, false);
    ASSERT_TRUE(machine_->WaitUntilIdle());
    EXPECT_EQ(machine_->LastError(), KeepoutCollisionError);
    EXPECT_DOUBLE_EQ(machine_->GetCurrentPosition()[0], 20.0);
}

TEST_F(TestBackEndTest, TorchHeightControlAndOutputsGoThroughTheWorker)
{
    machine_->SetThc(true);
    EXPECT_TRUE(machine_->thc.IsEnabled());
    EXPECT_TRUE(RealState->TestFlag(ThcEnableFlag));
    machine_->SetOutput(7, true);
    EXPECT_TRUE(machine_->GetOutput(7));
    machine_->ResetSpindleOverride();
    const auto commands = machine_->Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2].type, CmdSpindleOverride);
    EXPECT_EQ(commands[2].value, 100.0);
    EXPECT_TRUE(commands[2].flag);
}

// Destroying the machine while a run holds its worker ends the run and joins the thread.
TEST_F(TestBackEndTest, DestructionEndsTheRunAndJoinsTheWorker)
{
    auto unwound = std::make_shared<std::atomic<bool>>(false);
    machine_->HoldMotion(true);
    machine_->SetRunBody([unwound](TestBackEnd& m, const std::string*) {
        try {
            for (;;) {
                m.Poll(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (...) {
            *unwound = true;
            throw;
        }
    });
    machine_->RunProgram();
    ASSERT_TRUE(machine_->IsBusy());
    machine_.reset();
    EXPECT_TRUE(*unwound);
}
