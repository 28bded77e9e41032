#pragma once

// The settings a run-from choice starts from, on the machine tests' fresh start: a safe Z
// level of 12.5 mm, rapid XY on, a default feed of 750 mm/min, the fastest axis at 100
// units/s (feeds up to 6000 mm/min), the simulated view active with F1200 in force.
// The program's log goes to "log.txt" of the data root, as the application sets it up.

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"

#include "MachineStateFixture.h"

class RunFromFixture : public MachineStateTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenLogFile(root_.Path()));
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        TheGeneralConfig.DefaultFeed = 750.0;
        TheMachineConfig.SafeZLevel = 12.5;
        TheMachineConfig.RunFromRapid = true;
        TheMachineConfig.Axes[0].MaxVelocity = 100.0;
        TheMachineConfig.Axes[2].MaxVelocity = 40.0;
        TheMachineConfig.CheckLimits();
        ActiveMachineState = SimState;
        SimState->SetLetterVar('F', 1200.0);
    }
    void TearDown() override
    {
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
        CloseLogFile();
    }
};
