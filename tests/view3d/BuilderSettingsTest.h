#pragma once

// Base of the tests that build tool paths: the machine-state fixture with the geometry of
// GeometryConfig, the general settings a build reads (feed 10, spindle maximum 1000), the
// view settings at their defaults and an empty tool table, all put back afterwards.
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "machine/ToolTable.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"

class BuilderSettingsTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        Apply();
        TheGeneralConfig.DefaultFeed = 10.0;
        TheGeneralConfig.MaxS = 1000.0;
        TheGuiParameters = GuiParameters();
        GlobalToolTable.Clear();
    }
    void TearDown() override
    {
        GlobalToolTable.Clear();
        TheGuiParameters = GuiParameters();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }
};
