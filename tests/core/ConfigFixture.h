#pragma once

#include "core/AxisAssignment.h"
#include "core/ConfigTransforms.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"

#include "ParaFileFixture.h"

#include <string>

// A fresh parameter folder and fresh global configuration records (zero, as at program
// load), restored to zero afterwards.
class ConfigTest : public ParameterFolderTest {
protected:
    ConfigTest() { ResetGlobals(); }
    ~ConfigTest() override { ResetGlobals(); }

    static void ResetGlobals()
    {
        // An assignment keeps the transformation nodes a test installed: they go first.
        TheMachineConfig.SetTransforms(nullptr);
        TheMachineConfig = MachineConfig();
        TheGeneralConfig = GeneralConfig();
        TheAxisAssignment = AxisAssignment();
        SetMacroDir("");
        SetIconDir("");
    }

    // Puts the given motor axis ids (X Y Z A B C U V W = 1..9) in place.
    static void AssignAxes(const MotorAxisIds& ids) { TheAxisAssignment.Build(ids, GetAxisLayoutSettings()); }

    // Opens "ParameterTable.txt" of the parameter folder, written with the given bytes
    // first unless they are empty.
    ParaFile& OpenTable(const std::string& bytes = "")
    {
        if (!bytes.empty()) WriteParameterFile("ParameterTable.txt", bytes);
        table.Open("ParameterTable.txt");
        return table;
    }

    std::string SavedTable()
    {
        EXPECT_TRUE(table.Write());
        return ReadParameterFile("ParameterTable.txt");
    }

    ParaFile table{ParaFile::KeyFile};
};
