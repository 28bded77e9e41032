#include "InterpreterFixture.h"

#include "core/ErrorText.h"
#include "interpreter/InterpreterErrors.h"

#include "NameSwapper.h"

#include <algorithm>
#include <filesystem>

namespace {

struct CallCase {
    const char* line;       // the calling line
    int execLevel;
    int32_t code;           // the caller's error, 0 for none
    std::vector<double> xs; // X of every move
};

const CallCase callCases[] = {
    // Without a label: from "Simulation" below the real machine, from '%' on it.
    {"CALL \"sub.txt\"", ExecLevelSimulated, 0, {2, 9}},
    {"CALL \"sub.txt\"", ExecLevelReal, 0, {1, 9}},
    {"CALL \"$mode@sub.txt\"", ExecLevelSimulated, 0, {2, 9}},
    {"CALL \"Start@sub.txt\"", ExecLevelSimulated, 0, {3, 9}},
    // An empty label: from the top of the file.
    {"CALL \"@sub.txt\"", ExecLevelSimulated, 0, {1, 9}},
    // A1 finds the line A10 (a digit continues no label), not A1_B.
    {"CALL \"A1@labels.txt\"", ExecLevelSimulated, 0, {10, 9}},
    {"CALL \"A1_B@labels.txt\"", ExecLevelSimulated, 0, {5, 9}},
    // Names are found whatever their case, in sub-folders too, and in the program's folder.
    {"CALL \"PROBE.txt\"", ExecLevelSimulated, 0, {4, 9}},
    {"CALL \"parts/Deep.TXT\"", ExecLevelSimulated, 0, {6, 9}},
    {"CALL \"Beside.nc\"", ExecLevelSimulated, 0, {7, 9}},
    // The file prints its own -1030; the caller fails.
    {"CALL \"Nowhere@sub.txt\"", ExecLevelSimulated, -110, {}},
    {"CALL \"none.txt\"", ExecLevelSimulated, -1058, {}},
    // A name may not leave the macro or program folder, even to a file that exists.
    {"CALL \"../outside.txt\"", ExecLevelSimulated, -1058, {}},
    {"CALL \"parts/../../outside.txt\"", ExecLevelSimulated, -1058, {}},
    {"CALL \"Start@../outside.txt\"", ExecLevelSimulated, -1058, {}},
    // Nor may a symbolic link lead out of it, to a file or through a folder; a link that
    // stays inside is followed.
    {"CALL \"Start@evil.txt\"", ExecLevelSimulated, -1058, {}},
    {"CALL \"Start@away/outside.txt\"", ExecLevelSimulated, -1058, {}},
    {"CALL \"Start@inside.txt\"", ExecLevelSimulated, 0, {3, 9}},
    // Other words may stand beside a CALL, a G word may not.
    {"CALL \"sub.txt\" X5", ExecLevelSimulated, 0, {2, 9}},
    {"CALL \"sub.txt\" G0", ExecLevelSimulated, -1034, {}},
};

void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.line << " level " << c.execLevel;
}

class CallTable : public InterpreterTest, public testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        WriteMacro("sub.txt", "%\nG0 X1\nM99\nSimulation\nG0 X2\nM99\nStart\nG0 X3\nM99\n");
        WriteMacro("labels.txt", "%\nA1_B\nG0 X5\nM99\nA10\nG0 X10\nM99\nA1\nG0 X1\nM99\n");
        WriteMacro("Probe.txt", "%\nSimulation\nG0 X4\n");
        WriteMacro("parts/deep.txt", "%\nSimulation\nG0 X6\n");
        root_.Write("Beside.nc", "%\nSimulation\nG0 X7\n");
        root_.Write("outside.txt", "%\nStart\nSimulation\nG0 X8\n");
        const std::filesystem::path macros = GetMacroDir();
        std::filesystem::create_symlink("../outside.txt", macros / "evil.txt");
        std::filesystem::create_directory_symlink(root_.Path(), macros / "away");
        std::filesystem::create_symlink("sub.txt", macros / "inside.txt");
    }
};

