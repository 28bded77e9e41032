// The configuration's share of "ParameterTable.txt" as a whole: the file comes back byte
// for byte, changes replace their lines in place, a new file gets the keys in their order,
// and no text value can add a key.

#include "core/ConfigTransforms.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"

#include "ConfigFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The golden file carries the version of the day it was made; the program writes its own.
std::string WithProgramVersion(std::string text)
{
    const std::string key = "\r\nVersion=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return text;
    const size_t begin = at + key.size();
    return text.replace(begin, text.find("\r\n", begin) - begin, ProgramVersion);
}

// Replaces the one line `from` (without its ending) by `to`.
void ReplaceLine(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find("\n" + from + "\r\n");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at + 1, from.size(), to);
}

class ParameterTableTest : public ConfigTest {
protected:
    // In the order of the start-up.
    static void LoadAll(ParaFile& file)
    {
        TheGeneralConfig.Load(file, true);
        TheMachineConfig.LoadAxes(file);
        TheAxisAssignment.Load(file, GetAxisLayoutSettings());
        TheMachineConfig.LoadOffsets(file);
    }
    static void SaveAll(ParaFile& file)
    {
        TheMachineConfig.SaveAxes(file);
        TheMachineConfig.SaveOffsets(file);
        TheGeneralConfig.Save(file, true);
    }

    const std::string golden = WithProgramVersion(ReadFixture("core/config/ParameterTable.txt"));
};

} // namespace

TEST_F(ParameterTableTest, LoadAndSaveGiveTheFileBackByteForByte)
{
    LoadAll(OpenTable(golden));
    // The values were read, not just passed through.
    EXPECT_EQ(TheMachineConfig.Axes[3].Resolution, 88.888888889);
    EXPECT_EQ(TheMachineConfig.Axes[1].HomeSwitchMode, 1);
    EXPECT_TRUE(TheMachineConfig.Axes[3].HomeExclude);
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get()[2], -80.25);
    EXPECT_EQ(TheMachineConfig.OffsetComments[2].Get(), "Plate\nsecond line");
    EXPECT_EQ(TheMachineConfig.DrumPos.Get().z, -40.0);
    EXPECT_EQ(TheMachineConfig.JogStep[3], 0.001);
    EXPECT_EQ(TheGeneralConfig.MachineDescr.Get(), "Portal mill 600 = test");
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "192.168.0.20");
    EXPECT_EQ(TheGeneralConfig.AtcKeepoutMin.Get().y, 500.0);
    EXPECT_TRUE(TheGeneralConfig.UsbHandwheel.Get());
    // The assignment was built with the axis flags just loaded.
    EXPECT_TRUE(TheAxisAssignment.IsDisplayAxis(3));
    EXPECT_FALSE(TheAxisAssignment.IsDisplayAxis(4));
    EXPECT_EQ(TheAxisAssignment.GetHandwheelSlot(3), -1);

    SaveAll(table);
    EXPECT_EQ(SavedTable(), golden);
}

TEST_F(ParameterTableTest, ChangedValuesReplaceTheirLinesInPlace)
{
    LoadAll(OpenTable(golden));
    TheMachineConfig.Axes[1].MaxVelocity = 120.0;
    TheMachineConfig.Axes[2].DirInverted = false;
    TheMachineConfig.WorkOffsets[MachineConfig::G92Offset].Update([](AxisVector& v) { v[2] = -2.25; });
    TheMachineConfig.OffsetComments[5] = "Probe";
    TheMachineConfig.JogSpeed[4] = 0.25;
    TheGeneralConfig.Language = "fr";
    TheGeneralConfig.ThcMinVolt = 150.0; // above the maximum: the save's limits raise it
    TheGeneralConfig.AtcKeepoutMax.Update([](Point3D& p) { p.z = -5.5; });
    SaveAll(table);

    std::string expected = golden;
    ReplaceLine(expected, "MaxVelocity_01=100.0", "MaxVelocity_01=120.0");
    ReplaceLine(expected, "DirInverted_02=1", "DirInverted_02=0");
    ReplaceLine(expected, "OffsetG92_02=-1.5", "OffsetG92_02=-2.25");
    ReplaceLine(expected, "CommentG59=", "CommentG59=Probe");
    ReplaceLine(expected, "JogSpeed_04=0.5", "JogSpeed_04=0.25");
    ReplaceLine(expected, "Language=de", "Language=fr");
    ReplaceLine(expected, "ThcMinVolt=90.0", "ThcMinVolt=150.0");
    ReplaceLine(expected, "ThcMaxVolt=140.0", "ThcMaxVolt=150.0");
    ReplaceLine(expected, "AtcKeepoutMax_02=0.0", "AtcKeepoutMax_02=-5.5");
    EXPECT_EQ(SavedTable(), expected);
}

TEST_F(ParameterTableTest, SavingIntoANewFileWritesTheKeysInTheirOrder)
{
    WriteParameterFile("Golden.txt", golden);
    {
        ParaFile source(ParaFile::KeyFile);
        ASSERT_TRUE(source.Open("Golden.txt"));
        LoadAll(source);
    }
    EXPECT_FALSE(OpenTable().IsModified());
    ASSERT_EQ(table.GetLineCount(), 0u);
    // The configuration dialog writes the assignment first.
    TheAxisAssignment.Save(table);
    SaveAll(table);
    EXPECT_EQ(SavedTable(), golden);
}

TEST_F(ParameterTableTest, LineBreaksInTextValuesCannotAddKeys)
{
    OpenTable();
    TheGeneralConfig.MachineDescr = "Mill\r\nAxis#5=C";
    TheGeneralConfig.ControllerAdr = "10.0.0.1\rDemoMode=1";
    TheMachineConfig.OffsetComments[1] = "left\nJogRapid=1";
    TheGeneralConfig.Save(table, true);
    TheMachineConfig.SaveOffsets(table);
    const size_t lines = table.GetLineCount();
    ASSERT_TRUE(table.Write());

    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("ParameterTable.txt"));
    EXPECT_EQ(reread.GetLineCount(), lines);
    EXPECT_EQ(reread.FindKey("Axis#5"), -1);
    EXPECT_EQ(reread.FindKey("JogRapid"), -1);
    ResetGlobals();
    TheGeneralConfig.Load(reread, true);
    TheMachineConfig.LoadOffsets(reread);
    EXPECT_EQ(TheGeneralConfig.DemoMode, 0);
    EXPECT_EQ(TheGeneralConfig.MachineDescr.Get(), "Mill\nAxis#5=C");
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "10.0.0.1\nDemoMode=1");
    EXPECT_EQ(TheMachineConfig.OffsetComments[1].Get(), "left\nJogRapid=1");
}
