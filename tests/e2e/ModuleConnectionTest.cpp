// The real program with a module: an emulated axis controller answers on one end of a veth
// pair, in a network namespace of its own; the program, configured for that module,
// connects and starts it at start-up (the emulator keeps the set-up it received), runs the
// start-up program on it at the first release (the mist output goes on) and closes in
// order, the module's outputs off.
// Stopping the emulator, or killing the program's link helper, makes the poll show the lost
// connection, and the program still ends in order (the module is left alone then).
#include "ProgramRun.h"

#include "EmulatorProcess.h"
#include "VethPair.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <memory>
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
    // The emulated module, once it answers (it writes its state file), and the program with
    // the data folder, until the log says `logged`.
    void StartModuleAndProgram(const char* logged)
    {
        emulator = std::make_unique<EmulatorProcess>(veth.Namespace(), veth.Second(), "tarvik",
                                                     std::vector<std::string>{"--state-file", stateFile.string()});
        ASSERT_TRUE(emulator->Started());
        ASSERT_TRUE(WaitForState(stateFile, [](const ModuleState&) { return true; }, seconds(10)).read)
            << "the emulator does not answer";
        run = std::make_unique<ProgramRun>(ProgramRun::Options{{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run->Started());
        ASSERT_TRUE(WaitForText(Log(), logged, Wait)) << run->StandardError() << ReadWhole(Log());
    }
    // Asks the program to end as a session end does, expects it to exit with 0 (`hung` says
    // why it would not), stops the emulator and returns the module's state as it was left.
    ModuleState EndTheProgram(const char* hung)
    {
        const std::optional<int> exit = run->Terminate(Wait);
        EXPECT_TRUE(exit.has_value()) << hung << "\n" << ReadWhole(Log());
        if (exit) {
            EXPECT_EQ(*exit, 0) << run->StandardError();
        }
        emulator->Stop();
        return ReadState(stateFile);
    }

    VethPair veth{"m38"};
    TempDir data;
    const fs::path stateFile = data.Path() / "module-state.txt";
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<ProgramRun> run;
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
    ASSERT_NO_FATAL_FAILURE(StartModuleAndProgram("ConnectHardware: module started"));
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
    const ModuleState closed = EndTheProgram("the program hung at the close");
    ASSERT_TRUE(closed.read);
    EXPECT_EQ(closed.outputs, 0u) << "the module's outputs are off after the close";
    const std::string log = ReadWhole(Log());
    EXPECT_NE(log.find("OnClose() after Wait"), std::string::npos) << log;
    EXPECT_NE(log.find("ShutdownInOut()"), std::string::npos) << log;
    EXPECT_NE(log.find("end of log"), std::string::npos);
    EXPECT_NE(ReadWhole(data.Path() / "VariableTable.txt").find("174"), std::string::npos) << "Shutdown.txt ran";
}

// Asked to end from outside while a stop waits for the end of a section that defers stops
// (M53 P0 .. M53 P1): the stop waits for the operator's resume of a held machine, or for a
// section that may not end while the program waits for it, and nobody is there. The machine
// is stopped where it stands: the spindle output off at the module, no cut on and no lift
// of the stop macro; the program then closes in order.
class SectionEndTest : public ModuleConnectionTest {
protected:
    static constexpr int SpindleOutput = 3;
    // 400 steps a millimetre, four counts a step.
    static constexpr long CountsPerMm = 1600;

    // Starts the program with `sectionFeed` in the section's cut (from X 10 to X 90) and
    // waits until the machine cuts in the section beyond X `atMm`, the spindle on; F5
    // starts, Pause holds the feed.
    void StartTheSectionsCut(int sectionFeed, long atMm)
    {
        std::ofstream(data.Path() / "MappingTable.txt")
            << "moduleNum=0\r\nNumInputs=1\r\nNumOutputs=1\r\n"
            << "inSignal_00=1\r\ninName_00=E-Stop\r\ninPin_00=0\r\ninSigType_00=1\r\ninInvert_00=0\r\n"
            << "outSignal_00=" << SpindleOutput << "\r\noutName_00=Spindle\r\noutPin_00=" << MistPin
            << "\r\noutSigType_00=1\r\noutSafetyLevel_00=0\r\n";
        // No homing asked for; the program of the last session is loaded at the start.
        std::ofstream(data.Path() / "ParameterTable.txt", std::ios::app) << "WarnHomeMode=2\r\nLoadLastJob=1\r\n";
        // The run's macros (the preview's simulated machine starts them at their label, the
        // machine at the top, which skips to it): a stop
        // macro that would lift Z and say so; M3 switches the spindle's output, as the machine
        // builder writes it.
        fs::create_directories(data.Path() / "macros");
        for (const char* name : {"PrgStart.txt", "PrgEnd.txt"}) std::ofstream(data.Path() / "macros" / name) << "%\r\nSKIP Simulation\r\nSimulation\r\n";
        std::ofstream(data.Path() / "macros" / "PrgStop.txt") << "%\r\nSKIP Simulation\r\nSimulation\r\nG0 Z50\r\n#174=1\r\n";
        std::ofstream(data.Path() / "macros" / "M3.txt") << "%\r\nSKIP Simulation\r\nSimulation\r\n#O" << SpindleOutput << "=1\r\n";
        const fs::path program = data.Path() / "cut.nc";
        std::ofstream(program) << "%\nG21 G90\nS1000 M3\nG1 Z5 X10 F1200\nM53 P0\nG1 X90 F" << sectionFeed
                               << "\nM53 P1\nG1 Y50 F600\nM5\nM30\n";
        std::ofstream(data.Path() / "Hotkeys.txt") << "HK_File_Version=3\r\n"
                                                      "HK_Actnum_00=96\r\nHK_Type_00=1\r\nHK_Char_00=F5\r\n"
                                                      "HK_Code_00=344\r\nHK_Mod_00=0\r\n"
                                                      "HK_Actnum_01=48\r\nHK_Type_01=1\r\nHK_Char_01=pause\r\n"
                                                      "HK_Code_01=310\r\nHK_Mod_01=0\r\n";
        std::ofstream(data.Path() / "GuiSettings.txt") << StartupNoticesOff << "recentFiles_00=" << program.string()
                                                       << "\r\n";
        ASSERT_NO_FATAL_FAILURE(StartModuleAndProgram("ConnectHardware: module started"));
        ASSERT_TRUE(WaitForText(Log(), "cut.nc", Wait)) << ReadWhole(Log());
        window = ProgramRun::WaitForWindow(MainWindowTitle, Wait);
        ASSERT_FALSE(window.empty()) << run->StandardError();
        // A key that comes while the program loads is refused: F5 goes once the load has ended.
        ASSERT_TRUE(WaitForText(Log(), "Input taken again: the load has ended", Wait)) << ReadWhole(Log());
        ASSERT_TRUE(ProgramRun::TypeKey(window, "F5"));
        const auto inTheSection = [&](const ModuleState& m) {
            return m.counters.size() > 2 && m.counters[0] > atMm * CountsPerMm && m.outputs == MistBit;
        };
        ASSERT_TRUE(inTheSection(WaitForState(stateFile, inTheSection, Wait))) << ReadWhole(Log());
    }
    // The module's state once it has stood for a while.
    ModuleState Standing()
    {
        ModuleState standing;
        int same = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                const ModuleState now = ReadState(stateFile);
                same = now.read && now.counters == standing.counters ? same + 1 : 0;
                standing = now;
                return same >= 20;
            },
            Wait))
            << "the module stands\n" << ReadWhole(Log());
        return standing;
    }
    // The program ended, the machine stopped where it stood at `from` (`along` counts, one
    // way, it may have moved on in the section's cut), its spindle off, no lift.
    void EndsStoppedWhereItStands(const ModuleState& from, long along)
    {
        const ModuleState end = EndTheProgram("the machine still waits for the section's end");
        ASSERT_TRUE(end.read);
        EXPECT_EQ(end.outputs, 0u) << "the spindle is off at the module";
        ASSERT_EQ(end.counters.size(), from.counters.size());
        EXPECT_GE(end.counters[0], from.counters[0]);
        EXPECT_LE(end.counters[0], from.counters[0] + along) << "no cut on";
        for (size_t motor = 1; motor < end.counters.size(); ++motor)
            EXPECT_EQ(end.counters[motor], from.counters[motor]) << "motor " << motor << ": no lift";
        const std::string log = ReadWhole(Log());
        EXPECT_NE(log.find("it is stopped where it stands"), std::string::npos) << log;
        EXPECT_NE(log.find("end of log"), std::string::npos) << log;
        EXPECT_EQ(ReadWhole(data.Path() / "VariableTable.txt").find("174"), std::string::npos)
            << "the stop macro was left out";
    }

    std::string window;
};

