/*
 * Checks how GuiParameters carries the user interface's settings between memory and a parameter
 * file, mostly by comparing exact bytes, line ends included. Load fills a record, Save writes it,
 * and window placements and message flags are reached by id. Placements are judged by a screen
 * locator that the fixture installs, and loading can change the process-wide scrambler key, so
 * both are put back after each test. A settings file and an imported package go through the same
 * Load but do not set the same fields.
 */
#include "core/GuiParameters.h"

#include "core/ParaFile.h"
#include "core/encryptions.h"

#include "AssertCapture.h"
#include "ParaFileFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two displays side by side: 1920 x 1080 at the origin and 1280 x 1024 to its right.
bool OnTestScreens(int x, int y)
{
    // The bounds are half open: x 1919 belongs to the first display, x 1920 to the second. The
    // second is shorter, so (2000, 1050) lies on neither.
    return (x >= 0 && x < 1920 && y >= 0 && y < 1080) || (x >= 1920 && x < 3200 && y >= 0 && y < 1024);
}

class GuiSettings : public ParameterFolderTest {
protected:
    void SetUp() override { WindowGeometry::SetScreenLocator(&OnTestScreens); }

    // The locator, GuiSettingsFile and the scrambler key outlive the test object; left alone, an
    // open file or a loaded key would carry over into the next test.
    void TearDown() override
    {
        GuiSettingsFile.Close();
        WindowGeometry::SetScreenLocator(nullptr);
        ASSERT_TRUE(encryptions::SetKey(encryptions::DefaultKey));
    }

    // Opens GuiSettingsFile on "GuiSettings.txt" holding these bytes.
    void OpenSettings(const std::string& bytes)
    {
        WriteParameterFile("GuiSettings.txt", bytes);
        ASSERT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
    }

    // The bytes that saving the record into a new, empty file writes.
    std::string SavedToNewFile(const GuiParameters& params)
    {
        const auto path = scratch_.Path() / "saved.txt";
        // Some tests call this repeatedly, so the file of the previous call has to go first.
        std::filesystem::remove(path);
        ParaFile file(ParaFile::KeyFile);
        EXPECT_TRUE(file.Create(path.string()));
        EXPECT_TRUE(params.Save(file));
        return scratch_.Read("saved.txt");
    }

    TempDir scratch_;
};

} // namespace

TEST_F(GuiSettings, FirstStartKeepsTheDefaultsAndWritesEveryKey)
{
    // Open returns false for a file that did not exist but leaves a new one open, so Load finds no
    // keys and the values below are the record's own defaults.
    EXPECT_FALSE(GuiSettingsFile.Open("GuiSettings.txt")) << "the file should have been created";
    GuiParameters params;
    params.Load(GuiSettingsFile);
    EXPECT_EQ(params.LogLevel, 3);
    EXPECT_EQ(params.LogMask, 16);
    EXPECT_EQ(params.PreviewMaxLines, 100000);
    EXPECT_EQ(params.ToolPathMaxLines, 100000);
    EXPECT_TRUE(params.Tool_Enable);
    EXPECT_EQ(params.Tool_Delay, 1000);
    EXPECT_EQ(params.Tool_AutoPop, 3000);
    EXPECT_EQ(params.Tool_ReShow, 1000);
    for (int id = 0; id < NumWindowSizeIDs; ++id) {
        EXPECT_FALSE(params.GetWindowGeometry(id).valid) << id;
        EXPECT_FALSE(params.GetWindowGeometry(id).maximised) << id;
    }

    // Among others: the single-precision 0.2 of the frame colour shows its 9 decimals,
    // Opt_Dist is kept in thousandths, and no key with an empty window prefix appears.
    ASSERT_TRUE(params.Save(GuiSettingsFile));
    EXPECT_EQ(ReadParameterFile("GuiSettings.txt"), ReadFixture("core/GuiSettings.defaults.txt"));
}

