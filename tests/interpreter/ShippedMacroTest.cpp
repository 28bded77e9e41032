// The parts of the macros the machine sets ship (resources/defaults) that run on the
// machine alone, where the preview and the dry runs never take them: the tool change
// measures the new tool at a sensor, the plasma torch finds the plate and pierces.

#include "MCodeFixture.h"

#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "core/NumberFormat.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/ToolRecord.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// A switch that closes when a probing move (a move with a condition) comes down to Z
// triggerZ, where the move stops: input `sensor`. Input `alwaysOn` is on from the start.
class SensorMachine : public StubMachine {
public:
    SensorMachine() : StubMachine(ExecLevelReal) {}

    int sensor = 4;
    int alwaysOn = -1;
    double triggerZ = -1e9;

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override
    {
        AxisVector end = target;
        if (condition && target[2] <= triggerZ) {
            end[2] = triggerZ;
            switched_ = true;
        }
        StubMachine::AddLine(end, feed, rapid, condition, keepC);
    }
    bool GetInput(int signal) override { return (signal == sensor && switched_) || signal == alwaysOn; }

private:
    bool switched_ = false;
};

// A shipped macro file: the folder of the ones every set carries, or of a variant.
std::string ShippedMacro(const std::string& name, const std::string& folder = "macros")
{
    std::ifstream in(std::string(CORVANTO_SHIPPED_MACROS) + "/../" + folder + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MachineOnlyMacros : public MCodeTest {
protected:
    void SetUp() override
    {
        MCodeTest::SetUp();
        for (const char* name : {"M66.txt", "PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"})
            WriteMacro(name, ShippedMacro(name));
        TheGeneralConfig.ToolChangeMode = 0;
        TheMachineConfig.ParkPos = AxisVector::FromPoint(Point3D{10.0, 20.0, -1.0});
        for (int tool : {1, 2}) {
            ToolRecord record;
            record.numT = tool;
            record.dia1 = 6.0;
            record.len1 = 50.0;
            GlobalToolTable.InsertOrReplace(record);
        }
        // The sensor: at X100 Y200, measuring from Z-20 down to Z-140 at 200 mm/min; a
        // tool of length 0 would switch it at Z-135; input 4.
        const std::pair<int, double> sensor[] = {{951, 1}, {952, 100}, {953, 200}, {954, -20},
                                                 {955, -140}, {956, 200}, {957, -135}, {958, 4}};
        for (const auto& [number, value] : sensor) SimState->SetVar(number, value);
        ActiveBackEnd = &machine_;
    }

    // The moves of the run, X Y Z each.
    std::vector<std::array<double, 3>> Path() const
    {
        std::vector<std::array<double, 3>> path;
        for (const auto& call : machine_.CallsOf(RecordingFrontEnd::Op::AddLine))
            path.push_back({call.target[0], call.target[1], call.target[2]});
        return path;
    }

    SensorMachine machine_;
};

TEST_F(MachineOnlyMacros, ParksAndMeasuresTheNewToolAtTheSensor)
{
    machine_.triggerZ = -100.0;
    const RunResult result = RunOn(machine_, "%\nG54\nG0 X50 Y60 Z-50\nT2 M6\nG0 X70\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const std::vector<std::array<double, 3>> expected = {
        {50, 60, -50},
        // Up to the park height first (G28 Z0: straight up, not by way of Z0), then across to
        // the park position (its Z leg has nothing left to do).
        {50, 60, -1}, {50, 60, -1}, {10, 20, -1}, {10, 20, -1},
        // Over the sensor, down to where measuring starts, down until it switches.
        {100, 200, -1}, {100, 200, -20}, {100, 200, -100},
        // Back up, and to the park position again, up first.
        {100, 200, -20}, {100, 200, -1}, {10, 20, -1},
        // The program goes on with the new tool.
        {70, 20, -1},
    };
    EXPECT_EQ(Path(), expected);
    // The length, from the height at which the sensor switched, is the tool's now.
    ToolRecord tool;
    ASSERT_TRUE(GlobalToolTable.GetTool(tool, 2, ToolRecord::AnyPlace));
    EXPECT_EQ(tool.len1, 35.0);
    EXPECT_EQ(Var(920), 2.0);
    EXPECT_EQ(Var(925), 35.0);
    EXPECT_EQ(Var(950), 2.0);
    // The sensor is in machine coordinates; the program's work offset is selected again.
    EXPECT_EQ(Var(909), 1.0);
}

TEST_F(MachineOnlyMacros, ASensorThatDoesNotSwitchStopsTheChange)
{
    SimState->SetVar(940, 1.0);
    SimState->SetVar(950, 1.0);
    const RunResult result = RunOn(machine_, "%\nG0 X50 Y60 Z-50\nT2 M6\nG0 X70\n");
    EXPECT_EQ(result.code, InterpreterError::SubprogramFailed);
    EXPECT_EQ(result.line, 3);
    EXPECT_EQ(parser_->GetFileFailure().file, "M66.txt");
    EXPECT_EQ(parser_->GetFileFailure().code, InterpreterError::ExitWithReason);
    // The probing move went to its lowest Z and nothing followed; the tool in the spindle
    // is the one the last completed change left, with its length.
    EXPECT_EQ(Path().back(), (std::array<double, 3>{100, 200, -140}));
    EXPECT_EQ(Var(920), 1.0);
    ToolRecord tool;
    ASSERT_TRUE(GlobalToolTable.GetTool(tool, 2, ToolRecord::AnyPlace));
    EXPECT_EQ(tool.len1, 50.0);
}

TEST_F(MachineOnlyMacros, WithoutASensorOnlyParks)
{
    SimState->SetVar(951, 0.0);
    const RunResult result = RunOn(machine_, "%\nG0 X50 Y60 Z-50\nT2 M6\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Path().back(), (std::array<double, 3>{10, 20, -1}));
    EXPECT_EQ(Var(925), 50.0);
    EXPECT_EQ(Var(950), 2.0);
}

// The plasma cutter's M3: down at 1000 mm/min until the floating head's switch (input 56)
// closes on the plate, up by its travel (1.5) and the pierce height (3.8), fire (output
// 3), wait for the arc (input 57), wait the pierce delay, torch height control on; the
// program's feed stays.
TEST_F(MachineOnlyMacros, PlasmaTorchFindsThePlateAndPierces)
{
    TheGeneralConfig.MachineType = MachineTypePlasma;
    WriteMacro("M3.txt", ShippedMacro("M3.txt", "macros-plasma"));
    ToolRecord cut;
    cut.numT = 3;
    cut.len1 = 3.8;
    cut.len2 = 0.5;
    GlobalToolTable.InsertOrReplace(cut);
    SimState->SetVar(920, 3.0);
    machine_.sensor = 56;
    machine_.alwaysOn = 57;
    machine_.triggerZ = -20.0;
    const RunResult result = RunOn(machine_, "%\nG54\nG0 X10 Y20 Z10\nG1 X11 F2400\nM3\nG1 Z-18 X12\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto moves = machine_.CallsOf(RecordingFrontEnd::Op::AddLine);
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_NE(moves[2].condition, nullptr);
    EXPECT_EQ(moves[2].target[2], -20.0);
    EXPECT_EQ(moves[2].value, 1000.0 / 60.0);
    EXPECT_EQ(moves[3].target[2], -20.0 + 1.5 + 3.8);
    EXPECT_TRUE(moves[3].flag);
    EXPECT_EQ(moves[4].value, 2400.0 / 60.0);
    // The torch is lit after the plate is found, the arc and the pierce are waited for.
    std::string order;
    for (const CommandWord& word : WordsOf(machine_)) {
        if (word.code == 'O' && word.number == 3 && word.subCode == 1) order += "fire ";
        if (word.code == 'G' && word.number == 4) order += word.condition ? "arc " : "pierce" + std::to_string(word.argument) + " ";
        if (word.code == 'M' && word.number == 46) order += "thc ";
        if (word.code == 'm' && word.number == 3) order += "lit";
    }
    EXPECT_EQ(order, "fire arc pierce0.500000 thc lit");
}

// A program resumed from a line, as the run control prepares it (a run up to the line
// before, the machine moved since, the variables of the resume written into the machine's
// view), with the resume macro every set carries: Z goes up to the safe level, across to
// the line's start, the spindle starts again, and the tool plunges at the feed.
TEST_F(MCodeTest, TheShippedResumeGoesUpAcrossAndDown)
{
    WriteMacro("PrgResume.txt", ShippedMacro("PrgResume.txt"));
    WriteMacro("M3.txt", ShippedMacro("M3.txt"));
    TheGeneralConfig.SpindleDelay = 2.0;
    GCodeParser& parser = Load("%\nG54\nS1000 M3\nG0 X20 Y30 Z5\nG1 Z-2 F300\nG1 X80\n");
    parser.SetRunContext(0, 5);
    ASSERT_EQ(Execute().code, 0) << parser.GetMessage();
    // Moved away since the stop, with the spindle off.
    AxisVector moved;
    moved[0] = 50.0;
    moved[1] = 60.0;
    moved[2] = -5.0;
    frontEnd_->AddLine(moved, -1.0, true, nullptr, false);
    frontEnd_->ClearCalls();
    SimState->ClearFlag(SpindleCwFlag);
    const double start[] = {20.0, 30.0, -2.0};
    SimState->SetVar(2, 0.0);
    for (int axis = 0; axis < NumAxes; ++axis) SimState->SetVar(3 + axis, axis < 3 ? start[axis] : 0.0);
    SimState->SetVar(12, 10.0);
    SimState->SetLetterVar('F', 600.0);

    parser.AttachMachine(frontEnd_.get(), SimState);
    parser.SetRunContext(6, 0);
    ASSERT_EQ(Execute().code, 0) << parser.GetMessage();
    const auto number = [](double v) { return DoubleToString(v, 3, true); };
    std::vector<std::string> path;
    for (const auto& call : frontEnd_->Calls()) {
        if (call.op == RecordingFrontEnd::Op::AddLine)
            path.push_back((call.flag ? "rapid " : "feed ") + number(call.target[0]) + " " + number(call.target[1]) +
                           " " + number(call.target[2]));
        else if (call.op == RecordingFrontEnd::Op::AddCmd && call.word.code == 'G' && call.word.number == 4)
            path.push_back("dwell " + number(call.word.argument));
    }
    EXPECT_EQ(path, (std::vector<std::string>{"rapid 50.0 60.0 10.0", "feed 20.0 30.0 10.0", "dwell 2.0",
                                              "feed 20.0 30.0 -2.0", "feed 80.0 30.0 -2.0"}));
}

// What a drilling cycle cannot do sensibly is refused on its own line, before it moves,
// with the reason and what to change: not as a label missing from the cycle's macro.
struct RefusedCycle {
    const char* lines; // after G54 G0 X0 Y0 Z10 F300
    int32_t code;
};

void PrintTo(const RefusedCycle& c, std::ostream* os)
{
    *os << c.lines;
}

const RefusedCycle refusedCycles[] = {
    {"G81 X5 Z3 R2\n", InterpreterError::CycleRBelowZ},
    {"G82 X5 Z-1 R2 P1\nX6 Z3\n", InterpreterError::CycleRBelowZ},
    {"G83 X5 Z-5 R2 Q0\n", InterpreterError::CyclePeckNotAboveZero},
    {"G73 X5 Z-5 R2 Q-1\n", InterpreterError::CyclePeckNotAboveZero},
    {"G84 X5 Z-5 R2 P1\n", InterpreterError::TappingNeedsClockwise},
    {"S1000 M4\nG84 X5 Z-5 R2 P1\n", InterpreterError::TappingNeedsClockwise},
    {"G86 X5 Z-5 R2 P1\n", InterpreterError::BoringNeedsSpindle},
    {"G88 X5 Z-5 R2 P1\n", InterpreterError::BoringNeedsSpindle},
    {"S1000 M3\nG87 X5 Z-5 R2 I1 J0 K-2\n", InterpreterError::BackBoringNotSupported},
};

class RefusedCycleTable : public MCodeTest, public testing::WithParamInterface<RefusedCycle> {};

TEST_P(RefusedCycleTable, TheCycleLineIsRefusedWithItsReasonBeforeItMoves)
{
    const RefusedCycle& c = GetParam();
    for (const std::string name : {"G73.txt", "G81.txt", "G82.txt", "G83.txt", "G84.txt", "G86.txt", "G87.txt",
                                   "G88.txt"})
        WriteMacro(name, ShippedMacro(name));
    MessageCapture messages;
    const std::string program = std::string("%\nG54 G0 X0 Y0 Z10 F300\n") + c.lines;
    const RunResult result = Run(program);
    EXPECT_EQ(result.code, c.code) << result.message;
    EXPECT_EQ(result.line, static_cast<int32_t>(std::count(program.begin(), program.end(), '\n')));
    EXPECT_EQ(parser_->GetFileFailure().code, 0);
    for (const std::string& line : messages.Lines()) EXPECT_EQ(line.find("Error in subprogram/macro"), std::string::npos);
    const std::vector<double> before = std::string(c.lines).find("X6") != std::string::npos
                                           ? std::vector<double>{0.0, 5.0, 5.0, 5.0, 5.0}
                                           : std::vector<double>{0.0};
    EXPECT_EQ(MovesX(), before);
}

INSTANTIATE_TEST_SUITE_P(Cycles, RefusedCycleTable, testing::ValuesIn(refusedCycles));

} // namespace

// A series of cycles under G20 drills where its twin in millimetres drills: every word a
// cycle takes over from an earlier line (X, Y, Z, R, Q, P, F) counts in inches, with the
// return to the level the series began at (G98) and to R (G99).
struct InchSeries {
    const char* cycle; // with the words it needs beside X Y Z R F
    const char* mode;  // G98 or G99 at the start; the series changes to the other one
};

void PrintTo(const InchSeries& c, std::ostream* os)
{
    *os << c.mode << " " << c.cycle;
}

const InchSeries inchSeries[] = {
    {"G81", "G98"},       {"G81", "G99"},       {"G82 P0.5", "G98"}, {"G82 P0.5", "G99"}, {"G83 Q0.04", "G98"},
    {"G83 Q0.04", "G99"}, {"G73 Q0.04", "G98"}, {"G73 Q0.04", "G99"}, {"G84 P0.2", "G98"}, {"G85", "G99"},
    {"G86 P0.3", "G98"},  {"G88 P0.3", "G99"},  {"G89 P0.3", "G99"},
};

// The program with its lengths (X Y Z R Q F) in millimetres and G21 for G20.
std::string InMillimetres(const std::string& inches)
{
    std::string out;
    for (size_t at = 0; at < inches.size();) {
        const char letter = inches[at];
        const bool length = std::string_view("XYZRQF").find(letter) != std::string_view::npos &&
                            at + 1 < inches.size() && (std::isdigit(static_cast<unsigned char>(inches[at + 1])) ||
                                                       inches[at + 1] == '-' || inches[at + 1] == '.');
        if (!length) {
            out += letter;
            ++at;
            continue;
        }
        size_t used = 0;
        const double value = std::stod(inches.substr(at + 1), &used);
        out += letter + DoubleToString(value * 25.4, 9, true);
        at += 1 + used;
    }
    const size_t units = out.find("G20");
    return out.replace(units, 3, "G21");
}

class InchCycleSeries : public MCodeTest, public testing::WithParamInterface<InchSeries> {
protected:
    // Every move and dwell of a run: kind, X Y Z, feed or seconds.
    std::vector<std::array<double, 5>> Motion() const
    {
        std::vector<std::array<double, 5>> motion;
        for (const auto& call : frontEnd_->Calls()) {
            if (call.op == RecordingFrontEnd::Op::AddLine)
                motion.push_back({call.flag ? 0.0 : 1.0, call.target[0], call.target[1], call.target[2],
                                  call.flag ? 0.0 : call.value});
            else if (call.op == RecordingFrontEnd::Op::AddCmd && call.word.code == 'G' && call.word.number == 4)
                motion.push_back({2.0, 0.0, 0.0, 0.0, call.word.argument});
        }
        return motion;
    }
};

TEST_P(InchCycleSeries, DrillsWhereItsTwinInMillimetresDrills)
{
    const InchSeries& c = GetParam();
    for (const std::string name : {"G73.txt", "G81.txt", "G82.txt", "G83.txt", "G84.txt", "G85.txt", "G86.txt",
                                   "G88.txt", "G89.txt"})
        WriteMacro(name, ShippedMacro(name));
    const std::string other = std::string(c.mode) == "G98" ? "G99" : "G98";
    // The series gives its words once; the holes after it name only what changes.
    const std::string inches = std::string("%\nG20 G17 G90 G54\nS1000 M3\nG0 X1 Y1 Z0.5\n") + c.mode + " " +
                               c.cycle + " X1 Y1 Z-0.1 R0.1 F5\nY2\nX2\nX3 Y1.5 Z-0.2\n" + other +
                               " X4\nY3 R0.15\nG80\nG0 Z1\n";
    ASSERT_EQ(Run(InMillimetres(inches)).code, 0) << parser_->GetMessage();
    const auto twin = Motion();
    ASSERT_EQ(Run(inches).code, 0) << parser_->GetMessage();
    const auto motion = Motion();
    ASSERT_EQ(motion.size(), twin.size());
    for (size_t i = 0; i < motion.size(); ++i)
        for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(motion[i][k], twin[i][k], 1e-9) << "move " << i << " value " << k;
    // The second hole, Y2 alone: X 1 inch.
    const auto hole = std::find_if(motion.begin(), motion.end(),
                                   [](const auto& move) { return std::fabs(move[2] - 50.8) < 1e-9; });
    ASSERT_NE(hole, motion.end());
    EXPECT_NEAR((*hole)[1], 25.4, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cycles, InchCycleSeries, testing::ValuesIn(inchSeries));
