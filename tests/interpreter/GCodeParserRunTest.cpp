#include "InterpreterFixture.h"

#include "core/ErrorText.h"
#include "interpreter/InterpreterErrors.h"

#include <algorithm>
#include <filesystem>

namespace {

struct EndCase {
    const char* program;
    int32_t endState;
    int32_t code;
    int32_t lineAfter;       // the parser's current line after the run
    std::vector<double> xs;  // X of every move
};

// How runs end, and where the parser stands afterwards.
const EndCase endCases[] = {
    // The end of the file leaves the parser on the last line it ran.
    {"%\nG0 X1\nG0 X2\n", GCodeParser::EndOfFile, 0, 3, {1, 2}},
    // M30 leaves it on the line after the M30, or on none.
    {"%\nG0 X1\nM30\nG0 X2\n", GCodeParser::EndRewound, 0, 4, {1}},
    {"%\nG0 X1\nM30\n", GCodeParser::EndRewound, 0, 0, {1}},
    {"%\nG0 X1\nM2\nG0 X2\n", GCodeParser::EndReturn, 0, 4, {1}},
    {"%\nEXIT\nG0 X2\n", GCodeParser::EndExit, 0, 3, {}},
    {"%\nG0 X1\nG0 X2 X3\nG0 X4\n", GCodeParser::EndStopped, -1007, 3, {1}},
    // Without a '%' line there is no program.
    {"G0 X1\n", GCodeParser::EndStopped, -1057, 0, {}},
    // The line holding the start label does not run.
    {"% G0 X9\nG0 X1\n", GCodeParser::EndOfFile, 0, 2, {1}},
    {"(heading)\n%\nG0 X1\n", GCodeParser::EndOfFile, 0, 3, {1}},
    // Only a comment spanning lines is one line to the run.
    {"%\nG0 Y1 (a comment\nover two lines) X2\n", GCodeParser::EndOfFile, 0, 3, {2}},
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << '"' << c.program << '"';
}

class EndTable : public InterpreterTest, public testing::WithParamInterface<EndCase> {};

TEST_P(EndTable, RunEndsWithItsState)
{
    const EndCase& c = GetParam();
    const RunResult result = Run(c.program);
    EXPECT_EQ(result.endState, c.endState);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(parser_->GetCurrentLine(), c.lineAfter);
    EXPECT_EQ(MovesX(), c.xs);
}

INSTANTIATE_TEST_SUITE_P(Programs, EndTable, testing::ValuesIn(endCases));

TEST_F(InterpreterTest, AFailedSaveOfTheOffsetsAfterARunIsToldToTheOperator)
{
    // A folder where the parameter table was: no save can replace it, whoever runs.
    const std::filesystem::path table = std::filesystem::path(GetParameterDir()) / "ParameterTable.txt";
    std::filesystem::remove(table);
    std::filesystem::create_directories(table / "in-the-way");
    MessageCapture messages;
    EXPECT_EQ(Run("%\nG0 X1\n", ExecLevelReal).code, 0);
    const auto lines = messages.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Could not write Parameterfile.") != std::string::npos;
    }));
    EXPECT_TRUE(ParameterTableFile.IsModified()) << "kept for the next save";
    std::filesystem::remove_all(table);
}

TEST_F(InterpreterTest, RunIsFramedForTheTarget)
{
    ASSERT_EQ(Run("%\nG0 X1\nG0 X2\n").code, 0);
    using Op = RecordingFrontEnd::Op;
    std::vector<std::string> frame;
    for (const auto& call : frontEnd_->Calls()) {
        if (call.op == Op::StartProgram || call.op == Op::EndProgram || call.op == Op::SetExecMode ||
            call.op == Op::SetLine || call.op == Op::ResetRunFlags || call.op == Op::AddLine)
            frame.push_back(RecordingFrontEnd::OpName(call.op) +
                            (call.op == Op::SetLine || call.op == Op::SetExecMode ? " " + std::to_string(call.number)
                                                                                  : std::string()));
    }
    EXPECT_EQ(frame, (std::vector<std::string>{"SetExecMode 0", "StartProgram", "SetExecMode 1", "SetExecMode 0",
                                               "SetLine 2", "AddLine", "SetLine 3", "AddLine", "ResetRunFlags",
                                               "SetExecMode 3", "EndProgram", "SetExecMode 0"}));
}

