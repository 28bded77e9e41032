#pragma once

// The GUI settings dialogs' tests start from a fresh data root with the parameter files
// open and a fresh GUI settings record, which they leave as they found it.

#include "core/Folders.h"
#include "core/GuiParameters.h"
#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class GuiSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = TheGuiParameters;
        TheGuiParameters = GuiParameters();
        OpenParameterFiles();
    }
    void TearDown() override
    {
        CloseParameterFiles();
        TheGuiParameters = saved_;
    }
    // "GuiSettings.txt" as it stands on the disk.
    std::string GuiSettingsText() const
    {
        std::ifstream in(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDataRoot root_;
    GuiParameters saved_;
};
