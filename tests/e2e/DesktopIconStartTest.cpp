// A desktop icon of a configuration starts the real program with its package, and the
// start resets the parts the icon carries: the icon (package and launcher, written as
// the export dialog's "Create icon" writes them) holds a tool list and the offsets; the
// operator has since emptied the tool table and moved the safe level; the program started
// as the launcher says (read back through GLib's reader of desktop entries, and passed by
// desktop-file-validate) has the icon's tools and offsets again.
#include "ProgramRun.h"

#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/ToolTable.h"
#include "platform/Process.h"
#include "users/PackageIcon.h"
#include "users/ParameterPackage.h"

#include "LauncherReadBack.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

class DesktopIconStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        MakeEarlierRunsDataFolder(data.Path());
    }
    fs::path Log() const { return data.Path() / "log.txt"; }

    TempDir data;
    TempDir home;
};

} // namespace

TEST_F(DesktopIconStartTest, TheProgramStartedByTheIconResetsItsParts)
{
    const std::string program = CORVANTO2_EXE;
    const std::string programDir = fs::path(program).parent_path().string();
    {
        // The icon, made on this machine's configuration of the moment.
        ScopedEnv dataEnv("CORVANTO_DATA", data.Path().string());
        ScopedEnv homeEnv("HOME", home.Path().string());
        ScopedEnv configEnv("XDG_CONFIG_HOME", (home.Path() / "config").string());
        OpenParameterFiles();
        ToolRecord probe;
        probe.numT = 3;
        probe.name = "probe";
        probe.dia1 = 2.0;
        GlobalToolTable.InsertOrReplace(probe);
        TheMachineConfig.SafeZLevel = 12.5;
        TheMachineConfig.OffsetComments[0] = std::string("vice");
        ASSERT_EQ(CreatePackageIcon("mill_a", PartToolList | PartOffsets, program, programDir),
                  PackageIconResult::Created);
        CloseParameterFiles();
        GlobalToolTable.Clear();
    }
    const std::string package = (data.Path() / "mill_a.ini").string();
    ASSERT_TRUE(fs::exists(package));
    // The operator's changes since.
    std::ofstream(data.Path() / "ToolTable.txt", std::ios::trunc);
    std::ofstream(data.Path() / "ParameterTable.txt", std::ios::trunc) << "Language=English\r\nDemoMode=1\r\nSafeZLevel=40\r\n";

    const std::string launcher = (home.Path() / "Desktop" / "mill_a.desktop").string();
    const ProcessOutput check = RunProcess({"desktop-file-validate", launcher}, seconds(30));
    ASSERT_EQ(check.startError, 0) << "desktop-file-validate (desktop-file-utils) is needed for this test";
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const LauncherCommand command = ReadLauncherBack(launcher);
    ASSERT_TRUE(command.ok) << home.Read("Desktop/mill_a.desktop");
    ASSERT_EQ(command.argv, (std::vector<std::string>{program, package}));
    {
        ProgramRun run({{command.argv.begin() + 1, command.argv.end()}, data.Path().string(), command.workingDir, {}});
        ASSERT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << run.StandardError() << ReadWhole(Log());
        EXPECT_NE(ReadWhole(Log()).find("parameter package imported: " + package), std::string::npos);
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
    }
    const std::string tools = data.Read("ToolTable.txt");
    EXPECT_NE(tools.find("probe"), std::string::npos) << tools;
    const std::string parameters = data.Read("ParameterTable.txt");
    EXPECT_NE(parameters.find("SafeZLevel=12.5"), std::string::npos) << parameters;
    EXPECT_EQ(parameters.find("SafeZLevel=40"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("vice"), std::string::npos) << parameters;
}