TEST_F(InterpreterTest, EventMacrosFrameProgramsAndUserMacros)
{
    // Below the real machine a macro runs from its "Simulation" label.
    WriteMacro("PrgStart.txt", "%\n#150=#150+100\nSimulation\n#150=#150+1\n");
    WriteMacro("PrgEnd.txt", "%\nSimulation\n#151=#151+1\n");
    WriteMacro("PrgStop.txt", "%\nSimulation\n#152=#152+1\nG0 G1 X1\n");
    WriteMacro("User01.txt", "%\nSimulation\n#153=#153+1\n");

    ASSERT_EQ(Run("%\nG0 X1\n").code, 0);
    EXPECT_EQ(Var(150), 1.0);
    EXPECT_EQ(Var(151), 1.0);
    EXPECT_EQ(Var(152), 0.0);

    // A failing program runs the stop macro; the macro's own error changes nothing.
    const RunResult failed = Run("%\nG0 X1\nM12\n");
    EXPECT_EQ(failed.code, InterpreterError::UnknownMCode);
    EXPECT_EQ(failed.line, 3);
    EXPECT_EQ(failed.message, GetErrorText(Error_t(InterpreterError::UnknownMCode)) + " line 3 column 0");
    EXPECT_EQ(Var(150), 2.0);
    EXPECT_EQ(Var(151), 1.0);
    EXPECT_EQ(Var(152), 1.0);

    // An MDI line runs neither; a user macro called as a text runs both.
    ASSERT_EQ(RunText("G0 X0").code, 0);
    EXPECT_EQ(Var(150), 2.0);
    EXPECT_EQ(Var(151), 1.0);
    ASSERT_EQ(RunText("CALL \"User01.txt\"").code, 0);
    EXPECT_EQ(Var(150), 3.0);
    EXPECT_EQ(Var(151), 2.0);
    EXPECT_EQ(Var(153), 1.0);
}

TEST_F(InterpreterTest, SubprogramsRunFromTheirLabelOnTheSameMachine)
{
    root_.Write("sub.nc", "%\nStart\nG0 X=#0+10\nM99\nOther\nG0 X99\n");
    ASSERT_EQ(Run("%\nG0 X1\nCALL \"Start@sub.nc\"\nG0 X2\n").code, 0);
    EXPECT_EQ(MovesX(), (std::vector<double>{1, 10, 2}));
    // Only the main program's lines are reported to the target.
    for (const auto& call : frontEnd_->CallsOf(RecordingFrontEnd::Op::SetLine)) EXPECT_LE(call.number, 4);

    // An error in the file fails the calling line with -110; the file's own error is printed.
    root_.Write("bad.nc", "%\nSimulation\nG0 G1 X1\n");
    const RunResult result = Run("%\nG0 X1\nCALL \"bad.nc\"\n");
    EXPECT_EQ(result.code, -110);
    EXPECT_EQ(result.line, 3);
}

// A comment line of exactly `bytes` bytes.
std::string CommentLine(size_t bytes)
{
    return "(" + std::string(bytes - 2, 'c') + ")";
}

