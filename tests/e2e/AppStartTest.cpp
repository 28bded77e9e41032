// The real program started as a user starts it, on the test's X server: a first start on
// an empty data folder (the language choice, the main window, then the two notices of the
// start), its log from "start of log" to "Init() ok" and "end of log", and the refusals of
// the start-up: a second instance, an argument that names nothing, no right to reach the
// hardware modules; the log trimmed, and a relative data folder kept. Broken files of the
// data folder (maps of impossible sizes, one input on three jogs) cost a message, never
// the start or a motion; a close from outside while the machine runs stops it first, and
// one while a dialog stands closes the dialog; what the start refused of its parameters is
// listed once the window stands.
#include "ProgramRun.h"

#include "platform/Process.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// The parameter files of a first start, in the data folder.
const char* const ParameterFiles[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",  "MappingTable.txt",
                                      "GuiSettings.txt",    "Users.txt",         "storage.txt",    "SpindleMapping.txt",
                                      "LogicArray.txt",     "dealer.txt",        "ModbusTable.txt", "Hotkeys.txt"};

// Each test owns a data folder; runs that need the program skip visibly where it cannot
// run (no raw-socket right, no xdotool).
class AppStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    // A data folder of an earlier run that chose English: no dialog at start.
    void PrepareDataFolder(const fs::path& folder)
    {
        for (const char* made : {"macros", "backup"}) fs::create_directories(folder / made);
        for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt"}) std::ofstream(folder / file);
        WriteEarlierRunsUsersFile(folder);
        std::ofstream(folder / "GuiSettings.txt") << StartupNoticesOff;
        // A machine in use in demo mode: no hardware dialog at the start.
        std::ofstream(folder / "ParameterTable.txt") << "Language=English\r\nDemoMode=1\r\n";
    }
    fs::path Log() const { return data.Path() / "log.txt"; }

    TempDir data;
};

// The positions of the lines in the log, in the order given; npos for a missing one.
std::vector<size_t> Positions(const std::string& log, const std::vector<std::string>& lines)
{
    std::vector<size_t> at;
    for (const auto& line : lines) at.push_back(log.find(line));
    return at;
}

} // namespace

TEST_F(AppStartTest, FirstStartAsksForTheLanguageThenOpensTheWindowAndLogsToTheEnd)
{
    ProgramRun run({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(run.Started());

    // The language choice comes first, before the main window.
    const std::string dialog = ProgramRun::WaitForWindow("^Corvanto2 translation$", WindowWait);
    ASSERT_FALSE(dialog.empty()) << run.StandardError() << ReadWhole(Log());
    EXPECT_FALSE(ProgramRun::WindowExists(MainWindowTitle));
    ASSERT_TRUE(ProgramRun::PressKey(dialog, "Return"));
    // Then the machine set; the operator goes on without one here.
    const std::string sets = ProgramRun::WaitForWindow("^Predefined parameters$", WindowWait);
    ASSERT_FALSE(sets.empty()) << ReadWhole(Log());
    EXPECT_FALSE(ProgramRun::WindowExists(MainWindowTitle));
    ASSERT_TRUE(ProgramRun::PressKey(sets, "Escape"));

    const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(main.empty()) << ReadWhole(Log());
    // Nothing is configured: the hardware dialog; "Save" without a module is demo mode.
    const std::string hardware = ProgramRun::WaitForWindow("^Select Controller Hardware$", WindowWait);
    ASSERT_FALSE(hardware.empty()) << ReadWhole(Log());
    ASSERT_TRUE(ProgramRun::PressKey(hardware, "Return"));
    // Then the two notices of the start, one after the other, each above the main window;
    // the start ends after them.
    for (const char* notice : {"^Important information$", "^Additional hint$"}) {
        const std::string box = ProgramRun::WaitForWindow(notice, WindowWait);
        ASSERT_FALSE(box.empty()) << notice << "\n" << ReadWhole(Log());
        EXPECT_EQ(ReadWhole(Log()).find("Init() ok"), std::string::npos) << notice;
        if (ProgramRun::IsWindowManagerRunning()) {
            EXPECT_TRUE(WaitUntil([&] { return ProgramRun::IsAbove(box, main); }, seconds(5))) << notice;
        }
        ASSERT_TRUE(ProgramRun::PressKey(box, "Return")) << notice;
    }
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << ReadWhole(Log());
    for (const char* file : ParameterFiles) EXPECT_TRUE(fs::exists(data.Path() / file)) << file;
    EXPECT_NE(data.Read("ParameterTable.txt").find("Language=English"), std::string::npos);

    const std::optional<int> exit = run.Terminate(seconds(30));
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0) << run.StandardError();
    const std::string log = ReadWhole(Log());
    EXPECT_EQ(log.rfind("start of log", 0), 0u) << log;
    const auto at = Positions(log, {"start of log", "home directory: ", "load parameter files", "show splash screen",
                                    "Path: \n", "Corvanto2App::OnInit()", "Startup Version: ", "InitMachine()",
                                    "Init() ok", "No machine set was chosen", "UserAction: OnClose", "end of log"});
    for (size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << i << "\n" << log;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i << "\n" << log;
        }
    }
    EXPECT_EQ(log.substr(log.rfind("end of log")), "end of log\n");
    EXPECT_FALSE(fs::exists(data.Path() / "Corvanto2.lock"));
}

