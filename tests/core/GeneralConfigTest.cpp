/*
 * Checks how the global TheGeneralConfig takes its values from a parameter file and writes them
 * back. Load corrects or refuses single values and returns a message for a folder it refuses; the
 * second argument of Load and Save decides whether the controller address takes part. The macro
 * and icon folders are read through GetStoredMacroDir and GetStoredIconDir, so a test has to reset
 * or set that shared state before it loads.
 */
#include "core/GeneralConfig.h"

#include "core/Folders.h"
#include "core/ParaFile.h"

#include "ConfigFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GeneralConfigTest = ConfigTest;

} // namespace

TEST_F(GeneralConfigTest, LoadingAppliesTheRulesOfSingleKeys)
{
    struct Case {
        const char* what;
        const char* file;
        bool doReplaceF, doReplaceS;
        int restoreTransformation2;
        const char* macroDir;
        const char* iconDir;
        double thcDivider, thcMinVolt, thcMaxVolt, thcJogSpeed;
    };
    // Each row is a whole file and what loading it must give. In the torch-height limits the
    // divider 0.0 becomes 1, the jog speed 0.5 is raised to 1, and the maximum of 100 is lifted to
    // the minimum, so both voltages end at 120.
    const Case cases[] = {
        {"an empty file gets the defaults",
         "", false, false, 1, "macros", "icons", 1, 0, 0, 1},
        {"replacements without ReplacePerm are switched off",
         "ReplacePerm=0\nDoReplaceF=1\nDoReplaceS=1\n", false, false, 1, "macros", "icons", 1, 0, 0, 1},
        {"replacements with ReplacePerm stay",
         "ReplacePerm=1\nDoReplaceF=1\nDoReplaceS=0\n", true, false, 1, "macros", "icons", 1, 0, 0, 1},
        {"a stored restore choice and folders are kept",
         "RestoreTransformation2=0\nMacroDir=my macros\nIconDir=sub/icons\n", false, false, 0,
         "my macros", "sub/icons", 1, 0, 0, 1},
        {"folders outside the parameter folder are not taken",
         "MacroDir=/opt/macros\nIconDir=../icons\n", false, false, 1, "macros", "icons", 1, 0, 0, 1},
        {"empty folders get the defaults",
         "MacroDir=\nIconDir=\n", false, false, 1, "macros", "icons", 1, 0, 0, 1},
        {"torch-height limits",
         "ThcDivider=0.0\nThcMinVolt=120.0\nThcMaxVolt=100.0\nThcJogSpeed=0.5\n", false, false, 1,
         "macros", "icons", 1, 120, 120, 1},
        {"torch-height values in range stay",
         "ThcDivider=50.0\nThcMinVolt=90.0\nThcMaxVolt=140.0\nThcJogSpeed=12.0\n", false, false, 1,
         "macros", "icons", 50, 90, 140, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, a value left by the previous row could pass for a default in this
        // one.
        ResetGlobals();
        WriteParameterFile("Case.txt", c.file);
        ParaFile file(ParaFile::KeyFile);
        ASSERT_TRUE(file.Open("Case.txt"));
        TheGeneralConfig.Load(file, true);
        EXPECT_EQ(TheGeneralConfig.DoReplaceF, c.doReplaceF);
        EXPECT_EQ(TheGeneralConfig.DoReplaceS, c.doReplaceS);
        EXPECT_EQ(TheGeneralConfig.RestoreTransformation2, c.restoreTransformation2);
        EXPECT_EQ(GetStoredMacroDir(), c.macroDir);
        EXPECT_EQ(GetStoredIconDir(), c.iconDir);
        EXPECT_EQ(TheGeneralConfig.ThcDivider, c.thcDivider);
        EXPECT_EQ(TheGeneralConfig.ThcMinVolt, c.thcMinVolt);
        EXPECT_EQ(TheGeneralConfig.ThcMaxVolt, c.thcMaxVolt);
        EXPECT_EQ(TheGeneralConfig.ThcJogSpeed, c.thcJogSpeed);
    }
}

TEST_F(GeneralConfigTest, AFolderOutsideTheParameterFolderIsSaidAndTheOneSetStays)
{
    OpenTable("MacroDir=/opt/macros\r\nIconDir=sub/icons\r\n");
    // A folder other than the default shows that a refused MacroDir keeps the current setting and
    // does not fall back to macros. The IconDir of the same file is still applied.
    SetMacroDir("own/macros");
    const std::vector<std::string> refused = TheGeneralConfig.Load(table, true);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("MacroDir=/opt/macros is not inside the parameter folder " + GetParameterDir()),
              std::string::npos)
        << refused[0];
    EXPECT_NE(refused[0].find(table.GetName()), std::string::npos) << refused[0];
    EXPECT_EQ(GetStoredMacroDir(), "own/macros");
    EXPECT_EQ(GetStoredIconDir(), "sub/icons");
}

TEST_F(GeneralConfigTest, ControllerAddressIsReadAndWrittenOnlyWhenAskedFor)
{
    OpenTable("ControllerAdr=10.0.0.7\r\nDemoMode=2\r\n");
    // The marker would vanish if Load(table, false) read the key, and would turn up in the file if
    // Save(table, false) wrote it.
    TheGeneralConfig.ControllerAdr = "unchanged";
    TheGeneralConfig.Load(table, false);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "unchanged");
    TheGeneralConfig.Save(table, false);
    EXPECT_EQ(table.GetLine(static_cast<size_t>(table.FindKey("ControllerAdr"))), "ControllerAdr=10.0.0.7");

    TheGeneralConfig.Load(table, true);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "10.0.0.7");

    // In a new file the key must not be created either; DemoMode shows that the rest was saved.
    ParaFile package(ParaFile::KeyFile);
    WriteParameterFile("New.txt", "");
    ASSERT_TRUE(package.Open("New.txt"));
    TheGeneralConfig.Save(package, false);
    EXPECT_EQ(package.FindKey("ControllerAdr"), -1);
    EXPECT_NE(package.FindKey("DemoMode"), -1);
}

TEST_F(GeneralConfigTest, VersionAndNameAreWrittenButNeverRead)
{
    // Both values differ from the program's own, so the save has to replace what the load found.
    OpenTable("Version=0.0.1-old\r\nAppName=Other\r\n");
    TheGeneralConfig.Load(table, true);
    TheGeneralConfig.Save(table, true);
    std::string version, name;
    ASSERT_TRUE(GetParaText(table, "Version", version));
    ASSERT_TRUE(GetParaText(table, "AppName", name));
    EXPECT_EQ(version, ProgramVersion);
    EXPECT_EQ(name, "Corvanto2");
}

TEST_F(GeneralConfigTest, FoldersChosenByTheUserAreSavedInTheirStoredForm)
{
    OpenTable();
    // A folder below the parameter folder is stored relative to it, one elsewhere keeps its
    // absolute path.
    SetMacroDir(GetParameterDir() + "/sub/macros");
    SetIconDir("/opt/corvanto/icons");
    TheGeneralConfig.Save(table, true);
    std::string macros, icons;
    ASSERT_TRUE(GetParaText(table, "MacroDir", macros));
    ASSERT_TRUE(GetParaText(table, "IconDir", icons));
    EXPECT_EQ(macros, "sub/macros");
    EXPECT_EQ(icons, "/opt/corvanto/icons");
}