TEST_F(InterpreterTest, ALineBeyondTheLimitStopsTheRunBeforeItBeginsAndIsNamed)
{
    const size_t limit = FileParser::MaxLineBytes;
    struct Case {
        const char* what;
        std::string program;
        std::string subprogram; // "sub.nc" when not empty
        int32_t code;
        int32_t line;
        std::vector<double> xs;
        int32_t fileCode; // the called file's own failure
        int32_t fileLine;
    };
    const Case cases[] = {
        {"a line at the limit runs", "%\nG0 X1\n" + CommentLine(limit) + "\nG0 X2\n", "", 0, 0, {1, 2}, 0, 0},
        {"one byte more: nothing runs, the line is named",
         "%\nG0 X1\n" + CommentLine(limit + 1) + "\nG0 X2\n", "", ParseError::LineTooLong, 3, {}, 0, 0},
        {"also before the start label", CommentLine(limit + 1) + "\n%\nG0 X1\n", "", ParseError::LineTooLong, 1, {}, 0, 0},
        {"a called file fails at its call, naming its own line", "%\nG0 X1\nCALL \"sub.nc\"\nG0 X2\n",
         "%\nG0 X5\n\n" + CommentLine(limit + 100) + "\n", -110, 3, {1}, ParseError::LineTooLong, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.subprogram.empty()) root_.Write("sub.nc", c.subprogram);
        const RunResult result = Run(c.program);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(MovesX(), c.xs);
        EXPECT_EQ(parser_->GetFileFailure().code, c.fileCode);
        EXPECT_EQ(parser_->GetFileFailure().line, c.fileLine);
        if (c.code == ParseError::LineTooLong) {
            EXPECT_EQ(result.message, "line too long line " + std::to_string(c.line) + " column 0");
        }
    }
    // A direct text is held to the same limit.
    const RunResult text = RunText("G0 X1 " + CommentLine(limit));
    EXPECT_EQ(text.code, ParseError::LineTooLong);
    EXPECT_EQ(text.line, 1);
}

TEST_F(InterpreterTest, NestingIsBounded)
{
    WriteMacro("Deep.txt", "%\nSimulation\n#160=#160+1\nCALL \"Deep.txt\"\n");
    const RunResult result = Run("%\nCALL \"Deep.txt\"\n");
    EXPECT_EQ(result.code, -110);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    // Ten levels of files ran below the main program.
    EXPECT_EQ(Var(160), 10.0);

    GCodeParser parser;
    EXPECT_THROW(parser.SetNestLevel(GCodeParser::MaxNestLevel + 1), Error_t);
    EXPECT_EQ(parser.GetErrorCode(), InterpreterError::NestingTooDeep);
}

TEST_F(InterpreterTest, FinishPartOfAMacroIsOptional)
{
    // Without a "Finish" label nothing runs and the target hears nothing.
    Load("%\nG0 X1\n");
    const RunResult result = Execute("Finish");
    EXPECT_EQ(result.endState, GCodeParser::EndReturn);
    EXPECT_TRUE(frontEnd_->CallsOf(RecordingFrontEnd::Op::StartProgram).empty());
    EXPECT_TRUE(Moves().empty());
}

TEST_F(InterpreterTest, RunContextSelectsTheLines)
{
    WriteMacro("PrgResume.txt", "%\nSimulation\n#155=#155+1\n");
    WriteMacro("PrgEnd.txt", "%\nSimulation\n#156=#156+1\n");
    const std::string program = "%\nG0 X1\nG0 X2\nG0 X3\nG0 X4\n";

    // Up to and including line 3 (the run-from preparation): no end macro.
    Load(program).SetRunContext(0, 3);
    EXPECT_EQ(Execute().endState, GCodeParser::EndOfFile);
    EXPECT_EQ(MovesX(), (std::vector<double>{1, 2}));
    EXPECT_EQ(parser_->GetLastPosition()[0], 2.0);
    EXPECT_EQ(Var(156), 0.0);

    // From line 4 on: the resume macro instead of the start macro.
    Load(program).SetRunContext(4, 0);
    EXPECT_EQ(Execute().endState, GCodeParser::EndOfFile);
    EXPECT_EQ(MovesX(), (std::vector<double>{3, 4}));
    EXPECT_EQ(Var(155), 1.0);
    EXPECT_EQ(Var(156), 1.0);
}