// Every key of the fixture differs from its default, so a key that is not read, written
// or kept in its place changes the bytes.
TEST_F(GuiSettings, GoldenFileRoundTripsByteForByte)
{
    const std::string golden = ReadFixture("core/GuiSettings.changed.txt");
    OpenSettings(golden);
    GuiParameters params;
    params.Load(GuiSettingsFile);

    EXPECT_EQ(params.NcFilePath, "/home/op/NC Programme/Größe");
    EXPECT_EQ(params.ExportParaPath, "/media/usb/backup\nsecond line");
    EXPECT_EQ(params.recentFiles[1], "/home/op/nc/Schild ÄÖÜ.nc");
    EXPECT_DOUBLE_EQ(params.JogSpeedValue, 2500.25);
    EXPECT_DOUBLE_EQ(params.Opt_Dist, 0.125);
    EXPECT_EQ(params.Color[SyntaxDefault], (RgbColour{10, 20, 30, 255}));
    EXPECT_EQ(params.Style[SyntaxDefault], 3);
    EXPECT_FLOAT_EQ(params.MachineFrameColor[2], 0.75f);
    EXPECT_TRUE(params.GetDontAnoyFlag(HomeSingleAxisMsgId));
    EXPECT_TRUE(params.FullBackupDone);
    EXPECT_EQ(params.OnScreenKeyboard, "/usr/bin/florence");
    EXPECT_EQ(params.OptimizerServices, "fwupd.service");
    EXPECT_EQ(params.OptimizerProcesses, "steam");
    const WindowGeometry& main = params.GetWindowGeometry(MainWindowSizeId);
    EXPECT_TRUE(main.valid);
    EXPECT_TRUE(main.maximised);
    EXPECT_EQ((std::array{main.width, main.height, main.x, main.y}), (std::array{1600, 900, 10, 20}));
    EXPECT_TRUE(params.GetWindowGeometry(EditorWindowSizeId).valid) << "on the second display";
    EXPECT_FALSE(params.GetWindowGeometry(CamDisplaySizeId).valid);
    EXPECT_TRUE(params.GetWindowGeometry(CamDisplaySizeId).maximised);

    // The new file checks which keys Save adds and in what order; saving over the loaded file
    // checks that existing lines are replaced and not added again.
    EXPECT_EQ(SavedToNewFile(params), golden);
    ASSERT_TRUE(params.Save(GuiSettingsFile));
    EXPECT_EQ(ReadParameterFile("GuiSettings.txt"), golden);
}

TEST_F(GuiSettings, LoadClampsTheLineLimitsAndConvertsThousandths)
{
    // The preview limit is held within 10000 to 10000000 and the tool path limit within 10000 to
    // 1000000, so 500 becomes 10000 and 2000000 becomes 1000000. Text that is no number, such as
    // abc, ends at the minimum, not at the default.
    const struct {
        std::string file;
        int preview;
        int toolPath;
    } limits[] = {
        {"", 100000, 100000},
        {"PreviewMaxLines=500\r\nToolPathMaxLines=2000000\r\n", 10000, 1000000},
        {"PreviewMaxLines=20000000\r\nToolPathMaxLines=9999\r\n", 10000000, 10000},
        {"PreviewMaxLines=10000\r\nToolPathMaxLines=1000000\r\n", 10000, 1000000},
        {"PreviewMaxLines=-5\r\nToolPathMaxLines=abc\r\n", 10000, 10000},
    };
    for (const auto& c : limits) {
        OpenSettings(c.file);
        GuiParameters params;
        // An empty file must turn this 5 into 100000: for these two fields an absent key gives the
        // default, whereas LogLevel keeps what it held.
        params.PreviewMaxLines = 5;
        params.ToolPathMaxLines = 5;
        params.Load(GuiSettingsFile);
        EXPECT_EQ(params.PreviewMaxLines, c.preview) << c.file;
        EXPECT_EQ(params.ToolPathMaxLines, c.toolPath) << c.file;
        GuiSettingsFile.Close();
    }

    // Opt_Dist is written as a whole number of thousandths, rounded: 0.0005 makes 0.5, is saved as
    // 1 and comes back as 0.001.
    const struct {
        double value;
        std::string written;
        double readBack;
    } distances[] = {{0.3, "Opt_Dist=300\r\n", 0.3}, {0.0005, "Opt_Dist=1\r\n", 0.001}, {2.0, "Opt_Dist=2000\r\n", 2.0}};
    for (const auto& d : distances) {
        GuiParameters params;
        params.Opt_Dist = d.value;
        const std::string saved = SavedToNewFile(params);
        EXPECT_NE(saved.find("\r\n" + d.written), std::string::npos) << d.value;
        OpenSettings(d.written);
        params.Load(GuiSettingsFile);
        EXPECT_DOUBLE_EQ(params.Opt_Dist, d.readBack);
        GuiSettingsFile.Close();
    }
}

