// The real program with a module: an emulated axis controller answers on one end of a veth
// pair, in a network namespace of its own; the program, configured for that module,
// connects and starts it at start-up (the emulator keeps the set-up it received), runs the
// start-up program on it at the first release (the mist output goes on) and closes in
// order, the module's outputs off.
// Stopping the emulator makes the poll show the lost connection, and the program still
// ends in order (the module is left alone then).
#include "ProgramRun.h"

#include "EmulatorProcess.h"
#include "VethPair.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

const char* const ModuleMac = "02:c2:38:00:00:01";
const auto Wait = seconds(60);
constexpr int MistOutput = 7;
constexpr int MistPin = 26;
// The module's output bit of that pin.
constexpr unsigned long MistBit = 1ul << 12;

// A small axis: 400 steps a millimetre, 0..100 mm, 50 mm/s.
std::string AxisKeys(int axis)
{
    const std::string n = "_0" + std::to_string(axis) + "=";
    return "Resolution" + n + "400\r\nMaxVelocity" + n + "50\r\nWorkAcceler" + n + "500\r\nStopAcceler" + n +
           "1000\r\nMaxJumpVel" + n + "5\r\nMinPosition" + n + "0\r\nMaxPosition" + n + "100\r\nDisplayAxis" + n +
           "1\r\n";
}

// What the emulator's state file says (see corva-emulator --state-file).
struct ModuleState {
    std::vector<std::pair<int, int>> pairs;
    unsigned long outputs = 0;
    std::vector<long> counters;
    bool read = false;
};

ModuleState ReadState(const fs::path& file)
{
    ModuleState state;
    std::ifstream in(file);
    std::string word;
    while (in >> word) {
        if (word == "pair") {
            int reg = 0;
            int value = 0;
            in >> reg >> value;
            state.pairs.emplace_back(reg, value);
        } else if (word == "outputs") {
            std::string hex;
            in >> hex;
            state.outputs = std::stoul(hex, nullptr, 16);
        } else if (word == "counters") {
            std::string line;
            std::getline(in, line);
            std::istringstream numbers(line);
            for (long c = 0; numbers >> c;) state.counters.push_back(c);
            state.read = true;
        }
    }
    return state;
}

// Waits until the state file satisfies the test; the last state read.
template <typename Pred>
ModuleState WaitForState(const fs::path& file, Pred pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ModuleState state = ReadState(file);
        if ((state.read && pred(state)) || std::chrono::steady_clock::now() > end) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class ModuleConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!veth.Available()) GTEST_SKIP() << veth.SkipReason();
        ASSERT_TRUE(veth.MoveSecondToNamespace(ModuleMac));
        // A data folder of an earlier run: English, a module configured at the address.
        for (const char* file : {"VariableTable.txt", "ToolTable.txt"}) std::ofstream(data.Path() / file);
        WriteEarlierRunsUsersFile(data.Path());
        std::ofstream(data.Path() / "GuiSettings.txt") << StartupNoticesOff;
        // No e-stop switch is wired to the emulator: the input is listed without a pin and
        // not inverted, so it reads released. The mist coolant (M7) on Lpt2 pin 6.
        std::ofstream(data.Path() / "MappingTable.txt")
            << "moduleNum=0\r\nNumInputs=1\r\nNumOutputs=1\r\n"
            << "inSignal_00=1\r\ninName_00=E-Stop\r\ninPin_00=0\r\ninSigType_00=1\r\ninInvert_00=0\r\n"
            << "outSignal_00=" << MistOutput << "\r\noutName_00=Mist\r\noutPin_00=" << MistPin
            << "\r\noutSigType_00=1\r\noutSafetyLevel_00=0\r\n";
        std::ofstream(data.Path() / "ParameterTable.txt")
            << "Language=English\r\nDemoMode=2\r\nControllerAdr=" << ModuleMac
            << "\r\nMachineType=0\r\nAxis#0=X\r\nAxis#1=Y\r\nAxis#2=Z\r\n" // a milling machine, X Y Z on motors 0..2
            << AxisKeys(0) << AxisKeys(1) << AxisKeys(2);
    }
    fs::path Log() const { return data.Path() / "log.txt"; }
    // The emulator answers once it writes its state file.
    static void AwaitModule(const EmulatorProcess& emulator, const fs::path& stateFile)
    {
        ASSERT_TRUE(emulator.Started());
        ASSERT_TRUE(WaitForState(stateFile, [](const ModuleState&) { return true; }, seconds(10)).read)
            << "the emulator does not answer";
    }

    VethPair veth{"m38"};
    TempDir data;
};

} // namespace

