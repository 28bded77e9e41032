/*
 * Checks how the DXF import record gets its defaults, passes through a key file and manages its
 * layer entries. Each test builds a record on the fixture's settable clock, then fills it from
 * "GuiSettings.txt" or with SetDefaults. Loading runs from globals to entries, so an entry key
 * missing in the file falls back to the global just loaded. Saving is checked twice, as exact text
 * on disk and as values read back by a second record. The remaining tests cover finding, ageing
 * and resetting entries, and a save that fails.
 */
#include "import/DxfImportParams.h"

#include "core/ParaFile.h"

#include "ParaFileFixture.h"
#include "ScopedLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A fresh parameter folder; records stamped by the test's clock.
class DxfImportParamsTest : public ParameterFolderTest {
protected:
    // The lambda captures the fixture, not a time, so moving now_ later also changes the stamps of
    // records already made.
    DxfImportParams Record() { return DxfImportParams([this] { return now_; }); }

    // "GuiSettings.txt" of the parameter folder, written with the bytes first.
    ParaFile& Open(const std::string& bytes)
    {
        // The bytes go to disk before the open. All calls share the one file_, so a second Open
        // replaces what an earlier returned reference shows.
        WriteParameterFile("GuiSettings.txt", bytes);
        file_.Close();
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and this helper
        // returns a reference.
        EXPECT_TRUE(file_.Open("GuiSettings.txt"));
        return file_;
    }

    // Pairs each entry field with the global it is filled from; several pairs differ in name, such
    // as XYFeed and Feedrate. Name, Used and TimeStamp have no global and are left to the caller.
    static void ExpectGlobalsInEntry(const DxfImportParams& p, const DxfLayerEntry& e)
    {
        EXPECT_EQ(e.Spindle, p.SpindelSpeed);
        EXPECT_EQ(e.Tool, p.Tool);
        EXPECT_EQ(e.ZValue, p.ZTiefe);
        EXPECT_EQ(e.MatTop, p.TopMat);
        EXPECT_EQ(e.G0Z, p.ZG0);
        EXPECT_EQ(e.ZFeed, p.ZFeed);
        EXPECT_EQ(e.XYFeed, p.Feedrate);
        EXPECT_EQ(e.DrillZ, p.DrillDepth);
        EXPECT_EQ(e.DrillR, p.DrillR);
        EXPECT_EQ(e.DrillP, p.DrillP);
        EXPECT_EQ(e.DrillQ, p.DrillQ);
        EXPECT_EQ(e.Cycle, p.DrillCycle);
        EXPECT_EQ(e.DrillFeed, p.DrillFeed);
        EXPECT_EQ(e.DrillTool, p.DrillTool);
        EXPECT_FALSE(e.DepthFromDrawing);
    }

    // The round trip test expects this number literally, as DXF_LAYER_TimeStamp_00=1700000000, so
    // a new start time must be changed there too.
    int now_ = 1'700'000'000;
    ParaFile file_{ParaFile::KeyFile};
};

} // namespace

TEST_F(DxfImportParamsTest, AFileWithoutItsKeysGivesTheDefaultsStampedAtTheLoad)
{
    DxfImportParams p = Record();
    p.LoadConfig(Open("HPGL_Speed_03=12.0\nOther=1\n"));
    EXPECT_EQ(p.withLN, 1);
    EXPECT_EQ(p.Individual, 0);
    EXPECT_EQ(p.OffsetSel, 1);
    EXPECT_EQ(p.ZTiefe, 0.0);
    EXPECT_EQ(p.ZFeed, 500.0);
    EXPECT_EQ(p.SpindelSpeed, 5000.0);
    EXPECT_EQ(p.Feedrate, 1000.0);
    EXPECT_EQ(p.TopMat, 10.0);
    EXPECT_EQ(p.ZG0, 20.0);
    EXPECT_EQ(p.CV, 1);
    EXPECT_EQ(p.DrillCycle, 81);
    EXPECT_EQ(p.DrillR, 20.0);
    EXPECT_EQ(p.DrillFeed, 500.0);
    EXPECT_EQ(p.ScaleValue, 1.0);
    EXPECT_EQ(p.LaserPower, 50.0);
    EXPECT_EQ(p.Inch + p.Scale + p.Laser + p.TangKnife, 0);
    // A tool for milling and drilling: the program starts the spindle with it.
    EXPECT_EQ(p.Tool, 1);
    EXPECT_EQ(p.DrillTool, 1);
    EXPECT_TRUE(p.Leadin.empty() && p.Leadout.empty());
    for (const DxfLayerEntry& e : p.Layers) {
        EXPECT_TRUE(e.Used);
        EXPECT_TRUE(e.Name.empty());
        EXPECT_EQ(e.TimeStamp, now_);
        ExpectGlobalsInEntry(p, e);
    }
}

