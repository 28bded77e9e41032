#pragma once

// The main window on the machine of the shipped "3-axis mill" set, imported into an empty
// data folder as the first start imports the set the operator chose, and the operator's
// hands on it: the mouse clicks the window's controls where they stand on the screen.

#include "FrameFixture.h"

#include "app/ParameterStartup.h"
#include "coregui/MessageList.h"
#include "guidlg/AskDialogPresenter.h"
#include "machine/ToolTable.h"
#include "runctl/PrgExecState.h"
#include "users/ParameterPackage.h"

#include "motion/Simulation.h"
#include "motion/TickClock.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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
    // The set's file.
    static std::string SetPath() { return GetResourceSubDir("defaults") + "/3-axis mill.ini"; }

protected:
    // As the first start after the operator chose the set.
    void ConfigureMachine() override
    {
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(SetPath(), AllParameterParts));
        EXPECT_TRUE(import.GetProblems().empty()) << import.GetProblems()[0];
        ParseParameterFiles();
        EXPECT_TRUE(MakeDataFolders().empty());
    }
    void TearDown() override
    {
        if (fastClock_ && frame) frame->GetSimulation()->SetClock(nullptr);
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
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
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
};
