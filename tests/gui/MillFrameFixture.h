#pragma once

// The main window on the machine of the shipped "3-axis mill" set, imported into an empty
// data folder as the first start imports the set the operator chose, and the operator's
// hands on it: the mouse clicks the window's controls where they stand on the screen.

#include "FrameFixture.h"

#include "app/ParameterStartup.h"
#include "core/AxisAssignment.h"
#include "coregui/MessageList.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "machine/ToolTable.h"
#include "runctl/PrgExecState.h"
#include "users/ParameterPackage.h"

#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "platform/Process.h"

#include "HoldingClock.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Paces the simulated machine a number of times faster than real time.
class FastClock : public TickClock {
public:
    explicit FastClock(int factor) : factor_(factor) {}
    void Sleep(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(1000 * milliseconds / factor_));
    }

private:
    const int factor_;
};

class MillFrameTest : public Corvanto2FrameTest {
public:
    // The package of a shipped set, by its name.
    static std::string SetPath(const std::string& name = "3-axis mill")
    {
        return GetResourceSubDir("defaults") + "/" + name + ".ini";
    }

protected:
    // The set the machine is set up from.
    virtual std::string SetFile() const { return SetPath(); }
    // As the first start after the operator chose the set.
    void ConfigureMachine() override
    {
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(SetFile(), AllParameterParts));
        EXPECT_TRUE(import.GetProblems().empty()) << import.GetProblems()[0];
        ParseParameterFiles();
        EXPECT_TRUE(MakeDataFolders().empty());
    }
    void TearDown() override
    {
        if (holdingClock_) holdingClock_->hold.Release();
        if ((fastClock_ || holdingClock_) && frame) frame->GetSimulation()->SetClock(nullptr);
        SetAskPresenter(nullptr);
        Corvanto2FrameTest::TearDown();
        // The set's tools go with the test.
        GlobalToolTable.Clear();
    }

    static bool Click(wxWindow* control) { return MouseClick(control); }
    bool Click(wxWindowID id) { return MouseClick(frame->FindWindow(id)); }

    // Demo mode as the window's connection leaves it when it finds no module (an
    // unhomed machine then starts without the homing question).
    static void RunInDemoMode() { TheGeneralConfig.DemoMode = 1; }
    // The simulated machine runs `factor` times faster than real time.
    void UseFastClock(int factor)
    {
        fastClock_ = std::make_unique<FastClock>(factor);
        frame->GetSimulation()->SetClock(fastClock_.get());
    }
    // The simulated machine runs `factor` times faster than real time and keeps its path,
    // and can be held (HoldingClock).
    HoldingClock& UseHoldingClock(int factor = 10)
    {
        auto clock = std::make_unique<HoldingClock>(*frame->GetSimulation(), factor);
        frame->GetSimulation()->SetClock(clock.get());
        holdingClock_ = std::move(clock);
        return *holdingClock_;
    }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    // The machine's axes (the logical axes that the set assigns).
    static std::vector<int> MachineAxes()
    {
        std::vector<int> axes;
        for (int axis = 0; axis < NumAxes; ++axis)
            if (TheAxisAssignment.HasAxis(axis)) axes.push_back(axis);
        return axes;
    }
    // Moves the machine to a position in machine coordinates (an MDI line, G53) and waits
    // for it.
    void MoveTo(const AxisVector& target)
    {
        std::ostringstream line;
        line << "G53 G0";
        for (int axis : MachineAxes()) line << " " << TheAxisAssignment.GetAxisName(axis) << target[axis];
        frame->RunMdiCommand(line.str());
        ASSERT_TRUE(PumpUntil([&] { return Idle() && (Machine().GetCurrentPosition() - target).Length() < 1e-6; },
                              std::chrono::seconds(20)))
            << line.str() << "\n"
            << MessageLines();
    }
    bool Idle() { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }
    // A program written into the data root and loaded as File/Open loads it.
    std::string Load(const std::string& name, const std::string& text)
    {
        const std::string path = root_.Write(name, text).string();
        frame->LoadNcFile(path, "");
        return path;
    }
    // The operator message list, for a failure's report.
    std::string MessageLines()
    {
        std::string text;
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        for (long row = 0; list && row < MessageList::kMaxLines; ++row) {
            const std::string line = list->GetLineText(row).utf8_string();
            if (!line.empty()) text += line + "\n";
        }
        return text;
    }

private:
    std::unique_ptr<FastClock> fastClock_;
    std::unique_ptr<HoldingClock> holdingClock_;
};

// The last position nc-dryrun prints for the program on the machine of the set's package;
// a warning or an error of the dry run fails the test.
inline AxisVector DryRunEnd(const std::string& program, const std::string& package = MillFrameTest::SetPath())
{
    const ProcessOutput run = RunProcess({NC_DRYRUN_EXE, "--package", package, program}, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    AxisVector end;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        EXPECT_NE(kind, "E") << line;
        EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
        if (kind != "L") continue;
        double lineNumber = 0, rapid = 0, feed = 0;
        words >> lineNumber >> rapid >> feed;
        for (int axis = 0; axis < NumAxes; ++axis) words >> end[axis];
    }
    return end;
}