TEST_F(GuiSettings, AbsentKeysKeepTheFieldsExceptTheFewThatSwitchOff)
{
    // A colour with a missing component key is not taken at all, so ACTIVE without its _02 stays
    // as it was. Components are not clamped: 300 leaves 44 and -1 leaves 255.
    OpenSettings("ColorACTIVE_00=9\r\nColorACTIVE_01=9\r\nSelForeColor_00=300\r\nSelForeColor_01=-1\r\n"
                 "SelForeColor_02=7\r\n");
    GuiParameters params;
    // The fields are set first so that kept and cleared ones can be told apart: LogLevel keeps its
    // 9, while the three switches and the editor path are cleared when their keys are absent.
    params.LogLevel = 9;
    params.PowerButtonShow = true;
    params.ExternerEditor = true;
    params.ExternEditorPath = "/usr/bin/vi";
    params.FullBackupDone = true;
    params.Load(GuiSettingsFile);
    EXPECT_EQ(params.LogLevel, 9);
    EXPECT_EQ(params.Color[SyntaxActive], (RgbColour{1, 1, 223, 255})) << "two of three keys: unchanged";
    EXPECT_EQ(params.SelForeColor, (RgbColour{300 & 0xFF, 0xFF, 7, 255})) << "cut to the low 8 bits";
    EXPECT_FALSE(params.PowerButtonShow);
    EXPECT_FALSE(params.ExternerEditor);
    EXPECT_EQ(params.ExternEditorPath, "");
    EXPECT_FALSE(params.FullBackupDone);
}

TEST_F(GuiSettings, PlacementOffEveryScreenOrTooSmallIsRefused)
{
    // The position has to lie on a display, not the whole window: at (3000, 1000) a width of 800
    // reaches past the right edge at 3200 and is still accepted. Width and height must be at least
    // 10.
    const struct {
        const char* what;
        int width, height, x, y;
        bool maximised;
        bool valid;
    } cases[] = {
        {"on the first display", 800, 600, 100, 100, false, true},
        {"on the second display", 800, 600, 3000, 1000, true, true},
        {"far left of every display", 800, 600, -30000, 100, false, false},
        {"below the shorter second display", 800, 600, 2000, 1050, true, false},
        {"too narrow", 5, 400, 100, 100, false, false},
        {"too low", 400, 9, 100, 100, false, false},
        {"just large enough", 10, 10, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuiParameters params;
        params.SetWindowGeometry(MacroWindowSizeId, c.width, c.height, c.x, c.y, c.maximised);
        const WindowGeometry& entry = params.GetWindowGeometry(MacroWindowSizeId);
        EXPECT_EQ(entry.valid, c.valid);
        EXPECT_EQ(entry.maximised, c.maximised) << "kept either way";
        if (!c.valid) {
            EXPECT_EQ((std::array{entry.width, entry.height, entry.x, entry.y}), (std::array{-1, -1, 0, 0}));
        }

        const std::string saved = SavedToNewFile(params);
        // The maximised state is written in both cases, position and size only for a valid entry.
        EXPECT_NE(saved.find("macroWindowMax=" + std::string(c.maximised ? "1" : "0")), std::string::npos);
        EXPECT_EQ(saved.find("macroWindowPosX") != std::string::npos, c.valid);
        EXPECT_EQ(saved.find("macroWindowWidth") != std::string::npos, c.valid);
    }

    // The same refusal applies to what the file says, e.g. after a display was removed.
    OpenSettings("mainWindowMax=0\r\nmainWindowWidth=800\r\nmainWindowHeight=600\r\nmainWindowPosX=-30000\r\n"
                 "mainWindowPosY=0\r\nmdiWindowWidth=5\r\nmdiWindowHeight=400\r\n");
    GuiParameters params;
    params.Load(GuiSettingsFile);
    EXPECT_FALSE(params.GetWindowGeometry(MainWindowSizeId).valid);
    EXPECT_FALSE(params.GetWindowGeometry(MdiWindowSizeId).valid);

    // Without a locator (no display known) nothing is placed.
    WindowGeometry::SetScreenLocator(nullptr);
    // The same numbers passed in the first row above, so only the missing locator can refuse them.
    params.SetWindowGeometry(MainWindowSizeId, 800, 600, 100, 100, false);
    EXPECT_FALSE(params.GetWindowGeometry(MainWindowSizeId).valid);
}

TEST_F(GuiSettings, WindowsWithoutPrefixAreKeptInMemoryOnly)
{
    GuiParameters params;
    for (int id = 0; id < NumWindowSizeIDs; ++id) params.SetWindowGeometry(id, 640, 480, 50, 60, true);
    EXPECT_TRUE(params.GetWindowGeometry(StepCalculatorSizeId).valid);
    const std::string saved = SavedToNewFile(params);
    // The search starts with the line end because mainWindowMax= also ends in Max=; only a key
    // with an empty prefix would begin its line that way.
    EXPECT_EQ(saved.find("\nMax="), std::string::npos);
    EXPECT_EQ(saved.find("\nWidth="), std::string::npos);
    EXPECT_NE(saved.find("camDisplayPosY=60\r\n"), std::string::npos);

    params.ResetWindowGeometries();
    for (int id = 0; id < NumWindowSizeIDs; ++id) {
        EXPECT_FALSE(params.GetWindowGeometry(id).valid);
        EXPECT_FALSE(params.GetWindowGeometry(id).maximised);
    }
}

TEST_F(GuiSettings, DontAnoyFlagIsSavedAtOnce)
{
    OpenSettings("LogLevel=4\r\n");
    // This test needs the global record, because SetDontAnoyFlag is given no file and still has to
    // reach the open settings file. LogLevel is loaded first, so the save writes the same 4 back
    // and its line stays at the top.
    TheGuiParameters.Load(GuiSettingsFile);
    TheGuiParameters.SetDontAnoyFlag(NewToolListMsgId, true);
    EXPECT_TRUE(TheGuiParameters.GetDontAnoyFlag(NewToolListMsgId));
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(ReadManualMsgId));
    const std::string onDisk = ReadParameterFile("GuiSettings.txt");
    EXPECT_EQ(onDisk.rfind("LogLevel=4\r\n", 0), 0u);
    EXPECT_NE(onDisk.find("\r\ndoNotAnoy_03=1\r\n"), std::string::npos);

    TheGuiParameters.ClearDontAnoyFlags();
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(NewToolListMsgId));
    EXPECT_NE(ReadParameterFile("GuiSettings.txt").find("doNotAnoy_03=1"), std::string::npos)
        << "clearing is memory only";
    // Later tests must find the global record with its defaults again.
    TheGuiParameters = GuiParameters();
}