TEST_F(ModuleConnectionTest, ConnectsRunsTheStartupProgramAndClosesWithTheOutputsOff)
{
    // The start-up program switches the mist on and moves X and Y; the shut-down macro sets
    // a variable. M7 itself only changes the machine's state: its macro, as the machine
    // builder writes it, switches the output.
    fs::create_directories(data.Path() / "macros");
    std::ofstream(data.Path() / "macros" / "Startup.txt") << "%\r\nM7\r\nG0 X5 Y4\r\nG1 X12 F1200\r\nG1 Y9\r\n";
    std::ofstream(data.Path() / "macros" / "M7.txt") << "%\r\n#O" << MistOutput << "=1\r\n";
    std::ofstream(data.Path() / "macros" / "Shutdown.txt") << "%\r\n#174=1\r\n";
    const fs::path stateFile = data.Path() / "module-state.txt";
    EmulatorProcess emulator(veth.Namespace(), veth.Second(), "tarvik", {"--state-file", stateFile.string()});
    ASSERT_NO_FATAL_FAILURE(AwaitModule(emulator, stateFile));
    ProgramRun run({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitForText(Log(), "ConnectHardware: module started", Wait)) << run.StandardError() << ReadWhole(Log());
    // The start-up program ran on the module to its end: the step counters stand at X 12
    // and Y 9 (the same number of counts a millimetre on both).
    const auto atEnd = [](const ModuleState& s) {
        return s.counters.size() > 1 && s.counters[1] > 0 && s.counters[0] * 9 == s.counters[1] * 12;
    };
    const ModuleState running = WaitForState(stateFile, atEnd, Wait);
    EXPECT_TRUE(atEnd(running)) << ReadWhole(stateFile);
    EXPECT_EQ(running.outputs, MistBit) << "the mist output on Lpt2 pin 6, and no other";
    // The module's start-up set-up: the step pins of motors 4 and 5 among the pairs.
    for (const int reg : {45, 46}) {
        bool sent = false;
        for (const auto& pair : running.pairs) sent = sent || pair.first == reg;
        EXPECT_TRUE(sent) << "configuration register " << reg;
    }

    // The session ends: the window closes in order and leaves every output off.
    const std::optional<int> exit = run.Terminate(Wait);
    ASSERT_TRUE(exit.has_value()) << "the program hung at the close\n" << ReadWhole(Log());
    EXPECT_EQ(*exit, 0) << run.StandardError();
    emulator.Stop();
    const ModuleState closed = ReadState(stateFile);
    ASSERT_TRUE(closed.read);
    EXPECT_EQ(closed.outputs, 0u) << "the module's outputs are off after the close";
    const std::string log = ReadWhole(Log());
    EXPECT_NE(log.find("OnClose() after Wait"), std::string::npos) << log;
    EXPECT_NE(log.find("ShutdownInOut()"), std::string::npos) << log;
    EXPECT_NE(log.find("end of log"), std::string::npos);
    EXPECT_NE(ReadWhole(data.Path() / "VariableTable.txt").find("174"), std::string::npos) << "Shutdown.txt ran";
}

TEST_F(ModuleConnectionTest, ConnectsAtStartAndShowsTheLostConnection)
{
    const fs::path stateFile = data.Path() / "module-state.txt";
    EmulatorProcess emulator(veth.Namespace(), veth.Second(), "tarvik", {"--state-file", stateFile.string()});
    ASSERT_NO_FATAL_FAILURE(AwaitModule(emulator, stateFile));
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