TEST_P(CallTable, CallRunsTheFileFromItsLabel)
{
    const CallCase& c = GetParam();
    const RunResult result = Run(std::string("%\n") + c.line + "\nG0 X9\n", c.execLevel);
    EXPECT_EQ(result.code, c.code) << result.message;
    if (c.code != 0) {
        EXPECT_EQ(result.line, 2);
    } else {
        EXPECT_EQ(MovesX(), c.xs);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CallTable, testing::ValuesIn(callCases));

// CALL loads the file it judged, from the folder the job was loaded from. Another user
// who may rename in the job's folder or the one above it swaps a folder for a link to a
// folder of theirs, over and over, while the job calls a file: what runs is the file the
// job's folder holds, or nothing, never the other user's.
TEST_F(InterpreterTest, ACallRunsAFileOfTheJobsFolderAsLoadedNeverOneALinkLeadsTo)
{
    struct Case {
        const char* swapped; // the folder swapped for the link, below the shared folder
        const char* job;     // the job, below the shared folder
    };
    for (const Case& c : {Case{"jobs/sub", "jobs/job.nc"}, Case{"jobs", "jobs/job.nc"}}) {
        SCOPED_TRACE(c.swapped);
        const TempDir shared;
        const TempDir theirs;
        const std::string job = shared.Write(c.job, "%\nCALL \"sub/part.nc\"\nG0 X9\n").string();
        shared.Write("jobs/sub/part.nc", "%\nSimulation\nG0 X1\n");
        theirs.Write("part.nc", "%\nSimulation\nG0 X66\n");
        theirs.Write("sub/part.nc", "%\nSimulation\nG0 X66\n");
        const std::filesystem::path swapped = shared.Path() / c.swapped;
        std::filesystem::create_symlink(theirs.Path(), swapped.parent_path() / "link");
        NameSwapper other(swapped.string(), (swapped.parent_path() / "link").string());
        int runs = 0;
        int theirsRan = 0;
        for (; runs < 200 && theirsRan == 0; ++runs) {
            LoadFile(job);
            other.Start();
            const RunResult result = Execute();
            other.Stop();
            const std::vector<double> xs = MovesX();
            if (std::find(xs.begin(), xs.end(), 66.0) != xs.end()) ++theirsRan;
            EXPECT_TRUE(result.code == 0 || result.code == InterpreterError::SubprogramNotFound) << result.message;
            if (result.code == 0) {
                EXPECT_EQ(xs, (std::vector<double>{1, 9}));
            }
        }
        EXPECT_GT(other.Swaps(), 0);
        EXPECT_EQ(theirsRan, 0) << "the other user's file ran in run " << runs;
    }
}

// The event macros around every program are there, so that only the files under test print.
class MacroTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        for (const char* name : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"}) WriteMacro(name, "%\nSimulation\n");
    }
};

TEST_F(MacroTest, AnErrorInAFileIsPrintedAndFailsTheCallingLine)
{
    WriteMacro("bad.txt", "%\nSimulation\nG0 X1\nG0 G1 X2\n");
    MessageCapture messages;
    const RunResult result = Run("%\nG0 X5\n\nCALL \"bad.txt\"\nG0 X6\n");
    EXPECT_EQ(result.code, -110);
    EXPECT_EQ(result.line, 4);
    EXPECT_EQ(result.message, GetErrorText(Error_t(-110)) + " line 4 column 0");
    EXPECT_EQ(MovesX(), (std::vector<double>{5, 1}));
    // The file's name, its own error with its line within the file, and that line.
    ASSERT_GE(messages.Lines().size(), 3u);
    EXPECT_EQ(messages.Lines()[0], "Error in subprogram/macro: bad.txt");
    EXPECT_EQ(messages.Lines()[1].rfind(GetErrorText(Error_t(InterpreterError::MultipleGCodes)) + " line 4 column ", 0), 0u)
        << messages.Lines()[1];
    EXPECT_EQ(messages.Lines()[2], "G0 G1 X2");
    // The cause stays known to the caller of the run, also through a file between.
    WriteMacro("between.txt", "%\nSimulation\nCALL \"bad.txt\"\n");
    for (const char* program : {"%\nCALL \"bad.txt\"\n", "%\nCALL \"between.txt\"\n"}) {
        ASSERT_EQ(Run(program).code, -110);
        const GCodeParser::FileFailure& cause = parser_->GetFileFailure();
        EXPECT_EQ(cause.code, InterpreterError::MultipleGCodes) << program;
        EXPECT_EQ(cause.file, "bad.txt");
        EXPECT_EQ(cause.line, 4);
        EXPECT_EQ(cause.column, 3);
    }
    EXPECT_EQ(Run("%\nG0 X1\n").code, 0);
    EXPECT_EQ(parser_->GetFileFailure().code, 0);
}

