#include "MCodeFixture.h"

#include "core/MachineTypes.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/RunTimeCounter.h"
#include "machine/ToolPathView.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Tools : public MCodeTest {
protected:
    void SetUp() override
    {
        MCodeTest::SetUp();
        TheGeneralConfig.ToolChangeMode = 1;
    }

    // Tool 3 at place 2 with every value the selection hands on.
    static ToolRecord FullTool()
    {
        ToolRecord tool = Tool(3, 2);
        tool.type = 4;
        tool.dia1 = 6.0;
        tool.dia2 = 7.0;
        tool.len1 = 50.0;
        tool.len2 = 51.0;
        tool.maxRpm = 18000.0;
        tool.maxLife = 120.0;
        tool.useTime = 30.0;
        tool.defaultS = 12000.0;
        tool.defaultF = 800.0;
        tool.pressure = 2.5;
        tool.offset = Point3D(1.0, 2.0, 3.0);
        tool.toolOrient = 1;
        tool.direction = GetToolDirection(1);
        return tool;
    }

    std::string ToolTableText() const
    {
        std::ifstream in(root_.Path() / "ToolTable.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

class RecordingToolView : public ToolPathView {
public:
    void SetToolGeometry(const Point3D& d) override { directions.push_back(d); }
    void ToolChange(int tool) override { changes.push_back(tool); }
    std::vector<Point3D> directions;
    std::vector<int> changes;
};

// The selection fills #920..#929 and #942..#947, sends each as a '#' word, sets P, D and
// L, the machine's highest speed and the tool picture.
TEST_F(Tools, ToolChangeFillsTheToolVariables)
{
    GlobalToolTable.InsertOrReplace(FullTool());
    RecordingToolView view;
    SetToolPathView(&view);
    const RunResult result = Run("%\nM6 T3\n");
    SetToolPathView(nullptr);
    ASSERT_EQ(result.code, 0) << result.message;

    const std::vector<std::pair<int, double>> expected = {
        {920, 3},    {921, 2},     {922, 4},    {923, 6},   {924, 7},   {925, 50},  {926, 51}, {927, 18000},
        {928, 120},  {942, 12000}, {943, 800},  {944, 2.5}, {945, 1},   {946, 2},   {947, 3}};
    for (const auto& [number, value] : expected) {
        EXPECT_EQ(SimState->GetVar(number), value) << "#" << number;
        bool sent = false;
        for (const CommandWord& word : Words()) sent = sent || (word.code == '#' && word.number == number && word.argument == value);
        EXPECT_TRUE(sent) << "#" << number;
    }
    // M6 loads the use time (a stored value: #929 itself reads the run-time counter).
    EXPECT_THAT(Sent("#"), testing::Contains("#929=30"));
    EXPECT_EQ(SimState->GetLetterVar('P'), 2.0);
    EXPECT_EQ(SimState->GetLetterVar('D'), 6.0);
    // L goes out as a letter word too (the machine side takes 'L' words as L commands).
    EXPECT_THAT(Sent("L"), testing::Contains("L50"));
    EXPECT_EQ(SimState->GetLetterVar('T'), 3.0);
    EXPECT_EQ(SimState->GetCurrTool(), 3);
    EXPECT_EQ(SimState->GetCurrToolLength(), 50.0);
    const auto rpm = frontEnd_->CallsOf(RecordingFrontEnd::Op::SetMaxRpm);
    ASSERT_FALSE(rpm.empty());
    EXPECT_EQ(rpm.back().value, 18000.0);
    ASSERT_FALSE(view.directions.empty());
    EXPECT_EQ(view.directions.back().x, 1.0);
    EXPECT_TRUE(GlobalToolTable.IsUsed(3));
    // The macro-less change sends its word once, then the deferral around the macro.
    EXPECT_THAT(Sent("M"), ElementsAre("M6", "M53", "M50", "M51", "M53"));
}

// A D in the change's line stands for the tool's diameter in this selection; the table
// keeps its own.
TEST_F(Tools, DiameterWordOverridesTheTablesForOneSelection)
{
    GlobalToolTable.InsertOrReplace(FullTool());
    RunResult result = Run("%\nM6 T3 D4.5\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(Sent("#"), testing::Contains("#923=4.5"));
    EXPECT_EQ(SimState->GetLetterVar('D'), 4.5);
    ToolRecord tool;
    ASSERT_TRUE(GlobalToolTable.GetTool(tool, 3, 2));
    EXPECT_EQ(tool.dia1, 6.0);
    // In an inch program the word is in inches; the diameter the selection hands on is in
    // millimetres, as the table's.
    result = Run("%\nG20\nM6 T3 D0.25\nG21\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(Sent("#"), testing::Contains("#923=6.35"));

    TheGeneralConfig.IgnoreD = true;
    result = Run("%\nM6 T3 D4.5\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(Sent("#"), testing::Not(testing::Contains("#923=4.5")));
    EXPECT_EQ(SimState->GetLetterVar('D'), 6.0);
}

// M6 T7 with tool 7 missing: an error unless the mode only changes the number, which
// then records the current tool in #950 and leaves T as programmed.
TEST_F(Tools, MissingToolDependsOnTheChangeMode)
{
    GlobalToolTable.InsertOrReplace(Tool(2));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TheGeneralConfig.ToolChangeMode = mode;
        SimState->SetVar(950, -1.0);
        const RunResult result = Run("%\nM6 T2\nM6 T7\n");
        if (mode == 2) {
            ASSERT_EQ(result.code, 0) << result.message;
            EXPECT_EQ(Var(950), 2.0);
            EXPECT_EQ(Var(920), 2.0);
        } else {
            EXPECT_EQ(result.code, InterpreterError::ToolNotFound);
            EXPECT_EQ(result.line, 3);
            EXPECT_EQ(Var(920), 2.0);
        }
    }
}

// Mode 0 runs M66.txt for an M6, mode 1 M6.txt; the macro sees the new tool in T and
// #920; mode 2 runs none.
TEST_F(Tools, ChangeModeChoosesTheMacro)
{
    GlobalToolTable.InsertOrReplace(Tool(5));
    WriteMacro("M6.txt", "%\nSimulation\n#150=#920\n");
    WriteMacro("M66.txt", "%\nSimulation\n#151=#920\n");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TheGeneralConfig.ToolChangeMode = mode;
        SimState->SetVar(150, 0.0);
        SimState->SetVar(151, 0.0);
        const RunResult result = Run("%\nM6 T5\n");
        ASSERT_EQ(result.code, 0) << result.message;
        EXPECT_EQ(Var(150), mode == 1 ? 5.0 : 0.0);
        EXPECT_EQ(Var(151), mode == 0 ? 5.0 : 0.0);
        EXPECT_EQ(SimState->GetCurrTool(), 5);
    }
}

// A missing tool-change macro only warns: the change still selects the new tool.
TEST_F(Tools, ChangeWithoutMacroKeepsTheNewTool)
{
    GlobalToolTable.InsertOrReplace(Tool(4));
    GlobalToolTable.InsertOrReplace(Tool(7));
    const RunResult result = Run("%\n#940=1\n#950=4\nM6 T7\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(920), 7.0);
    EXPECT_EQ(SimState->GetCurrTool(), 7);
}

// A tool-change macro that fails puts back the tool the last completed change left (#950,
// when #940 says the changer state is known), otherwise no tool.
TEST_F(Tools, FailedChangeMacroResetsTheTool)
{
    GlobalToolTable.InsertOrReplace(Tool(4));
    GlobalToolTable.InsertOrReplace(Tool(7));
    WriteMacro("M6.txt", "%\nSimulation\nG0 G1 X1\n");
    for (const auto& [known, tool] : {std::pair{0, 0}, std::pair{1, 4}}) {
        SCOPED_TRACE(known);
        RecordingToolView view;
        SetToolPathView(&view);
        const RunResult result =
            Run("%\n#940=" + std::to_string(known) + "\n#950=4\nM6 T7\n#151=1\n");
        SetToolPathView(nullptr);
        EXPECT_EQ(result.code, InterpreterError::SubprogramFailed);
        EXPECT_EQ(result.line, 4);
        EXPECT_EQ(Var(151), 0.0);
        EXPECT_EQ(Var(920), tool);
        EXPECT_EQ(Var(950), tool);
        EXPECT_EQ(SimState->GetCurrTool(), tool);
        EXPECT_THAT(view.changes, ElementsAre(tool));
    }
}

// A stop requested while M6.txt runs (ToolChangeInt off) waits for the end of the macro
// and is raised as -100 then; with ToolChangeInt on it ends the macro at once.
TEST_F(Tools, StopDuringToolChangeMacroIsHeldUntilItsEnd)
{
    GlobalToolTable.InsertOrReplace(Tool(7));
    WriteMacro("M6.txt", "%\nSimulation\n#177=1\n#178=1\n");
    for (bool interruptible : {false, true}) {
        SCOPED_TRACE(interruptible);
        TheGeneralConfig.ToolChangeInt = interruptible;
        StubMachine machine;
        machine.stopTrigger = 177;
        ActiveBackEnd = &machine;
        const RunResult result = RunOn(machine, "%\nM6 T7\n#179=1\n");
        ActiveBackEnd = nullptr;
        EXPECT_EQ(result.code, UserBreakError);
        EXPECT_EQ(result.endState, GCodeParser::EndStopped);
        EXPECT_EQ(SimState->GetVar(178), interruptible ? 0.0 : 1.0);
        EXPECT_EQ(SimState->GetVar(179), 0.0);
        if (!interruptible) {
            // The completed change stands.
            EXPECT_EQ(SimState->GetVar(920), 7.0);
            EXPECT_EQ(SimState->GetCurrTool(), 7);
        }
        SimState->SetVar(178, 0.0);
        SimState->SetFlags(0);
    }
}

// The tool's speed and feed substitutions, its highest speed, and the skipping of a tool
// left out of the job.
TEST_F(Tools, SelectionAppliesSpeedFeedAndSkip)
{
    ToolRecord tool = FullTool();
    tool.overrideF = true;
    GlobalToolTable.InsertOrReplace(tool);
    // Tool-set F replaces every programmed F; S words above the tool's highest speed are
    // limited to it.
    RunResult result = Run("%\nM6 T3\nG1 X1 F200 S20000\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_DOUBLE_EQ(Moves().back().value, 800.0 / 60.0);
    EXPECT_EQ(Var(LetterToVar('S')), 18000.0);

    TheGeneralConfig.DoReplaceS = true;
    TheGeneralConfig.ReplaceSby = 9000.0;
    result = Run("%\nM6 T3\nS5000\nS0\n");
    ASSERT_EQ(result.code, 0) << result.message;
    // (Every selection sends the replacement too, so S9000 appears more often.)
    EXPECT_THAT(Sent("S"), testing::Not(testing::Contains("S5000")));
    EXPECT_THAT(Sent("S"), testing::Contains("S0"));
    TheGeneralConfig.DoReplaceS = false;

    // Left out of the job: its lines are skipped on the machine, up to the next change;
    // the preview draws them.
    GlobalToolTable.InsertOrReplace(Tool(4));
    GlobalToolTable.SetOverrideEnabled(3, true);
    const std::string program = "%\nM6 T3\nG0 X5\nM6 T4\nG0 X7\n";
    result = Run(program, ExecLevelSimulated);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(MovesX(), ElementsAre(7.0));
    result = Run(program, ExecLevelPreview);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(MovesX(), ElementsAre(5.0, 7.0));
}

// Which F and S a tool selection leaves for the program: the trajectory settings' global
// replacement comes before the tool's own, which comes before the program's words.
TEST_F(Tools, ReplacementPrecedenceGlobalOverToolOverProgram)
{
    struct Case {
        const char* name;
        bool global;
        bool perTool;
        double feed;  // mm/min of "G1 X1 F200" after the selection
        double speed; // S after "S20000"
    };
    const std::vector<Case> cases = {
        {"the program's words stand", false, false, 200, 20000},
        {"the tool's values replace the program's", false, true, 800, 12000},
        {"the global values replace the program's", true, false, 500, 9000},
        {"the global values come before the tool's", true, true, 500, 9000},
    };
    for (const Case& c : cases) {
        GlobalToolTable.Clear();
        ToolRecord tool = FullTool();
        tool.maxRpm = 30000;
        tool.overrideF = tool.overrideS = c.perTool;
        GlobalToolTable.InsertOrReplace(tool);
        TheGeneralConfig.DoReplaceF = TheGeneralConfig.DoReplaceS = c.global;
        TheGeneralConfig.ReplaceFby = 500.0;
        TheGeneralConfig.ReplaceSby = 9000.0;
        const RunResult result = Run("%\nM6 T3\nS20000\nG1 X1 F200\n");
        ASSERT_EQ(result.code, 0) << c.name << ": " << result.message;
        ASSERT_FALSE(Moves().empty()) << c.name;
        EXPECT_DOUBLE_EQ(Moves().back().value, c.feed / 60.0) << c.name;
        EXPECT_EQ(Var(LetterToVar('S')), c.speed) << c.name;
    }
    TheGeneralConfig.DoReplaceF = TheGeneralConfig.DoReplaceS = false;
}

// A tool left out of the job: on the machine its lines are skipped but for the lines that
// change the tool again or end the program; the preview draws them all.
TEST_F(Tools, ExcludedToolSkipsAllButItsChangeAndEndLines)
{
    GlobalToolTable.InsertOrReplace(Tool(3));
    GlobalToolTable.InsertOrReplace(Tool(4));
    GlobalToolTable.SetOverrideEnabled(3, true);
    struct Case {
        const char* name;
        const char* program;
        std::vector<double> movesX;
        std::vector<std::string> mWords; // of M3, M6, M8 and M66
    };
    const auto changeWords = [this] {
        std::vector<std::string> words;
        for (const std::string& w : Sent("M"))
            if (w == "M3" || w == "M6" || w == "M8" || w == "M66") words.push_back(w);
        return words;
    };
    const std::vector<Case> cases = {
        {"M6 to another tool runs", "%\nM6 T3\nG0 X5\nM8\nM6 T4\nG0 X7\n", {7.0}, {"M6"}},
        {"M66 to another tool runs", "%\nM6 T3\nG0 X5\nM66 T4\nG0 X7\n", {7.0}, {"M66"}},
        {"M30 ends the program", "%\nM6 T3\nG0 X5\nM3\nM30\nM6 T4\nG0 X7\n", {}, {}},
        {"M2 ends the program", "%\nM6 T3\nG0 X5\nM2\nM6 T4\nG0 X7\n", {}, {}},
    };
    for (const Case& c : cases) {
        RunResult result = Run(c.program, ExecLevelSimulated);
        ASSERT_EQ(result.code, 0) << c.name << ": " << result.message;
        EXPECT_EQ(MovesX(), c.movesX) << c.name;
        EXPECT_EQ(changeWords(), c.mWords) << c.name;
        result = Run(c.program, ExecLevelPreview);
        ASSERT_EQ(result.code, 0) << c.name << ": " << result.message;
        ASSERT_FALSE(MovesX().empty()) << c.name;
        EXPECT_EQ(MovesX().front(), 5.0) << c.name << ": the preview draws the tool's lines";
    }
}

// Attaching selects the view's tool: the machine hears its highest speed and values.
TEST_F(Tools, AttachingSelectsTheViewsTool)
{
    GlobalToolTable.InsertOrReplace(FullTool());
    SimState->SetVar(920, 3.0);
    SimState->SetVar(921, 2.0);
    const RunResult result = Run("%\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto rpm = frontEnd_->CallsOf(RecordingFrontEnd::Op::SetMaxRpm);
    ASSERT_FALSE(rpm.empty());
    EXPECT_EQ(rpm.front().value, 18000.0);
    EXPECT_THAT(Sent("#"), testing::Contains("#923=6"));
}

// L52 stores the tool variables as the current tool's record and rewrites ToolTable.txt.
TEST_F(Tools, StoreToolVarsRewritesTheToolTable)
{
    GlobalToolTable.InsertOrReplace(FullTool());
    const RunResult result = Run("%\nM6 T3\n#923=6.5\n#925=42\nL52\n");
    ASSERT_EQ(result.code, 0) << result.message;
    ToolRecord stored;
    ASSERT_TRUE(GlobalToolTable.GetTool(stored, 3, 2));
    EXPECT_EQ(stored.dia1, 6.5);
    EXPECT_EQ(stored.len1, 42.0);
    EXPECT_EQ(stored.defaultF, 800.0);
    EXPECT_THAT(ToolTableText(), HasSubstr("dia1_00=6.5"));
    EXPECT_EQ(SimState->GetCurrToolLength(), 42.0);
    EXPECT_EQ(SimState->GetLetterVar('D'), 6.5);
    const auto words = Sent("M");
    EXPECT_EQ(std::count(words.begin(), words.end(), "M6"), 2);
}

// L51 takes the current tool from the table again, in a preview too; a tool the table no
// longer has is an error.
TEST_F(Tools, ReselectTakesTheTableValues)
{
    GlobalToolTable.InsertOrReplace(FullTool());
    SimState->SetVar(920, 3.0);
    SimState->SetVar(921, 2.0);
    SimState->SetCurrTool(3, 2, 50.0);
    ToolRecord changed = FullTool();
    changed.dia1 = 9.0;
    GlobalToolTable.InsertOrReplace(changed);
    RunResult result = Run("%\nL51\n", ExecLevelPreview);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(923), 9.0);

    GlobalToolTable.Remove(3, 2);
    result = Run("%\nL51\n", ExecLevelPreview);
    EXPECT_EQ(result.code, InterpreterError::ToolNotFound);
}

// Tool life: a change on the real machine stores the leaving tool's use time; a preview
// neither stores it nor moves the run-time counter.
TEST_F(Tools, ToolLifeBelongsToTheRealMachine)
{
    ToolRecord first = Tool(1);
    first.maxLife = 100.0;
    first.useTime = 10.0;
    GlobalToolTable.InsertOrReplace(first);
    GlobalToolTable.InsertOrReplace(FullTool());
    SimState->SetVar(920, 1.0);
    SimState->SetVar(928, 100.0);
    SimState->SetCurrTool(1, 0, 0.0);
    SetRunTimeBase(25.0);

    RunResult result = Run("%\nM6 T3\n", ExecLevelPreview);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(GetRunTime(), 25.0);
    ToolRecord tool;
    ASSERT_TRUE(GlobalToolTable.GetTool(tool, 1, 0));
    EXPECT_EQ(tool.useTime, 10.0);

    SimState->SetVar(920, 1.0);
    SimState->SetVar(928, 100.0);
    SimState->SetCurrTool(1, 0, 0.0);
    result = Run("%\nM6 T3\n", ExecLevelReal);
    ASSERT_EQ(result.code, 0) << result.message;
    ASSERT_TRUE(GlobalToolTable.GetTool(tool, 1, 0));
    EXPECT_EQ(tool.useTime, 25.0);
    EXPECT_THAT(ToolTableText(), HasSubstr("useTime_00=25.0"));
    // The counter now counts for tool 3, from its stored use time.
    EXPECT_EQ(GetRunTime(), 30.0);
    SetRunTimeBase(0.0);
}

// L47..L49 build and store the surface map on a machine; a preview leaves it alone.
TEST_F(Tools, SurfaceMapCommandsActOnlyOnAMachine)
{
    const std::string program = "%\nP0=0 P1=0 P2=100 P3=50 P4=11 P5=6\nL47\nG0 Z3\nI2 J1\nL48\nL49 K1\n";
    RunResult result = Run(program, ExecLevelPreview);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_FALSE(TheSurfaceMapping.IsGridValid());
    EXPECT_TRUE(Sent("L").empty());

    result = Run(program, ExecLevelSimulated);
    ASSERT_EQ(result.code, 0) << result.message;
    ASSERT_TRUE(TheSurfaceMapping.IsGridValid());
    EXPECT_EQ(TheSurfaceMapping.GetDimX(), 11);
    EXPECT_EQ(TheSurfaceMapping.GetValue(2, 1), 3.0);
    std::vector<CommandWord> mapping;
    for (const CommandWord& word : Words())
        if (word.code == 'L') mapping.push_back(word);
    ASSERT_EQ(mapping.size(), 1u);
    EXPECT_EQ(mapping[0].number, 49);
    EXPECT_EQ(mapping[0].subCode, 1);
    std::ifstream in(root_.Path() / "SpindleMapping.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("SurfaceValueZ"));

    // A grid the map cannot take is an error, not a silently empty map.
    result = Run("%\nP0=0 P1=0 P2=0 P3=50 P4=11 P5=6\nL47\n", ExecLevelSimulated);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
}

} // namespace