TEST_F(DxfImportParamsTest, AnEntryWithoutItsKeysTakesTheGlobalsOfTheSameFile)
{
    DxfImportParams p = Record();
    // The two-digit suffix is the entry's index. Entry 4 gets a name, a depth, a stamp and used=0,
    // entry 5 only its used key, and entry 0 nothing, so all its values must come from the
    // globals.
    p.LoadConfig(Open("DXF_ZTiefe=-3.5\nDXF_Feedrate=2400.0\nDXF_DrillCycle=83\nDXF_DrillTool=7\n"
                      "DXF_LAYER_Name_04=Holes\nDXF_LAYER_used_04=0\nDXF_LAYER_ZValue_04=-1.25\n"
                      "DXF_LAYER_TimeStamp_04=12\nDXF_LAYER_used_05=7\n"));
    const DxfLayerEntry& holes = p.Layers[4];
    EXPECT_EQ(holes.Name, "Holes");
    EXPECT_FALSE(holes.Used);
    EXPECT_EQ(holes.ZValue, -1.25);
    EXPECT_EQ(holes.XYFeed, 2400.0) << "an absent entry key takes the loaded global, not the default";
    EXPECT_EQ(holes.Cycle, 83);
    EXPECT_EQ(holes.DrillTool, 7);
    EXPECT_EQ(holes.TimeStamp, 12);
    EXPECT_TRUE(p.Layers[5].Used) << "any value but 0 is used";
    ExpectGlobalsInEntry(p, p.Layers[0]);
    EXPECT_EQ(p.Layers[0].ZValue, -3.5);
    // 12 is less than the 1700000000 that entries without a stamp key receive at the load.
    EXPECT_EQ(p.FindOldestLayerEntry(), 4) << "the stamp loaded from the file is the oldest";
}