TEST_F(MacroTest, NestingBeyondTenLevelsIsTheDeepestFilesError)
{
    WriteMacro("Deep.txt", "%\nSimulation\nCALL \"deep.txt\"\n");
    MessageCapture messages;
    const RunResult result = Run("%\nCALL \"Deep.txt\"\n");
    EXPECT_EQ(result.code, -110);
    ASSERT_GE(messages.Lines().size(), 2u);
    EXPECT_EQ(messages.Lines()[1].rfind(GetErrorText(Error_t(InterpreterError::NestingTooDeep)), 0), 0u) << messages.Lines()[1];
    // Every level reports the failure of the one below: ten files, three lines each.
    EXPECT_EQ(messages.Lines().size(), 30u);
}

TEST_F(InterpreterTest, EndsInsideAFileEndTheCaller)
{
    WriteMacro("End.txt", "%\nSimulation\nG0 X1\nM2\nG0 X2\n");
    RunResult result = Run("%\nCALL \"End.txt\"\nG0 X5\n");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.endState, GCodeParser::EndFromSub);
    EXPECT_EQ(MovesX(), (std::vector<double>{1}));

    // M99 returns, EXIT ends both.
    WriteMacro("Ret.txt", "%\nSimulation\nG0 X1\nM99\nG0 X2\n");
    WriteMacro("Exit.txt", "%\nSimulation\nG0 X3\nEXIT\nG0 X4\n");
    result = Run("%\nCALL \"Ret.txt\"\nCALL \"Exit.txt\"\nG0 X5\n");
    EXPECT_EQ(result.endState, GCodeParser::EndExit);
    EXPECT_EQ(MovesX(), (std::vector<double>{1, 3}));
}

// EXIT with a text ends the run as failed, the text its reason, in the program or in a
// file it calls, through every caller; EXIT alone ends it as finished.
struct ExitCase {
    const char* program;
    const char* reason;       // what the run or the file ends with, "" for no error
    int32_t code;             // the run's error, 0 for none
    int32_t endState;
    std::vector<double> xs;   // X of every move
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    std::string program = c.program;
    std::replace(program.begin(), program.end(), '\n', '|');
    *os << program;
}

const ExitCase exitCases[] = {
    {"%\nG0 X1\nEXIT \"Out of stock\"\nG0 X2\n", "Out of stock line 3", -1079, GCodeParser::EndStopped, {1}},
    {"%\nG0 X1\nEXIT   \"Tool \\x41, then \\\"B\\\"\"\nG0 X2\n", "Tool A, then \"B\" line 3", -1079,
     GCodeParser::EndStopped, {1}},
    {"%\nG0 X1\nCALL \"Refuse.txt\"\nG0 X5\n", "No plate found line 4", -110, GCodeParser::EndStopped, {1, 3}},
    {"%\nCALL \"Between.txt\"\nG0 X5\n", "No plate found line 4", -110, GCodeParser::EndStopped, {3}},
    // An empty text still fails the run, with the code's own words.
    {"%\nG0 X1\nEXIT \"\"\nG0 X2\n", "the run was ended as failed by EXIT line 3", -1079, GCodeParser::EndStopped, {1}},
    {"%\nG0 X1\nEXIT \"open\nG0 X2\n", "", -1013, GCodeParser::EndStopped, {1}},
    // EXIT alone, with a comment too, ends everything as finished.
    {"%\nG0 X1\nEXIT\nG0 X2\n", "", 0, GCodeParser::EndExit, {1}},
    {"%\nG0 X1\nEXIT (done here)\nG0 X2\n", "", 0, GCodeParser::EndExit, {1}},
    {"%\nG0 X1\nCALL \"Done.txt\"\nG0 X5\n", "", 0, GCodeParser::EndExit, {1, 3}},
};