TEST_F(SectionEndTest, AnEndAskedWhileAStopWaitsOnTheHeldMachineStopsItWhereItStands)
{
    ASSERT_NO_FATAL_FAILURE(StartTheSectionsCut(300, 20));
    ASSERT_TRUE(ProgramRun::TypeKey(window, "Pause"));
    const ModuleState held = Standing();
    ASSERT_LT(held.counters[0], 90 * CountsPerMm);
    ASSERT_EQ(held.outputs, MistBit) << "the spindle runs in the hold";
    EndsStoppedWhereItStands(held, 0);
}

// The section's cut goes on slowly (80 mm at 30 mm/min, longer than the end may take): the
// stop waits for its end, which the program need not wait for.
TEST_F(SectionEndTest, AnEndAskedWhileAStopWaitsForASectionsEndStopsItWhereItStands)
{
    ASSERT_NO_FATAL_FAILURE(StartTheSectionsCut(30, 11));
    const ModuleState asked = ReadState(stateFile);
    ASSERT_LT(asked.counters[0], 80 * CountsPerMm);
    // Half a millimetre a second: within 20 s of the request, 10 mm at most.
    EndsStoppedWhereItStands(asked, 10 * CountsPerMm);
}

TEST_F(ModuleConnectionTest, ConnectsAtStartAndShowsTheLostConnection)
{
    ASSERT_NO_FATAL_FAILURE(StartModuleAndProgram("Init() ok"));
    const std::string log = ReadWhole(Log());
    EXPECT_NE(log.find("ConnectHardware: hardware connected"), std::string::npos) << log;
    EXPECT_NE(log.find("ConnectHardware: module started"), std::string::npos) << log;
    EXPECT_EQ(log.find("ConnectHardware: demo mode"), std::string::npos) << log;

    // The module goes silent: the poll shows the machine disconnected.
    emulator->Stop();
    EXPECT_TRUE(WaitForText(Log(), "UpdateEstop deferred estop=2", Wait)) << ReadWhole(Log());

    EndTheProgram("the program hung after the module went");
    EXPECT_NE(ReadWhole(Log()).find("end of log"), std::string::npos);
}

// The link helper, which holds the raw sockets, is killed while the module is connected: the
// log (and the message list) says at once what became of it, the poll shows the lost
// connection, and the program still ends in order.
TEST_F(ModuleConnectionTest, AKilledLinkHelperIsToldAndTheProgramStillEndsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartModuleAndProgram("ConnectHardware: module started"));
    const pid_t helper = run->LinkHelper();
    ASSERT_NE(helper, 0) << "the program's link helper runs";
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    EXPECT_TRUE(WaitForText(Log(), "(corvanto2-link, process " + std::to_string(helper) + ") was ended by signal 9", Wait))
        << ReadWhole(Log());
    EXPECT_TRUE(WaitForText(Log(), "UpdateEstop deferred estop=2", Wait)) << ReadWhole(Log());

    EndTheProgram("the program hung after its link helper went");
    EXPECT_NE(ReadWhole(Log()).find("end of log"), std::string::npos);
}