TEST_F(GuiSettings, PackageKeepsTheLocalFlagsAndScramblerKey)
{
    const std::string key(80, 'K');
    // From the program's own settings file, Load takes the flags and also hands the 80-character
    // key to encryptions.
    OpenSettings("doNotAnoy_01=1\r\nFullBackupDone=1\r\nScrambleKey=" + key + "\r\n");
    GuiParameters params;
    params.Load(GuiSettingsFile);
    EXPECT_EQ(encryptions::GetKey(), key);

    // An imported parameter package is read one section at a time.
    const std::string packageKey(80, 'P');
    // The local values here contradict those loaded before, so one taken over would show: flag 01
    // must stay set, flag 02 clear, FullBackupDone true and the key unchanged. LogLevel has to
    // change, which proves that the section was read.
    const auto packagePath = scratch_.Write(
        "package.txt", "[GuiSettings]\r\nLogLevel=6\r\ndoNotAnoy_01=0\r\ndoNotAnoy_02=1\r\nFullBackupDone=0\r\n"
                       "ScrambleKey=" + packageKey + "\r\n");
    ParaFile package(ParaFile::SectionReader);
    ASSERT_TRUE(package.OpenSection(packagePath.string(), "GuiSettings"));
    params.Load(package);
    EXPECT_EQ(params.LogLevel, 6);
    EXPECT_TRUE(params.GetDontAnoyFlag(ReadManualMsgId));
    EXPECT_FALSE(params.GetDontAnoyFlag(UserAccountsMsgId));
    EXPECT_TRUE(params.FullBackupDone);
    EXPECT_EQ(encryptions::GetKey(), key);

    // The key is never written back, and a malformed one is ignored.
    EXPECT_EQ(SavedToNewFile(params).find("ScrambleKey"), std::string::npos);
    GuiSettingsFile.Close();
    OpenSettings("ScrambleKey=too short\r\n");
    params.Load(GuiSettingsFile);
    EXPECT_EQ(encryptions::GetKey(), key);
}

TEST_F(GuiSettings, IdsOutOfRangeAreReportedAndIgnored)
{
    // The four calls with ids just outside the ranges must give one report each, in call order.
    // The getters still return, with false or an invalid entry, so a caller goes on after a bad
    // id.
    AssertCapture capture;
    GuiParameters params;
    EXPECT_FALSE(params.GetDontAnoyFlag(NumMsgBoxIDs));
    params.SetDontAnoyFlag(-1, true);
    params.SetWindowGeometry(NumWindowSizeIDs, 800, 600, 10, 10, true);
    EXPECT_FALSE(params.GetWindowGeometry(-1).valid);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].condition, "id >= 0 && id < NumMsgBoxIDs");
    EXPECT_EQ(reports[0].message, "GuiParameters::GetDontAnoyFlag");
    EXPECT_EQ(reports[1].message, "GuiParameters::SetDontAnoyFlag");
    EXPECT_EQ(reports[2].condition, "id >= 0 && id < NumWindowSizeIDs");
}
