#include "InterpreterFixture.h"

namespace {

struct BlockCase {
    const char* program;
    int32_t code;            // 0: the run ends cleanly
    int32_t line;            // the line the error names
    std::vector<double> xs;  // X of every move
};

const BlockCase blockCases[] = {
    // IF / ELSE / ENDIF: one part runs.
    {"%\n#1=1\nIF #1>0 THEN\nG0 X1\nELSE\nG0 X2\nENDIF\nG0 X3\n", 0, 0, {1, 3}},
    {"%\n#1=0\nIF #1>0 THEN\nG0 X1\nELSE\nG0 X2\nENDIF\nG0 X3\n", 0, 0, {2, 3}},
    {"%\n#1=0\nIF #1>0 THEN\nG0 X1\nENDIF\nG0 X3\n", 0, 0, {3}},
    // A block nested in a skipped part is passed over as a whole, its ELSE too.
    {"%\n#1=0\nIF #1>0 THEN\nIF #1<5 THEN\nG0 X1\nELSE\nG0 X2\nENDIF\nG0 X3\nELSE\nG0 X4\nENDIF\nG0 X5\n",
     0, 0, {4, 5}},
    {"%\n#1=1\nIF #1>0 THEN\nIF #1>5 THEN\nG0 X1\nELSE\nG0 X2\nENDIF\nG0 X3\nELSE\nG0 X4\nENDIF\nG0 X5\n",
     0, 0, {2, 3, 5}},
    // Line numbers in front of the keywords, comments behind them.
    {"%\nN10 #1=0\nN20 IF #1>0 THEN\nN30 G0 X1\nN40 ELSE (other)\nN50 G0 X2\nN60 ENDIF\nG0 X3\n", 0, 0, {2, 3}},
    // A false IF without ENDIF fails on the IF line.
    {"%\n#1=0\nIF #1>0 THEN\nG0 X1\nG0 X2\n", -1051, 3, {}},
    {"%\nELSE\n", -1049, 2, {}},
    // After an ELSE part the stack holds 3: a second ELSE has no IF.
    {"%\n#1=0\nIF #1>0 THEN\nELSE\nELSE\nENDIF\n", -1049, 5, {}},
    {"%\nENDIF\n", -1050, 2, {}},
    // A loop of IF and REWIND leaves no open blocks behind: the last ENDIF has no IF.
    {"%\n#1=#1+1\nIF #1<3 THEN\nG0 X=#1\nREWIND\nENDIF\nENDIF\n", -1050, 7, {}},
    {"%\n#1=1\nIF #1>0 THEN\nENDIF\nENDIF\n", -1050, 5, {}},
    {"%\nIF #1>0 THEN X5\nENDIF\n", -1033, 2, {}},
    // The keyword the skip stops at must stand alone.
    {"%\nIF #1>0 THEN\nELSE G0 X1\nENDIF\n", -1033, 3, {}},
    {"%\n#1=1\nIF #1>0 THEN\nELSE\nENDIF G0 X1\n", -1033, 5, {}},

    // REPEAT / NEXT.
    {"%\nREPEAT=3\nG0 X=#1+1\n#1=#1+1\nNEXT\nG0 X9\n", 0, 0, {1, 2, 3, 9}},
    {"%\n#2=2\nREPEAT=#2*2\n#1=#1+1\nG0 X=#1\nNEXT\n", 0, 0, {1, 2, 3, 4}},
    {"%\nREPEAT=0\nG0 X1\nNEXT\nG0 X2\n", 0, 0, {2}},
    {"%\nREPEAT=-2\nG0 X1\nN5 NEXT\nG0 X2\n", 0, 0, {2}},
    // A loop may follow a finished one.
    {"%\nREPEAT=2\nG0 X1\nNEXT\nREPEAT=1\nG0 X2\nNEXT\n", 0, 0, {1, 1, 2}},
    {"%\nREPEAT=2\nREPEAT=1\nNEXT\nNEXT\n", -1054, 3, {}},
    {"%\nNEXT\n", -1055, 2, {}},
    {"%\nREPEAT=0\nG0 X1\n", -1056, 2, {}},
    {"%\nREPEAT=0\nG0 X1\nNEXT X1\n", -1053, 4, {}},
    {"%\nREPEAT=2 X1\nNEXT\n", -1053, 2, {}},
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << '"' << c.program << '"';
}

class BlockTable : public InterpreterTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTable, RunsOrFailsWhereItShould)
{
    const BlockCase& c = GetParam();
    const RunResult result = Run(c.program);
    EXPECT_EQ(result.code, c.code) << result.message;
    if (c.code != 0) {
        EXPECT_EQ(result.endState, GCodeParser::EndStopped);
        EXPECT_EQ(result.line, c.line);
    } else {
        EXPECT_EQ(MovesX(), c.xs);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, BlockTable, testing::ValuesIn(blockCases));

TEST_F(InterpreterTest, BlocksWorkInsideMacrosAndEachFileKeepsItsOwn)
{
    // The macro's IF and loop are its own: the caller's open IF is untouched, and the
    // macro's missing ENDIF is its own error.
    WriteMacro("Loop.txt", "%\nSimulation\nREPEAT=2\nIF #0>0 THEN\nG0 X=#0\nENDIF\nNEXT\n");
    const RunResult ok = Run("%\n#1=1\nIF #1>0 THEN\nCALL \"Loop.txt\"\nENDIF\nG0 X7\n");
    EXPECT_EQ(ok.code, 0) << ok.message;
    // #0 of the file is 0: nothing moves inside it.
    EXPECT_EQ(MovesX(), (std::vector<double>{7}));

    WriteMacro("Open.txt", "%\nSimulation\nIF #1>5 THEN\nG0 X1\n");
    const RunResult failed = Run("%\nG0 X2\nCALL \"Open.txt\"\n");
    EXPECT_EQ(failed.code, -110);
    EXPECT_EQ(failed.line, 3);
}

} // namespace
