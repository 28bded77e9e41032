#include "MCodeFixture.h"

#include "core/MachineTypes.h"
#include "interpreter/InterpreterErrors.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

using MCodes = MCodeTest;

// The spindle macros see the previous speed in #0: kept while the spindle turns the same
// way, 0 after a start from standstill; #1 the delay and #2 the ramp.
TEST_F(MCodes, SpindleMacroSeesThePreviousSpeed)
{
    TheGeneralConfig.SpindleDelay = 2.5;
    TheGeneralConfig.SpindleRamp = 4.0;
    // Each call shifts the earlier #0 values along: #152 first, #151 second, #150 third.
    WriteMacro("M3.txt", "%\nSimulation\n#152=#151\n#151=#150\n#150=#0\n#160=#1\n#161=#2\n");
    const RunResult result = Run("%\nM3 S1000\nM3 S2000\nM5\nM3 S500\nM4\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(152), 0.0);    // from standstill
    EXPECT_EQ(Var(151), 1000.0); // M3 after M3
    EXPECT_EQ(Var(150), 0.0);    // M3 after M5
    EXPECT_EQ(Var(160), 2.5);
    EXPECT_EQ(Var(161), 4.0); // no back end: no override
    EXPECT_THAT(Sent("Mm"), ElementsAre("M3", "M3", "M5", "M3", "M4", "M50", "M51", "M53"));
    // The last word wins on the machine side: M4 turns counter-clockwise only.
    EXPECT_FALSE(SimState->TestFlag(SpindleCwFlag));
    EXPECT_TRUE(SimState->TestFlag(SpindleCcwFlag));
}

TEST_F(MCodes, SpindleRampFollowsTheMachinesSpindleOverride)
{
    TheGeneralConfig.SpindleRamp = 4.0;
    WriteMacro("M4.txt", "%\nSimulation\n#161=#2\n");
    StubMachine machine;
    machine.spindleOverride = 50.0;
    const RunResult result = RunOn(machine, "%\nM4 S100\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(161), 2.0);
}

TEST_F(MCodes, CoolantMacrosGetZeroAndTheDelay)
{
    TheGeneralConfig.CoolantDelay = 1.5;
    WriteMacro("M8.txt", "%\nSimulation\n#150=#0+7\n#151=#1\n");
    // #939 holds the flag word at the entry of a macro run (the last one: PrgEnd).
    WriteMacro("M10.txt", "%\nSimulation\n#170=#939\n");
    const RunResult result = Run("%\nM7\nM8\nM10\nM9\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(150), 7.0);
    EXPECT_EQ(Var(151), 1.5);
    EXPECT_TRUE(static_cast<uint32_t>(Var(170)) & (1u << CoolantM8Flag));
    EXPECT_FALSE(static_cast<uint32_t>(Var(939)) & ((1u << CoolantM7Flag) | (1u << CoolantM8Flag)));
}

// M50, M51, M53: P0 switches on (sub-code 1), another P off; P is required.
TEST_F(MCodes, SwitchWordsTakeTheirStateFromP)
{
    struct Case {
        const char* line;
        int number;
        int bit;
        int subCode;
    };
    for (const Case& c : {Case{"M50 P0", 50, M50Flag, 1}, Case{"M50 P1", 50, M50Flag, 0},
                          Case{"M51 P0", 51, M51Flag, 1}, Case{"M53 P0", 53, DeferredBreakMode, 1},
                          Case{"M53 P2", 53, DeferredBreakMode, 0}}) {
        SCOPED_TRACE(c.line);
        WriteMacro("M10.txt", "%\nSimulation\n");
        const RunResult result = Run(std::string("%\nM50 P0\nM51 P0\nM53 P0\n") + c.line + "\nM10\n");
        ASSERT_EQ(result.code, 0) << result.message;
        // The second word of the number is the line's (the first three lines switched all
        // three on).
        std::vector<CommandWord> switches;
        for (const CommandWord& word : Words())
            if (word.code == 'M' && word.number == c.number) switches.push_back(word);
        ASSERT_GE(switches.size(), 2u);
        EXPECT_EQ(switches[1].subCode, c.subCode);
        EXPECT_EQ((static_cast<uint32_t>(Var(939)) >> c.bit) & 1u, static_cast<uint32_t>(c.subCode));
    }
    for (const char* line : {"M50", "M51 Q1", "M53"}) {
        SCOPED_TRACE(line);
        const RunResult result = Run(std::string("%\n") + line + "\n");
        EXPECT_EQ(result.code, InterpreterError::PArgumentMissing);
        EXPECT_EQ(result.line, 2);
    }
}

// M14 sends no word of its own: the pen goes down with the next cut. Its F goes to the
// machine as P.
TEST_F(MCodes, PenDownSendsOnlyTheFeedAsP)
{
    const RunResult result = Run("%\nM14 F500\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(Sent("MP"), ElementsAre("P500", "M50", "M51", "M53"));
    EXPECT_EQ(SimState->GetLetterVar('P'), 500.0);
}

TEST_F(MCodes, PenUpClearsThePenAndRunsItsMacro)
{
    WriteMacro("M15.txt", "%\nSimulation\n#150=1\n");
    const RunResult result = Run("%\nM15\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(150), 1.0);
    EXPECT_THAT(Sent("M"), ElementsAre("M15", "M50", "M51", "M53"));
}

// M10, M11, M41..M44, M60, M61: the macro takes the place of the word; without one the
// word goes to the machine after the warning.
TEST_F(MCodes, OutputMacroReplacesTheWord)
{
    const RunResult without = Run("%\nM10\n");
    ASSERT_EQ(without.code, 0) << without.message;
    EXPECT_THAT(Sent("M"), ElementsAre("M10", "M50", "M51", "M53"));

    WriteMacro("M10.txt", "%\nSimulation\n#150=1\n");
    const RunResult with = Run("%\nM10\nM61\n");
    ASSERT_EQ(with.code, 0) << with.message;
    EXPECT_EQ(Var(150), 1.0);
    EXPECT_THAT(Sent("M"), ElementsAre("M61", "M50", "M51", "M53"));
}

// A plasma cutter gets M3 before and m3 after the spindle macro.
TEST_F(MCodes, PlasmaTorchStartFollowsTheMacro)
{
    TheGeneralConfig.MachineType = MachineTypePlasma;
    WriteMacro("M3.txt", "%\nSimulation\n#150=1\n");
    const RunResult result = Run("%\nM3\nM5\n");
    ASSERT_EQ(result.code, 0) << result.message;
    std::vector<std::string> order;
    for (const std::string& word : Sent("Mm#"))
        if (word == "M3" || word == "m3" || word == "#150=1" || word == "M5") order.push_back(word);
    EXPECT_THAT(order, ElementsAre("M3", "#150=1", "m3", "M5"));
}

TEST_F(MCodes, PausesAndProgramEndsSendTheirWord)
{
    const RunResult result = Run("%\nM0\nM1\nM2\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_THAT(Sent("M"), ElementsAre("M0", "M1", "M50", "M51", "M53"));
}

// M46: the torch-height voltage from P (else #981) and the Z window from the soft limits,
// narrowed by I and J only where they lie inside.
TEST_F(MCodes, TorchOnCarriesVoltageAndZWindow)
{
    struct Case {
        const char* line;
        double argument;
        double low;
        double high;
    };
    for (const Case& c : {Case{"M46", 120.0, -1000.0, 1000.0}, Case{"M46 P80 I-5 J7", 80.0, -5.0, 7.0},
                          Case{"M46 I-2000 J2000", 120.0, -1000.0, 1000.0}, Case{"M46 I5 J2", 120.0, 5.0, 1000.0}}) {
        SCOPED_TRACE(c.line);
        const RunResult result = Run(std::string("%\n#981=120\n") + c.line + "\nM47\n");
        ASSERT_EQ(result.code, 0) << result.message;
        std::vector<CommandWord> torch;
        for (const CommandWord& word : Words())
            if (word.code == 'M' && (word.number == 46 || word.number == 47)) torch.push_back(word);
        ASSERT_EQ(torch.size(), 2u);
        EXPECT_EQ(torch[0].argument, c.argument);
        EXPECT_EQ(torch[0].extra1, c.low);
        EXPECT_EQ(torch[0].extra2, c.high);
        EXPECT_EQ(torch[1].number, 47);
    }
}

} // namespace