// A resume moves to its line only through the resume macro: without one on disk the run
// is refused before anything reaches the machine, and no start, stop or end macro runs; a
// resume macro that fails ends the run before the program's first line.
TEST_F(InterpreterTest, AResumeWithoutItsMacroIsRefusedBeforeAnythingIsSent)
{
    WriteMacro("PrgStop.txt", "%\nSimulation\n#157=#157+1\nG0 X9\n");
    WriteMacro("PrgEnd.txt", "%\nSimulation\n#158=#158+1\nG0 X9\n");
    const std::string program = "%\nG0 X1\nG0 X2\nG1 Z-5 F600\nG1 X30 F600\n";
    const std::string resume = "%\nSimulation\n#155=#155+1\n";
    const std::string refusal = GetErrorText(Error_t(InterpreterError::ResumeMacroMissing)) + " line 5";
    struct Case {
        const char* name;
        const char* resumeFile;    // written before the run; null: none
        bool removedAfterARun;     // a run with it first, then the file goes
        int32_t code;
        std::string message;
    };
    const Case cases[] = {
        {"no resume macro", nullptr, false, InterpreterError::ResumeMacroMissing, refusal},
        {"removed since an earlier run loaded it", "PrgResume.txt", true, InterpreterError::ResumeMacroMissing,
         refusal},
        {"named in other case", "prgresume.TXT", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_.Path() / "macros" / "PrgResume.txt");
        std::filesystem::remove_all(root_.Path() / "macros" / "prgresume.TXT");
        if (c.resumeFile) WriteMacro(c.resumeFile, resume);
        GCodeParser& parser = Load(program);
        if (c.removedAfterARun) {
            parser.SetRunContext(5, 0);
            ASSERT_EQ(Execute().code, 0);
            ASSERT_EQ(Var(155), 1.0) << "it ran from the file";
            std::filesystem::remove(root_.Path() / "macros" / c.resumeFile);
            frontEnd_->ClearCalls();
        }
        const double stops = Var(157), ends = Var(158);
        const std::size_t callsBefore = frontEnd_->Calls().size();
        MessageCapture printed;
        parser.SetRunContext(5, 0);
        const RunResult result = Execute();
        EXPECT_EQ(result.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(MovesX().front(), 30.0) << "the resumed line ran";
            continue;
        }
        EXPECT_EQ(result.endState, GCodeParser::EndStopped);
        EXPECT_EQ(result.line, 5);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(frontEnd_->Calls().size(), callsBefore) << "nothing was sent to the machine";
        EXPECT_EQ(Var(157), stops) << "no stop macro";
        EXPECT_EQ(Var(158), ends) << "no end macro";
        EXPECT_TRUE(printed.Lines().empty()) << "no warning: the refusal is the run's error";
    }

    // A resume macro that fails: its error, and the program's lines do not run.
    WriteMacro("PrgResume.txt", "%\nSimulation\nG0 X5 X6\n");
    MessageCapture printed;
    Load(program).SetRunContext(5, 0);
    const RunResult failed = Execute();
    EXPECT_EQ(failed.code, InterpreterError::SubprogramFailed);
    EXPECT_EQ(failed.line, 5);
    const std::vector<double> xs = MovesX();
    EXPECT_EQ(std::count(xs.begin(), xs.end(), 30.0), 0) << "the line was not approached without the macro";
    ASSERT_FALSE(printed.Lines().empty());
    EXPECT_EQ(printed.Lines().front(), "Error in subprogram/macro: PrgResume.txt");

    // A single-step continuation goes on where the last step ended: no macro is needed.
    std::filesystem::remove(root_.Path() / "macros" / "PrgResume.txt");
    GCodeParser& stepping = Load(program);
    stepping.SetRunContext(5, 0);
    stepping.SetGuiOption(true);
    EXPECT_EQ(Execute().code, 0);
    ASSERT_FALSE(MovesX().empty());
    EXPECT_EQ(MovesX().front(), 30.0);

    // A single step from a line the operator chose needs the approach all the same: refused
    // without the macro, through it with one.
    std::filesystem::remove(root_.Path() / "macros" / "prgresume.TXT");
    GCodeParser& chosen = Load(program);
    chosen.SetRunContext(5, 0);
    chosen.SetGuiOption(true);
    chosen.SetRunFrom(0.0, true);
    const std::size_t sentBefore = frontEnd_->Calls().size();
    EXPECT_EQ(Execute().code, InterpreterError::ResumeMacroMissing);
    EXPECT_EQ(frontEnd_->Calls().size(), sentBefore) << "nothing was sent to the machine";
    WriteMacro("PrgResume.txt", resume);
    const double approaches = Var(155);
    chosen.SetRunContext(5, 0);
    EXPECT_EQ(Execute().code, 0);
    EXPECT_EQ(Var(155), approaches + 1) << "the resume macro ran before the step";
}

