#include "InterpreterFixture.h"

#include "core/MachineTypes.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/ToolRecord.h"
#include "machine/ToolTable.h"

#include <cmath>
#include <sstream>

namespace {

using Op = RecordingFrontEnd::Op;

// A knife cutter with its tangential knife (tool 1) in the spindle: the interpreter
// selects it when it attaches to the view. Turns above 10 degrees are their own moves,
// turns above 60 degrees lift the knife.
class KnifeTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        TheGeneralConfig.TanStopAngle = 10.0;
        TheGeneralConfig.TanSkipAngle = 60.0;
        TheGeneralConfig.CenterTolerance = 0.01;
        TheGeneralConfig.MachineType = MachineTypeKnifeCutter;
        ToolRecord knife;
        knife.numT = 1;
        knife.type = 13;
        GlobalToolTable.Clear();
        GlobalToolTable.InsertOrReplace(knife);
        SimState->SetVar(920, 1.0);
    }

    void TearDown() override
    {
        SetTangentialTool(false);
        GlobalToolTable.Clear();
        InterpreterTest::TearDown();
    }

    // "rapid X Y Z C keepC" or "cut X Y Z C keepC" for every move; "M14", "Q-1" ... for
    // the command words named.
    std::vector<std::string> Trace(const std::string& letters = "") const
    {
        std::vector<std::string> out;
        for (const auto& call : frontEnd_->Calls()) {
            // The program's own output ends where the run is wound up.
            if (call.op == Op::ResetRunFlags) break;
            if (call.op == Op::AddLine) {
                out.push_back(Format(call.flag ? "rapid" : "cut", call.target) + (call.keepC ? " keepC" : ""));
            } else if (call.op == Op::AddArc) {
                out.push_back(Format("arc", call.target));
            } else if (call.op == Op::AddCmd && letters.find(call.word.code) != std::string::npos) {
                const bool numbered = call.word.number >= 0;
                out.push_back(std::string(1, call.word.code) +
                              Number(numbered ? call.word.number : call.word.argument));
            }
        }
        return out;
    }

    static std::string Number(double v)
    {
        const double rounded = std::round(v * 1000.0) / 1000.0;
        std::ostringstream text;
        text << (rounded == 0.0 ? 0.0 : rounded);
        return text.str();
    }

    static std::string Format(const char* kind, const AxisVector& t)
    {
        return std::string(kind) + " " + Number(t[0]) + " " + Number(t[1]) + " " + Number(t[2]) + " C" +
               Number(t[5]);
    }
};

TEST_F(KnifeTest, KnifeTurnsInPlaceBeforeACut)
{
    // The first cut turns the knife with the knife up (Q: the cut's Z); later turns above
    // 10 degrees are their own rapid moves, smaller ones turn along with the cut.
    const RunResult result = Run("%\nG0 X0 Y0 Z5\nG1 X10 Y10 F600\nX10 Y20\nX11 Y30\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Trace("RQ"), (std::vector<std::string>{
                               "R5",
                               "rapid 0 0 5 C0",
                               "Q5",
                               "rapid 0 0 5 C45 keepC",
                               "cut 10 10 5 C45",
                               "rapid 10 10 5 C90 keepC",
                               "cut 10 20 5 C90",
                               "cut 11 30 5 C84.289",
                           }));
}

TEST_F(KnifeTest, ProgrammedCIsKept)
{
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nX10 Y10 C30\n").code, 0);
    const auto moves = Moves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().target[5], 30.0);
    EXPECT_TRUE(moves.back().keepC);
    // Also when the knife goes down with that cut.
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z5\nG1 Z-1 F300\nX10 Y10 C30\n").code, 0);
    EXPECT_EQ(Moves().back().target[5], 30.0);
    EXPECT_EQ(Moves().back().target[0], 10.0);
}

TEST_F(KnifeTest, PlungeAloneWaitsForTheFirstCut)
{
    // The plunge makes no move (Q: its depth, P: its feed); the first cut turns the knife,
    // lowers it (M14 with the knife's Z) and cuts.
    const RunResult result = Run("%\nG0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X10 Y-10\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Trace("QPMZ"), (std::vector<std::string>{
                                 "rapid 0 0 5 C0",
                                 "Q-1",
                                 "P300",
                                 "rapid 0 0 5 C-45 keepC",
                                 "Z5",
                                 "M14",
                                 "cut 10 -10 5 C-45",
                             }));
    EXPECT_TRUE(parser_->GetPrivateView()->TestFlag(PenDownFlag));
}

TEST_F(KnifeTest, TangentialModeCutsWithZ)
{
    TheGeneralConfig.TangentialMode = true;
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nX20 Y5 Z-2\n").code, 0);
    const auto moves = Moves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().target[2], -2.0);
    TheGeneralConfig.TangentialMode = false;
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nX20 Y5 Z-2\n").code, 0);
    EXPECT_EQ(Moves().back().target[2], 5.0);
}

TEST_F(KnifeTest, SharpTurnLiftsAndLowersTheKnife)
{
    const RunResult result = Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nX10 Y10\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Trace("M"), (std::vector<std::string>{
                              "rapid 0 0 5 C0",
                              "rapid 0 0 5 C0 keepC",
                              "cut 10 0 5 C0",
                              "M15",
                              "rapid 10 0 5 C90 keepC",
                              "M14",
                              "cut 10 10 5 C90",
                          }));
}

TEST_F(KnifeTest, RapidLiftsALoweredKnife)
{
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nG0 X20 Z8\n").code, 0);
    const auto trace = Trace("MR");
    EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()),
              (std::vector<std::string>{"R8", "M15", "rapid 20 0 8 C0"}));
}

TEST_F(KnifeTest, ArcStartsTangentAndLeavesTheKnifeTangent)
{
    // Clockwise from the left end of the circle the arc starts upwards (90 degrees) and
    // ends downwards (270); the cut after it turns the short way, on to 360.
    TheGeneralConfig.TanSkipAngle = 100.0;
    const RunResult result = Run("%\nG0 X0 Y0 Z5\nG1 X10 F600\nG2 X20 Y0 I5 J0\nG1 X30\n");
    ASSERT_EQ(result.code, 0) << result.message;
    // The arc's G goes out again after the knife was prepared.
    const auto trace = Trace("G");
    ASSERT_GE(trace.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(trace.end() - 8, trace.end()),
              (std::vector<std::string>{"G2", "rapid 10 0 5 C90 keepC", "G2", "arc 20 0 5 C90", "G1", "G1",
                                        "rapid 20 0 5 C360 keepC", "cut 30 0 5 C360"}));
}

TEST_F(KnifeTest, KnifeArcOnlyInTheXYPlane)
{
    EXPECT_EQ(Run("%\nG0 X0 Y0 Z0\nG18 G2 X10 I5 F600\n").code, InterpreterError::KnifeArcNotXY);
    EXPECT_TRUE(frontEnd_->CallsOf(Op::AddArc).empty());
}

} // namespace