TEST_F(DxfImportParamsTest, SavedValuesLoadBackInTheirOrder)
{
    DxfImportParams saved = Record();
    // Fills the entries from the default globals. The globals changed below do not reach them,
    // which is why the expected text has DXF_LAYER_ZValue_00=0.0 beside DXF_ZTiefe=-2.125, and
    // DXF_LAYER_Tool_00=1 although Tool is 3.
    saved.SetDefaults();
    saved.withLN = 0;
    saved.Individual = 1;
    saved.OffsetSel = 2;
    saved.ZTiefe = -2.125;
    saved.Tool = 3;
    saved.DrillCycle = 84; // no cycle of the dialog's list: passed on as it is
    saved.DrillQ = 0.5;
    saved.Scale = 1;
    saved.ScaleValue = 25.4;
    saved.TangKnife = 1;
    saved.Leadin = "G0 Z50\nM3 S12000";
    saved.Leadout = "M5\r\nG0 Z50\nM30";
    DxfLayerEntry& entry = saved.Layers[19];
    entry.Name = "Contour = outer";
    entry.Used = false;
    entry.DrillP = 0.25;
    entry.Cycle = 82;
    // Read as an unsigned 32-bit number, -5 would be 4294967291 and the newest stamp; compared
    // signed it is the oldest.
    entry.TimeStamp = -5;
    saved.Layers[3].Name = "Outer\nRing";
    saved.Layers[5].Name = "Pocket (left))";

    {
        ScopedLogFile log(GetParameterDir(), 6, 0x10);
        // The file starts with a foreign key, which must survive, and an outdated DXF_ZFeed, which
        // must be replaced where it stands.
        ASSERT_TRUE(saved.SaveConfig(Open("KeepMe=1\nDXF_ZFeed=1.0\n")));
    }
    const std::string text = ReadParameterFile("GuiSettings.txt");
    // rfind with position 0 matches only at the start of the text. DXF_ZFeed keeps its second line
    // and its bare LF, so it is absent between DXF_ZTiefe and DXF_SpindelSpeed among the appended
    // CR LF lines.
    EXPECT_EQ(text.rfind("KeepMe=1\nDXF_ZFeed=500.0\nDXF_withLN=0\r\nDXF_Individual=1\r\nDXF_OffsetSel=2\r\n"
                         "DXF_ZTiefe=-2.125\r\nDXF_SpindelSpeed=5000.0\r\n",
                         0),
              0u)
        << "a key file keeps its lines and appends the new keys in order:\n"
        << text;
    // A line break inside a value is written as a backslash and an n, which keeps the value on one
    // line. The closing DXF_LAYER_Name_01= proves that entry 1 follows directly after the last key
    // of entry 0.
    EXPECT_NE(text.find("DXF_TangKnife=1\r\nDXF_Leadin=G0 Z50\\nM3 S12000\r\nDXF_Leadout=M5\\nG0 Z50\\nM30\r\n"
                        "DXF_LAYER_Name_00=\r\nDXF_LAYER_used_00=1\r\nDXF_LAYER_Tool_00=1\r\nDXF_LAYER_Drill_00=1\r\n"
                        "DXF_LAYER_Cycle_00=81\r\nDXF_LAYER_Spindle_00=5000.0\r\nDXF_LAYER_MATTOP_00=10.0\r\n"
                        "DXF_LAYER_G0Z_00=20.0\r\nDXF_LAYER_ZValue_00=0.0\r\nDXF_LAYER_ZFeed_00=500.0\r\n"
                        "DXF_LAYER_XYFeed_00=1000.0\r\nDXF_LAYER_drillZ_00=0.0\r\nDXF_LAYER_drillR_00=20.0\r\n"
                        "DXF_LAYER_drillQ_00=0.0\r\nDXF_LAYER_drillP_00=0.0\r\nDXF_LAYER_drillFeed_00=500.0\r\n"
                        "DXF_LAYER_TimeStamp_00=1700000000\r\nDXF_LAYER_Name_01="),
              std::string::npos)
        << text;
    EXPECT_NE(ReadParameterFile("log.txt").find("DXF_Import::Config saved"), std::string::npos);

    // With the clock moved, a stamp wrongly taken at the load would read 1700001000 instead of
    // 1700000000.
    now_ += 1000;
    DxfImportParams loaded = Record();
    loaded.LoadConfig(file_);
    EXPECT_EQ(loaded.withLN, 0);
    EXPECT_EQ(loaded.Individual, 1);
    EXPECT_EQ(loaded.OffsetSel, 2);
    EXPECT_EQ(loaded.ZTiefe, -2.125);
    EXPECT_EQ(loaded.DrillCycle, 84);
    EXPECT_EQ(loaded.DrillQ, 0.5);
    EXPECT_EQ(loaded.Scale, 1);
    EXPECT_EQ(loaded.ScaleValue, 25.4);
    EXPECT_EQ(loaded.TangKnife, 1);
    EXPECT_EQ(loaded.Leadin, "G0 Z50\nM3 S12000");
    EXPECT_EQ(loaded.Leadout, "M5\nG0 Z50\nM30") << "a CR LF is one line break";
    const DxfLayerEntry& back = loaded.Layers[19];
    EXPECT_EQ(back.Name, "Contour = outer");
    EXPECT_FALSE(back.Used);
    EXPECT_EQ(back.DrillP, 0.25);
    EXPECT_EQ(back.Cycle, 82);
    EXPECT_EQ(back.TimeStamp, -5);
    EXPECT_EQ(loaded.Layers[0].TimeStamp, now_ - 1000) << "stamps come from the file, not the load";
    EXPECT_EQ(loaded.FindOldestLayerEntry(), 19) << "stamps compare signed";
    EXPECT_EQ(loaded.FindLayerEntry("Outer\nRing"), 3) << "a name keeps its line break";
    EXPECT_EQ(loaded.FindLayerEntry("Pocket (left))"), 5);
    EXPECT_EQ(loaded.FindLayerEntry("Contour = outer"), 19);

    // Saved again, the file stays as it is.
    ASSERT_TRUE(loaded.SaveConfig(file_));
    // Byte equality shows that a second save appends no duplicate keys and changes no line ends.
    EXPECT_EQ(ReadParameterFile("GuiSettings.txt"), text);
}