class ExitTable : public MacroTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTable, ExitWithATextEndsTheRunAsFailedWithItAsTheReason)
{
    const ExitCase& c = GetParam();
    WriteMacro("Refuse.txt", "%\nSimulation\nG0 X3\nEXIT \"No plate found\"\nG0 X4\n");
    WriteMacro("Between.txt", "%\nSimulation\nCALL \"Refuse.txt\"\nG0 X6\n");
    WriteMacro("Done.txt", "%\nSimulation\nG0 X3\nEXIT\nG0 X4\n");
    MessageCapture messages;
    const RunResult result = Run(c.program);
    EXPECT_EQ(result.code, c.code) << result.message;
    EXPECT_EQ(result.endState, c.endState);
    EXPECT_EQ(MovesX(), c.xs);
    const std::string reason = c.reason;
    if (c.code == -1079) {
        EXPECT_EQ(result.message.rfind(reason + " column ", 0), 0u) << result.message;
    }
    if (c.code == -110) {
        // Each file that failed is named, with the reason and the line that gave it.
        const std::vector<std::string> lines = messages.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Error in subprogram/macro: Refuse.txt");
        EXPECT_EQ(lines[1].rfind(reason + " column ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "EXIT \"No plate found\"");
        EXPECT_EQ(parser_->GetFileFailure().code, -1079);
        EXPECT_EQ(parser_->GetFileFailure().file, "Refuse.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Exits, ExitTable, testing::ValuesIn(exitCases));

TEST_F(InterpreterTest, M98RunsALabelOfTheProgramsOwnFile)
{
    const RunResult result = Run("%\nG0 X1\nM98 P100\nG0 X2\nM30\nO100\nG0 X=100+#1\nM99\n");
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(result.endState, GCodeParser::EndRewound);
    EXPECT_EQ(MovesX(), (std::vector<double>{1, 100, 2}));
    // A missing number fails the calling line itself.
    const RunResult missing = Run("%\nG0 X1\nM98 P7\nG0 X2\n");
    EXPECT_EQ(missing.code, ParseError::LabelNotFound);
    EXPECT_EQ(missing.line, 3);
    EXPECT_EQ(MovesX(), (std::vector<double>{1}));
}

TEST_F(InterpreterTest, M98FindsItsNumberByValue)
{
    // Leading zeros, in the O line or in P, name the same number; O1000 is another one.
    for (const char* call : {"M98 P100", "M98 P0100", "M98 P100.0"}) {
        const RunResult result =
            Run(std::string("%\n") + call + "\nG0 X2\nM30\nO1000\nG0 X9\nM99\nO0100\nG0 X5\nM99\n");
        EXPECT_EQ(result.code, 0) << call << ": " << result.message;
        EXPECT_EQ(MovesX(), (std::vector<double>{5, 2})) << call;
    }
    EXPECT_EQ(Run("%\nM98 P10\nM30\nO0100\nG0 X5\nM99\n").code, ParseError::LabelNotFound);
    // A repeat count is not supported, and says so.
    EXPECT_EQ(Run("%\nM98 P100 L2\nM30\nO100\nM99\n").code, InterpreterError::SubprogramRepeat);
}

TEST_F(MacroTest, CodeAndEventMacrosRunFromTheMacroFolder)
{
    // A drilling cycle is its macro file; without one it is an unknown G code.
    WriteMacro("G81.txt", "%\nSimulation\n#171=#171+1\n");
    MessageCapture messages;
    RunResult result = Run("%\nG81 X5 Z-2 R1\nX6\n");
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(171), 2.0);
    result = Run("%\nG82 X5 Z-2 R1 P1\n");
    EXPECT_EQ(result.code, InterpreterError::UnknownGCode);
    EXPECT_EQ(messages.Lines().back(), "Warning: undefined macro G82.txt");

    // An M code's macro, found whatever its case, with its arguments.
    TheGeneralConfig.CoolantDelay = 1.5;
    WriteMacro("m8.TXT", "%\nSimulation\n#174=#1\n");
    EXPECT_EQ(Run("%\nM8\n").code, 0);
    EXPECT_EQ(Var(174), 1.5);

    // The start-up macro is called as a text, found whatever its case.
    WriteMacro("startup.TXT", "%\nSimulation\n#173=4\n");
    EXPECT_EQ(RunText("CALL \"Startup.txt\"").code, 0);
    EXPECT_EQ(Var(173), 4.0);
    // A text names no folder of its own: only the macro folder serves it.
    EXPECT_EQ(RunText("CALL \"program.nc\"").code, InterpreterError::SubprogramNotFound);
}

TEST_F(MacroTest, ACallThroughALinkOutOfTheMacroFolderShowsNothingOfTheFile)
{
    std::filesystem::create_symlink("/etc/passwd", std::filesystem::path(GetMacroDir()) / "evil.txt");
    MessageCapture messages;
    const RunResult result = Run("%\nCALL \"root@evil.txt\"\n");
    EXPECT_EQ(result.code, InterpreterError::SubprogramNotFound);
    EXPECT_TRUE(messages.Lines().empty()) << messages.Lines()[0];
}

TEST_F(MacroTest, AnAbsoluteCallNameIsRefusedEvenForAMacroThatExists)
{
    WriteMacro("Probe.txt", "%\nSimulation\n#175=1\n");
    const RunResult result = Run("%\nCALL \"" + GetMacroDir() + "/Probe.txt\"\n");
    EXPECT_EQ(result.code, InterpreterError::SubprogramNotFound);
    EXPECT_EQ(Var(175), 0.0);
}

} // namespace
