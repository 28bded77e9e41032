// The real program with a module: an emulated axis controller answers on one end of a veth
// pair, in a network namespace of its own; the program, configured for that module,
// connects and starts it at start-up. Stopping the emulator makes the poll show the
// lost connection, and the program still ends in order (the module is left alone then).
#include "ProgramRun.h"

#include "EmulatorProcess.h"
#include "VethPair.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

const char* const ModuleMac = "02:c2:38:00:00:01";
const auto Wait = seconds(60);

class ModuleConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!veth.Available()) GTEST_SKIP() << veth.SkipReason();
        ASSERT_TRUE(veth.MoveSecondToNamespace(ModuleMac));
        // A data folder of an earlier run: English, a module configured at the address.
        for (const char* file : {"VariableTable.txt", "ToolTable.txt", "GuiSettings.txt", "Users.txt"})
            std::ofstream(data.Path() / file);
        std::ofstream(data.Path() / "MappingTable.txt") << "moduleNum=0\r\n";
        std::ofstream(data.Path() / "ParameterTable.txt")
            << "Language=English\r\nDemoMode=2\r\nControllerAdr=" << ModuleMac << "\r\n";
    }
    fs::path Log() const { return data.Path() / "log.txt"; }

    VethPair veth{"m38"};
    TempDir data;
};

} // namespace

TEST_F(ModuleConnectionTest, ConnectsAtStartAndShowsTheLostConnection)
{
    EmulatorProcess emulator(veth.Namespace(), veth.Second(), "tarvik");
    ASSERT_TRUE(emulator.Started());

    ProgramRun run({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitForText(Log(), "Init() ok", Wait)) << run.StandardError() << ReadWhole(Log());
    const std::string log = ReadWhole(Log());
    EXPECT_NE(log.find("ConnectHardware: hardware connected"), std::string::npos) << log;
    EXPECT_NE(log.find("ConnectHardware: module started"), std::string::npos) << log;
    EXPECT_EQ(log.find("ConnectHardware: demo mode"), std::string::npos) << log;

    // The module goes silent: the poll shows the machine disconnected.
    emulator.Stop();
    EXPECT_TRUE(WaitForText(Log(), "UpdateEstop deferred estop=2", Wait)) << ReadWhole(Log());

    const std::optional<int> exit = run.Terminate(Wait);
    ASSERT_TRUE(exit.has_value()) << "the program hung after the module went";
    EXPECT_EQ(*exit, 0) << run.StandardError();
    EXPECT_NE(ReadWhole(Log()).find("end of log"), std::string::npos);
}