TEST_F(AppStartTest, ASecondInstanceIsRefusedAndWritesNothing)
{
    PrepareDataFolder(data.Path());
    ProgramRun first({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << first.StandardError() << ReadWhole(Log());

    ProgramRun second({{}, data.Path().string(), {}, {}});
    const std::string box = second.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(box.empty()) << second.StandardError();
    EXPECT_EQ(WindowTitle(box), "Corvanto2");
    EXPECT_NE(second.StandardError().find("Corvanto2 is already running"), std::string::npos) << second.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    const std::optional<int> refused = second.WaitExit(seconds(20));
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(*refused, 0);

    // Only the first instance logs, and it goes on.
    const std::string log = ReadWhole(Log());
    EXPECT_EQ(log.find("start of log", 1), std::string::npos) << log;
    // Its window may be shown only now: the log's line comes before it on a busy computer.
    EXPECT_FALSE(ProgramRun::WaitForWindow(MainWindowTitle, WindowWait).empty()) << first.StandardError();
    EXPECT_EQ(first.Terminate(seconds(30)), 0) << first.StandardError();
}

TEST_F(AppStartTest, ALongLogKeepsItsLast100000Bytes)
{
    PrepareDataFolder(data.Path());
    std::string old;
    for (int i = 0; old.size() < 150000; ++i) old += "old line " + std::to_string(i) + "\n";
    data.Write("log.txt", old);

    ProgramRun run({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << run.StandardError();
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    const std::string log = ReadWhole(Log());
    ASSERT_GT(log.size(), 100000u);
    EXPECT_EQ(log.substr(0, 100000), old.substr(old.size() - 100000));
    EXPECT_EQ(log.substr(100000, 12), "start of log");
    EXPECT_FALSE(fs::exists(data.Path() / "log.tmp"));
}

TEST_F(AppStartTest, AnArgumentThatNamesNothingIsReportedAndTheStartGoesOn)
{
    PrepareDataFolder(data.Path());
    TempDir start;
    // Relative to the folder the program is started in, not to the one it works in later.
    {
        // A package that exists is imported before the table files are read, and the start
        // goes on without a question (a section of no part is logged and skipped).
        start.Write("sets/present.ini", "[Offsets]\r\nSafeZLevel=12.5\r\n[x]\r\n");
        ProgramRun present({{"sets/present.ini"}, data.Path().string(), start.Path(), {}});
        ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << present.StandardError() << ReadWhole(Log());
        EXPECT_EQ(present.StandardError().find("invalid argument"), std::string::npos) << present.StandardError();
        EXPECT_NE(ReadWhole(Log()).find("parameter package imported: " + (start.Path() / "sets/present.ini").string()),
                  std::string::npos);
        EXPECT_EQ(present.Terminate(seconds(30)), 0) << present.StandardError();
        EXPECT_NE(data.Read("ParameterTable.txt").find("SafeZLevel=12.5"), std::string::npos);
    }
    fs::remove(Log());

    ProgramRun missing({{"sets/missing.ini", "second.ini"}, data.Path().string(), start.Path(), {}});
    const std::string box = missing.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(box.empty()) << missing.StandardError();
    EXPECT_NE(missing.StandardError().find("Program was called with invalid argument: " +
                                           (start.Path() / "sets/missing.ini").string() +
                                           "\nParameters will default to previous settings."),
              std::string::npos)
        << missing.StandardError();
    EXPECT_EQ(ReadWhole(Log()).find("Init() ok"), std::string::npos);
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << missing.StandardError();
    EXPECT_EQ(missing.StandardError().find("second.ini"), std::string::npos);
    EXPECT_EQ(missing.Terminate(seconds(30)), 0) << missing.StandardError();
}

TEST_F(AppStartTest, WithoutTheRawSocketRightTheDriverMessageEndsTheStart)
{
    // setpriv drops CAP_NET_RAW for the program: root loses it from the bounding and
    // inheritable sets; for an ordinary user no_new_privs keeps the file's capability from
    // applying.
    std::vector<std::string> launcher = {"setpriv"};
    if (geteuid() == 0) {
        if (RunProcess({"setpriv", "--bounding-set=-net_raw", "true"}, seconds(5)).exitCode != 0)
            GTEST_SKIP() << "setpriv cannot drop CAP_NET_RAW here";
        launcher.insert(launcher.end(), {"--inh-caps=-net_raw", "--bounding-set=-net_raw"});
    } else {
        launcher.push_back("--no-new-privs");
    }

    ProgramRun run({{}, data.Path().string(), {}, launcher});
    const std::string box = ProgramRun::WaitForWindow("^CorvaDriver Error$", WindowWait);
    ASSERT_FALSE(box.empty()) << run.StandardError();
    const std::string text = run.StandardError();
    EXPECT_NE(text.find("CAP_NET_RAW"), std::string::npos) << text;
    EXPECT_NE(text.find("sudo setcap cap_net_raw+ep " CORVANTO2_LINK), std::string::npos) << text;
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    const std::optional<int> exit = run.WaitExit(seconds(20));
    ASSERT_TRUE(exit.has_value());
    EXPECT_NE(*exit, 0);
    // Nothing was started: no log, no parameter files.
    EXPECT_FALSE(fs::exists(Log()));
    EXPECT_FALSE(fs::exists(data.Path() / "ParameterTable.txt"));
}

TEST_F(AppStartTest, ARelativeDataFolderStaysWhereItWasAtStart)
{
    TempDir start;
    PrepareDataFolder(start.Path() / "rel/data");
    ProgramRun run({{}, "rel/data", start.Path(), {}});
    const fs::path log = start.Path() / "rel/data/log.txt";
    ASSERT_TRUE(WaitForText(log, "Init() ok", WindowWait)) << run.StandardError();
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    EXPECT_NE(ReadWhole(log).find("end of log"), std::string::npos);
    EXPECT_TRUE(fs::exists(start.Path() / "rel/data/storage.txt"));
}

TEST_F(AppStartTest, AMapOfImpossibleSizesIsToldAndKeptAndTheStartGoesOn)
{
    struct Case {
        const char* name;
        std::string file;
        const char* box;
        const char* told;
    };
    const Case cases[] = {
        {"a surface of 65536 x 65536 heights",
         "SurfaceMinX=0\r\nSurfaceMinY=0\r\nSurfaceMaxX=100\r\nSurfaceMaxY=100\r\nSurfaceDimX=65536\r\n"
         "SurfaceDimY=65536\r\nSurfaceValueZ_00=0.5\r\nSurfaceEnable=1\r\n",
         "^Surface mapping$", "SurfaceDimX=65536 x SurfaceDimY=65536 make 4294967296 heights"},
        {"a lead-screw map of ten million points without data", "Axis0EnableMapping=1\r\nAxis0NumPoints=10000000\r\n",
         "^Lead-screw map$", "Axis0NumPoints=10000000: more than the 100000 a map may have"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        PrepareDataFolder(folder.Path());
        folder.Write("SpindleMapping.txt", c.file);
        const fs::path log = folder.Path() / "log.txt";
        ProgramRun run({{}, folder.Path().string(), {}, {}});
        const std::string box = ProgramRun::WaitForWindow(c.box, WindowWait);
        ASSERT_FALSE(box.empty()) << c.name << "\n" << run.StandardError() << ReadWhole(log);
        EXPECT_TRUE(ProgramRun::WindowExists(MainWindowTitle)) << c.name;
        ASSERT_TRUE(ProgramRun::PressKey(box, "Return")) << c.name;
        const std::string text = ReadWhole(log);
        EXPECT_NE(text.find("Init() ok"), std::string::npos) << c.name;
        EXPECT_NE(text.find((folder.Path() / "SpindleMapping.txt").string() + " was not read: " + c.told),
                  std::string::npos)
            << c.name << "\n" << text;
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << c.name << "\n" << run.StandardError();
        // What it held stays as it was for the operator (the close's save of the surface map
        // may add its keys after a lead-screw map).
        EXPECT_EQ(folder.Read("SpindleMapping.txt").substr(0, c.file.size()), c.file) << c.name;
    }
}

TEST_F(AppStartTest, OneInputOnThreeJogsStartsNoMotion)
{
    // "stand still" (input 5) reads active on the demo machine: its pin is 0 and it is
    // inverted. Jog X+, Y+ and Z+ on it: the start asks twice whether to move it on.
    PrepareDataFolder(data.Path());
    data.Write("Hotkeys.txt", "HK_File_Version=3\r\n"
                              "HK_Actnum_00=0\r\nHK_Type_00=2\r\nHK_SigNum_00=5\r\n"
                              "HK_Actnum_01=2\r\nHK_Type_01=2\r\nHK_SigNum_01=5\r\n"
                              "HK_Actnum_02=4\r\nHK_Type_02=2\r\nHK_SigNum_02=5\r\n");
    ProgramRun run({{}, data.Path().string(), {}, {}});
    // The log says when each question comes and goes (a new box may get the id of the one
    // before).
    const auto count = [&](const std::string& text) {
        const std::string log = ReadWhole(Log());
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    for (int question = 0; question < 2; ++question) {
        ASSERT_TRUE(WaitUntil([&] { return count(" Dialog: Re-assign hotkeys") > question; }, WindowWait))
            << question << "\n" << run.StandardError() << ReadWhole(Log());
        const std::string box = ProgramRun::WaitForWindow("^Re-assign hotkeys$", WindowWait);
        ASSERT_FALSE(box.empty()) << question;
        // The window's polls go on while the question stands.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(ProgramRun::PressKey(box, "Return")) << question;
        ASSERT_TRUE(WaitUntil([&] { return count(" Dialog answered: Re-assign hotkeys") > question; }, WindowWait))
            << question;
    }
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << ReadWhole(Log());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(ReadWhole(Log()).find("Hotkey_JogStart"), std::string::npos) << ReadWhole(Log());
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
}

TEST_F(AppStartTest, AnEndAskedFromOutsideWhileAProgramRunsStopsTheMachineSavesAndCloses)
{
    PrepareDataFolder(data.Path());
    // A dwell of ten minutes: only a stop ends it in time for a session end.
    const fs::path program = data.Write("run.nc", "%\nG4 P600\nM2\n");
    // The stop macro leaves its mark in a global variable, which the close saves.
    data.Write("macros/PrgStop.txt", "%\nSimulation\n#500=77\n");
    data.Write("ParameterTable.txt", "Language=English\r\nDemoMode=1\r\nLoadLastJob=1\r\n");
    data.Write("GuiSettings.txt", std::string(StartupNoticesOff) + "recentFiles_00=" + program.string() + "\r\n");
    // F5 starts the program.
    data.Write("Hotkeys.txt", "HK_File_Version=3\r\nHK_Actnum_00=96\r\nHK_Type_00=1\r\nHK_Char_00=F5\r\n"
                              "HK_Code_00=344\r\nHK_Mod_00=0\r\n");
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string window = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(window.empty()) << run.StandardError();
    ASSERT_TRUE(WaitForText(Log(), "run.nc", WindowWait)) << ReadWhole(Log());
    // A key that comes while the program loads is refused: F5 goes once the load has ended.
    ASSERT_TRUE(WaitForText(Log(), "Input taken again: the load has ended", WindowWait)) << ReadWhole(Log());
    ASSERT_TRUE(ProgramRun::TypeKey(window, "F5"));
    ASSERT_TRUE(WaitForText(Log(), "UserAction: StartButton", WindowWait)) << ReadWhole(Log());

    const std::optional<int> exit = run.Terminate(seconds(45));
    ASSERT_TRUE(exit.has_value()) << ReadWhole(Log());
    EXPECT_EQ(*exit, 0) << run.StandardError();
    const std::string log = ReadWhole(Log());
    EXPECT_EQ(log.find("Dialog: Machine running"), std::string::npos) << "nobody is there to answer" << log;
    EXPECT_EQ(log.find("Completed at"), std::string::npos) << "the run was stopped, not waited for" << log;
    const auto at = Positions(log, {"UserAction: StartButton", "the window closes once the machine has stopped",
                                    "UserAction: StopButton", "UserAction: OnClose", "end of log"});
    for (size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << i << "\n" << log;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i << "\n" << log;
        }
    }
    EXPECT_NE(ReadWhole(data.Path() / "VariableTable.txt").find("#500=77"), std::string::npos)
        << "the stop macro ran and the tables were saved\n" << ReadWhole(data.Path() / "VariableTable.txt") << log;
}

TEST_F(AppStartTest, AnEndAskedFromOutsideClosesTheDialogThatStandsAndTheCloseSaves)
{
    struct Case {
        const char* what;
        const char* box;
        const char* file;
        const char* content;
    };
    const Case cases[] = {
        // The first of the two notices of the start: the program's own dialog.
        {"a notice of the start", "^Important information$", "GuiSettings.txt", ""},
        // A refused lead-screw map, told after the start by a message box of the desktop.
        {"a message box", "^Lead-screw map$", "SpindleMapping.txt", "Axis0EnableMapping=1\r\nAxis0NumPoints=10000000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        PrepareDataFolder(folder.Path());
        folder.Write(c.file, c.content);
        // The close runs the shut-down macro (from its label for the simulated machine),
        // whose mark the close's save of the variables keeps.
        folder.Write("macros/Shutdown.txt", "%\r\nSimulation\r\n#500=77\r\n");
        const fs::path log = folder.Path() / "log.txt";
        ProgramRun run({{}, folder.Path().string(), {}, {}});
        const std::string box = ProgramRun::WaitForWindow(c.box, WindowWait);
        ASSERT_FALSE(box.empty()) << run.StandardError() << ReadWhole(log);

        ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
        const std::optional<int> exit = run.WaitExit(WindowWait);
        if (!exit) run.Terminate(seconds(30));
        ASSERT_TRUE(exit.has_value()) << "the dialog still stands\n" << ReadWhole(log);
        EXPECT_EQ(*exit, 0) << run.StandardError();
        const std::string text = ReadWhole(log);
        const auto at = Positions(text, {"Dialog closed from outside", "UserAction: OnClose", "end of log"});
        for (size_t i = 0; i < at.size(); ++i) {
            ASSERT_NE(at[i], std::string::npos) << i << "\n" << text;
            if (i > 0) {
                EXPECT_LT(at[i - 1], at[i]) << i << "\n" << text;
            }
        }
        EXPECT_NE(folder.Read("VariableTable.txt").find("#500=77"), std::string::npos)
            << "the shut-down macro ran and the tables were saved\n" << folder.Read("VariableTable.txt") << text;
    }
}

TEST_F(AppStartTest, WhatTheStartRefusedOfItsParametersTheMessageListShows)
{
    PrepareDataFolder(data.Path());
    // A folder outside the parameter folder in the table, and a package that sets another
    // part's key and a program the window would start.
    data.Write("ParameterTable.txt", "Language=English\r\nDemoMode=1\r\nIconDir=/tmp\r\n");
    const fs::path package = data.Write("mill.ini", "[Offsets]\r\nCommentG54=vice\r\nMacroDir=macros2\r\n"
                                                    "[GuiParameters]\r\nExternEditorPath=/tmp/edit.sh\r\n");
    ProgramRun run({{package.string()}, data.Path().string(), {}, {}});
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << run.StandardError() << ReadWhole(Log());
    // Shown once the window stands, which is when the start is done.
    const auto shown = [&](const std::string& text) {
        return WaitUntil(
            [&] {
                const std::string log = ReadWhole(Log());
                return log.find(text, log.find("Init() ok")) != std::string::npos;
            },
            WindowWait);
    };
    EXPECT_TRUE(shown("the section [Offsets] may not set MacroDir;")) << ReadWhole(Log());
    EXPECT_TRUE(shown("the section [GuiParameters] may not set ExternEditorPath;")) << ReadWhole(Log());
    EXPECT_TRUE(shown("IconDir=/tmp is not inside the parameter folder")) << ReadWhole(Log());
    // A picture of the window with its message list, for a look.
    const std::string window = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(window.empty());
    const ScreenRect area = WindowRect(window);
    EXPECT_TRUE(SaveScreenAreaIn(area.x, area.y, area.width, area.height, ArtefactsFolder(), {})) << window;
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    EXPECT_EQ(data.Read("ParameterTable.txt").find("MacroDir=macros2"), std::string::npos);
    EXPECT_EQ(data.Read("GuiSettings.txt").find("/tmp/edit.sh"), std::string::npos);
}

TEST_F(AppStartTest, WithoutAWritableLogOneNoticeAndTheLogGoesToStandardError)
{
    PrepareDataFolder(data.Path());
    fs::create_directory(Log()); // "log.txt" is a folder
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string box = run.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(box.empty()) << run.StandardError();
    EXPECT_NE(run.StandardError().find("The log file log.txt in the data folder"), std::string::npos)
        << run.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return run.StandardError().find("Init() ok") != std::string::npos; }, WindowWait))
        << run.StandardError();
    // The lines logged since are no boxes: the main window stands alone.
    ASSERT_FALSE(ProgramRun::WaitForWindow(MainWindowTitle, WindowWait).empty());
    const std::vector<std::string> windows = run.OwnTitledWindows();
    EXPECT_EQ(windows.size(), 1u);
    for (const std::string& window : windows) EXPECT_NE(WindowTitle(window).find("Corvanto2 Main"), std::string::npos);
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    EXPECT_NE(run.StandardError().find("end of log"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(Log()));
}

TEST_F(AppStartTest, AReadOnlyDataFolderIsToldOnceAtTheStartAndWhatTheCloseCouldNotSaveOnceAtTheEnd)
{
    // To root a folder of mode 0555 stays writable: the program then runs as "nobody",
    // keeping only its right to raw sockets, with a home of its own.
    TempDir home;
    std::vector<std::string> launcher;
    if (geteuid() == 0) {
        launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=+net_raw",
                    "--ambient-caps=+net_raw"};
        std::vector<std::string> probe = launcher;
        probe.push_back("true");
        if (RunProcess(probe, seconds(5)).exitCode != 0)
            GTEST_SKIP() << "setpriv cannot run a program as nobody with CAP_NET_RAW here";
        // A build in a folder closed to other users (a private clone) cannot be started as nobody.
        probe.back() = "test";
        probe.insert(probe.end(), {"-x", CORVANTO2_EXE});
        if (RunProcess(probe, seconds(5)).exitCode != 0)
            GTEST_SKIP() << "nobody cannot reach the program " << CORVANTO2_EXE << " (a folder on its path is closed)";
        fs::permissions(home.Path(), fs::perms::all);
        launcher.insert(launcher.end(), {"env", "HOME=" + home.Path().string()});
    }
    // An installation that has run before, so every table and counter is in place.
    PrepareDataFolder(data.Path());
    {
        ProgramRun first({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << first.StandardError() << ReadWhole(Log());
        ASSERT_EQ(first.Terminate(seconds(30)), 0) << first.StandardError();
    }
    // Then its data folder becomes read-only, the log and the tables in it too.
    const auto snapshot = [&] {
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(data.Path()))
            files[entry.path()] = entry.is_regular_file() ? ReadWhole(entry.path()) : "(folder)";
        return files;
    };
    const std::map<fs::path, std::string> before = snapshot();
    // Everyone may read it (the program may run as another user); only its owner may write.
    const auto setWritable = [&](bool writable) {
        const fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        const fs::perms enter = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        const fs::perms write = writable ? fs::perms::owner_write : fs::perms::none;
        for (const auto& [path, bytes] : before)
            fs::permissions(path, read | write | (bytes == "(folder)" ? enter : fs::perms::none));
        fs::permissions(data.Path(), read | enter | write);
    };
    setWritable(false);
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] { setWritable(true); }};

    ProgramRun run({{}, data.Path().string(), {}, launcher});
    // One notice at the start, the folder check's, which names the folders and why; the
    // log's part of it goes to standard error.
    ASSERT_TRUE(WaitUntil([&] { return run.StandardError().find("Init() ok") != std::string::npos; }, WindowWait))
        << run.StandardError();
    const std::string notice = ProgramRun::WaitForWindow("^Critical system error$", WindowWait);
    ASSERT_FALSE(notice.empty()) << run.StandardError();
    EXPECT_NE(run.StandardError().find("The log file log.txt in the data folder \"" + data.Path().string() +
                                       "\" cannot be written (Permission denied).\nThe program logs to standard "
                                       "error instead."),
              std::string::npos)
        << run.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(notice, "Return"));
    ASSERT_FALSE(ProgramRun::WaitForWindow(MainWindowTitle, WindowWait).empty());
    const std::vector<std::string> windows = run.OwnTitledWindows();
    EXPECT_EQ(windows.size(), 1u) << run.StandardError();
    for (const std::string& window : windows) EXPECT_NE(WindowTitle(window).find("Corvanto2 Main"), std::string::npos);

    // The close from outside: one message names each table it could not save.
    const auto closing = [&] {
        const std::string err = run.StandardError();
        const size_t close = err.find("UserAction: OnClose");
        return close == std::string::npos ? std::string() : err.substr(close);
    };
    ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return closing().find(" Dialog: ") != std::string::npos; }, WindowWait))
        << run.StandardError();
    const std::string box = ProgramRun::WaitForWindow("^System error!$", WindowWait);
    ASSERT_FALSE(box.empty()) << run.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    const std::optional<int> exit = run.WaitExit(seconds(30));
    ASSERT_TRUE(exit.has_value()) << run.StandardError();
    EXPECT_EQ(*exit, 0) << run.StandardError();
    const std::string end = closing();
    size_t boxes = 0;
    for (size_t at = end.find(" Dialog: "); at != std::string::npos; at = end.find(" Dialog: ", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << end;
    // The close sets keys of the GUI settings: that table is among those named.
    const size_t told = end.find("could not be saved");
    ASSERT_NE(told, std::string::npos) << end;
    EXPECT_NE(end.find((data.Path() / "GuiSettings.txt").string() + ": ", told), std::string::npos) << end;
    EXPECT_NE(end.find("end of log"), std::string::npos) << end;
    // Nothing was half-written, nothing was left: the folder is as it was.
    const std::map<fs::path, std::string> after = snapshot();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : after) {
        const auto was = before.find(path);
        EXPECT_TRUE(was != before.end() && was->second == bytes) << path;
    }
}