TEST_F(DxfImportParamsTest, LayerEntriesAreFoundByTheirExactNameAndReusedOldestFirst)
{
    DxfImportParams p = Record();
    p.SetDefaults();
    EXPECT_EQ(p.FindOldestLayerEntry(), 0) << "equal stamps: the lowest index";
    EXPECT_EQ(p.FindLayerEntry(""), 0) << "an empty name finds the first unnamed entry";
    p.Layers[0].Name = "Engrave";
    p.Layers[3].Name = "Cut";
    p.Layers[7].Name = "Cut";
    // Entries 7 and 12 share the oldest stamp, so the lower index wins until entry 7 is reset;
    // then 12 is the oldest.
    p.Layers[7].TimeStamp = now_ - 60;
    p.Layers[12].TimeStamp = now_ - 60;
    // Case and trailing blanks count, and of two entries named "Cut" the lower index is found. The
    // empty name now gives 1, since entry 0 has been named.
    const struct {
        const char* name;
        int index;
    } cases[] = {{"Cut", 3}, {"cut", -1}, {"Cut ", -1}, {"Engrave", 0}, {"", 1}, {"Drill", -1}};
    for (const auto& c : cases) EXPECT_EQ(p.FindLayerEntry(c.name), c.index) << c.name;
    EXPECT_EQ(p.FindOldestLayerEntry(), 7);

    // A reset entry takes the globals as they are now, and the time.
    now_ += 5;
    p.ZTiefe = -0.75;
    p.DrillTool = 4;
    // Both flags are set against their reset values, so the checks below fail if the reset leaves
    // either one alone.
    p.Layers[7].Used = false;
    p.Layers[7].DepthFromDrawing = true;
    p.ResetLayerEntry(7);
    EXPECT_TRUE(p.Layers[7].Used);
    EXPECT_TRUE(p.Layers[7].Name.empty());
    EXPECT_EQ(p.Layers[7].TimeStamp, now_);
    ExpectGlobalsInEntry(p, p.Layers[7]);
    EXPECT_EQ(p.FindOldestLayerEntry(), 12);
}

// A file that cannot be written is reported by the file; the record does not claim it saved.
TEST_F(DxfImportParamsTest, AFailedWriteIsNotLoggedAsSaved)
{
    DxfImportParams p = Record();
    p.SetDefaults();
    ParaFile& file = Open("Other=1\n");
    // A folder in the file's place: the rename over it fails, whoever runs the test.
    const std::filesystem::path path = file.GetName();
    // The file has to go first, as a directory cannot be created over an existing file. The
    // ParaFile was opened before this, so only the write meets the folder.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    {
        ScopedLogFile log(GetParameterDir(), 6, 0x10);
        EXPECT_FALSE(p.SaveConfig(file));
    }
    const std::string log = ReadParameterFile("log.txt");
    // Both halves matter: no success line may appear, and the failure must be in the log.
    EXPECT_EQ(log.find("DXF_Import::Config saved"), std::string::npos) << log;
    EXPECT_NE(log.find("write failed"), std::string::npos) << log;
    std::filesystem::remove(path);
}
