/*
 * Feeds the interpreter 400 programs made of random pieces and checks that each run ends in a
 * known state, that an error has a negative code and a message, and that the moves sent have
 * finite targets. The runs are previews with a poll hook that cuts off endless loops, so the test
 * itself comes to an end.
 */
#include "InterpreterFixture.h"

#include "machine/CallBackHook.h"

#include <random>

namespace {

// Pieces programs are made of, right and wrong, joined at random.
const char* const pieces[] = {
    "G0", "G1", "G2", "G4", "G17", "G18", "G20", "G21", "G40", "G41", "G43", "G53", "G54", "G59", "G80", "G81",
    "G90", "G91", "G98", "X", "Y", "Z", "A", "U", "W", "V", "F", "S", "T", "H", "I", "J", "K", "P", "Q", "R", "D",
    "L", "L0", "L53", "N", "M", "M2", "M30", "M98", "M99", "E", "O", "#", "#I", "#O", "#[", "]", "=", "+", "-", ".",
    "*", "/", "^", "&", "|", "(", ")", "\"", ";", "%", "@", "0", "1", "7", "-3", "9999999", "1e5", "0.0001",
    "1/0", "SQRT(-1)", "IF", "THEN", "ELSE", "ENDIF", "CALL", "SKIP", "REPEAT=", "NEXT", "EXIT", "CLS", "PRINT",
    ">1", "LOGFILE", "ASKBOOL", "ASKMULTI", "UNTIL", "RETURN", "#909=", "#900=", "Simulation", " ", " ", "\t",
    "\x80", "\xff", "x", "\\", "\n", "\n", "\n",
};

// Ends a run that loops forever without motion, as a cancelled progress dialog would.
class CancelAfter : public CallBackHook {
public:
    explicit CancelAfter(int polls) : left_(polls) {}
    std::int32_t Poll(std::int32_t) override
    {
        // With 20 polls allowed, the first 20 return 0 and the 21st throws.
        if (--left_ < 0) throw Error_t(-100);
        return 0;
    }

private:
    int left_;
};

TEST_F(InterpreterTest, RandomProgramsEndWithAStateAndAnExplainedError)
{
    // The fixed seed repeats the same sequence of draws, so a failing program comes up again in
    // the next run.
    std::mt19937 random(20240613);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 400; ++round) {
        // Odd rounds start with a % line, even ones with whatever piece is drawn.
        std::string program = round % 2 ? "%\n" : "";
        // The length is drawn once per program; only the piece is drawn anew at each step.
        for (int i = length(random); i > 0; --i) program += pieces[pick(random)];
        // The preview opens no log file and asks nothing.
        GCodeParser& parser = Load(program, ExecLevelPreview);
        CancelAfter cancel(20);
        parser.SetProgressUpdate(&cancel);
        const RunResult result = Execute();
        ASSERT_GE(result.endState, GCodeParser::EndOfFile) << program;
        ASSERT_LE(result.endState, GCodeParser::EndSingleStep) << program;
        // The hook's -100 passes through here too, so a cancelled loop must also end as stopped
        // and carry a message.
        if (result.code != 0) {
            EXPECT_LT(result.code, 0) << program;
            EXPECT_EQ(result.endState, GCodeParser::EndStopped) << program;
            EXPECT_FALSE(result.message.empty()) << program;
        }
        for (const auto& move : Moves())
            for (int axis = 0; axis < NumAxes; ++axis) ASSERT_TRUE(std::isfinite(move.target[axis])) << program;
    }
}

} // namespace