TEST_F(AppStartTest, AParameterTableCutShortIsNamedAndNothingIsWrittenOverItBeforeTheAnswer)
{
    PrepareDataFolder(data.Path());
    const std::string cut = "Language=English\r\nDemoMode=1\r\nSafeZLevel=12";
    data.Write("ParameterTable.txt", cut);
    {
        // Ended while the question stands: the file as it was.
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_FALSE(run.WaitForOwnWindow(WindowWait).empty()) << run.StandardError();
        EXPECT_TRUE(WaitForText(Log(), "was not written by the program", WindowWait)) << ReadWhole(Log());
        EXPECT_TRUE(run.Terminate(seconds(30)).has_value());
        EXPECT_EQ(data.Read("ParameterTable.txt"), cut);
        EXPECT_FALSE(fs::exists(data.Path() / "ParameterTable.txt.damaged"));
    }
    // Yes: the file kept beside, its complete settings taken, and the start goes on.
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string box = run.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(box.empty()) << run.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(box, "Return"));
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << run.Situation(Log());
    EXPECT_EQ(data.Read("ParameterTable.txt.damaged"), cut);
    const std::string table = data.Read("ParameterTable.txt");
    EXPECT_NE(table.find("Language=English\r\n"), std::string::npos) << table;
    EXPECT_EQ(table.find("SafeZLevel=12\r\n"), std::string::npos) << "the cut line is not taken";
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
}

