// The real program in demo mode with its watch folder in spool mode: the programs that
// stand in the folder at the start are loaded one after the other once the start is
// done, each deleted after its run (started with a hotkey), until the folder is empty;
// a program of the same name elsewhere stays.
#include "ProgramRun.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class SpoolFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    fs::path Log() const { return data.Path() / "log.txt"; }

    TempDir data;
    TempDir spool;
};

} // namespace

TEST_F(SpoolFolderTest, ProgramsInTheSpoolRunInTurnAndGoAfterTheirRun)
{
    for (const char* made : {"macros", "backup"}) fs::create_directories(data.Path() / made);
    for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt"}) std::ofstream(data.Path() / file);
    WriteEarlierRunsUsersFile(data.Path());
    data.Write("GuiSettings.txt", StartupNoticesOff);
    data.Write("ParameterTable.txt", "Language=English\r\nDemoMode=1\r\nWatchFileMode=4\r\nWatchFileDir=" +
                                         spool.Path().string() + "/\r\n");
    // F5 starts the loaded program.
    data.Write("Hotkeys.txt", "HK_File_Version=3\r\nHK_Actnum_00=96\r\nHK_Type_00=1\r\nHK_Char_00=F5\r\n"
                              "HK_Code_00=344\r\nHK_Mod_00=0\r\n");
    const fs::path mine = data.Write("b.nc", "%\nG4 P0.1\nM2\n");
    const fs::path first = spool.Write("a.nc", "%\nG4 P0.1\nM2\n");
    const fs::path second = spool.Write("b.nc", "%\nG4 P0.2\nM2\n");

    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string window = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(window.empty()) << run.StandardError();
    for (const fs::path& program : {first, second}) {
        SCOPED_TRACE(program.string());
        ASSERT_TRUE(WaitForText(Log(), (program == first ? "FileWatch: spooling " : "FileWatch: next spool file ") +
                                           program.string(), WindowWait))
            << ReadWhole(Log());
        // F5 until it runs (a start during the load is refused; one while it runs does
        // nothing); it is deleted once its run has completed.
        const auto end = std::chrono::steady_clock::now() + WindowWait;
        auto pressed = std::chrono::steady_clock::time_point();
        while (fs::exists(program) && std::chrono::steady_clock::now() < end) {
            if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                ASSERT_TRUE(ProgramRun::TypeKey(window, "F5"));
                pressed = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(fs::exists(program)) << ReadWhole(Log());
    }
    EXPECT_TRUE(fs::is_empty(spool.Path()));
    EXPECT_TRUE(fs::exists(mine));
    const std::optional<int> exit = run.Terminate(std::chrono::seconds(30));
    ASSERT_TRUE(exit.has_value()) << ReadWhole(Log());
    EXPECT_EQ(*exit, 0) << run.StandardError();
}