TEST_F(InterpreterTest, SingleStepStopsBeforeTheNextLineWithWords)
{
    GCodeParser& parser = Load("%\nG0 X1\nN5\n(only a comment)\nG0 X2\nG0 X3\n");
    parser.SetGuiOption(true);
    EXPECT_EQ(Execute().endState, GCodeParser::EndSingleStep);
    EXPECT_EQ(MovesX(), std::vector<double>{1});
    EXPECT_EQ(parser.GetCurrentLine(), 5);
}

TEST_F(InterpreterTest, UsedOffsetsAreCollected)
{
    ASSERT_EQ(Run("%\nG0 X1\nG55\nG0 X2\nG53 (nothing moves)\nG57\n").code, 0);
    // The start of the run selected G53 again (the offset the view stood in); one move
    // ran there, one in G55.
    EXPECT_EQ(parser_->GetUsedOffsets(), (1u << 0) | (1u << 2));
    parser_->ResetUsedOffsets();
    EXPECT_EQ(parser_->GetUsedOffsets(), 0u);
}

} // namespace

namespace {

TEST_F(InterpreterTest, PreviewDrawsPastTheSoftLimitsAndCountsTheRun)
{
    WriteMacro("PrgStart.txt", "%\nSimulation\n");
    WriteMacro("PrgEnd.txt", "%\nSimulation\n");
    WriteMacro("PrgStop.txt", "%\nSimulation\n");
    MessageCapture messages;
    const RunResult result = Run("%\nG0 X1200\nG0 Y5\nG0 X-1500\nG0 X1\n", ExecLevelPreview);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(MovesX(), (std::vector<double>{1200, 1200, -1500, 1}));
    // Only the first violation is explained.
    EXPECT_EQ(messages.Lines(), (std::vector<std::string>{"X=1200.000 is above upper limit of 1000.000",
                                                          "X=1200.000 = 1200.000 > axis limit 1000.000"}));
    // The drawing marks where the stretch outside the limits begins (at the word and at the
    // move of line 2) and where it ends (line 5: lines 3 and 4 stay outside).
    std::vector<std::pair<int32_t, bool>> marks;
    for (const auto& call : frontEnd_->CallsOf(RecordingFrontEnd::Op::SetViewFlag))
        marks.emplace_back(call.line, call.flag);
    EXPECT_EQ(marks, (std::vector<std::pair<int32_t, bool>>{{2, true}, {2, true}, {5, false}}));

    // On a machine the same program stops at the first violation.
    const RunResult real = Run("%\nG0 X1200\nG0 Y5\n");
    EXPECT_EQ(real.code, InterpreterError::OutOfRange);
    EXPECT_TRUE(Moves().empty());
}

} // namespace