// A table missing from the data folder of an earlier start (a sync tool, a restore or a
// cleanup took it) makes no first start: the start names it and asks, and writes nothing
// before the answer, so a start ended at the question leaves the folder as it was. Yes
// makes that table anew and the others keep what they held; a missing Users.txt is damage,
// as an empty one is: the Administrator and the Default User stay locked.
TEST_F(AppStartTest, ATableMissingBesideAnEarlierStartsIsAskedAboutAndNothingIsWrittenBeforeTheAnswer)
{
    PrepareDataFolder(data.Path());
    const std::string table = "Language=English\r\nDemoMode=1\r\nMachineDescr=Mill 7\r\nSafeZLevel=12.5\r\n";
    data.Write("ParameterTable.txt", table);
    fs::remove(data.Path() / "Users.txt");
    {
        // Ended while the question stands: nothing made, nothing written over.
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_FALSE(run.WaitForOwnWindow(WindowWait).empty()) << run.StandardError();
        EXPECT_TRUE(WaitForText(Log(), "Users.txt is missing", WindowWait)) << run.Situation(Log());
        EXPECT_TRUE(run.Terminate(seconds(30)).has_value());
        EXPECT_EQ(data.Read("ParameterTable.txt"), table);
        EXPECT_FALSE(fs::exists(data.Path() / "Users.txt"));
        EXPECT_FALSE(fs::exists(data.Path() / "Hotkeys.txt")) << "no other table was made either";
    }
    // Yes: the users file made anew is damage, told in its own box; the start goes on.
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string question = run.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(question.empty()) << run.StandardError();
    ASSERT_TRUE(ProgramRun::PressKey(question, "Return"));
    ASSERT_TRUE(WaitForText(Log(), "account locked", WindowWait)) << run.Situation(Log());
    const std::string damaged = run.WaitForOwnWindow(WindowWait);
    ASSERT_FALSE(damaged.empty()) << run.Situation(Log());
    ASSERT_TRUE(ProgramRun::PressKey(damaged, "Return"));
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << run.Situation(Log());
    // No first start: no language dialog, no choice of a machine set.
    const std::string log = ReadWhole(Log());
    const std::string second = log.substr(log.rfind("start of log"));
    for (const char* dialog : {"Dialog: Corvanto2 translation", "Dialog: Predefined parameters"})
        EXPECT_EQ(second.find(dialog), std::string::npos) << second;
    const std::string kept = data.Read("ParameterTable.txt");
    for (const char* setting : {"MachineDescr=Mill 7\r\n", "SafeZLevel=12.5\r\n"})
        EXPECT_NE(kept.find(setting), std::string::npos) << setting << "\n" << kept;
    EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
}
