/*
 * Checks operator questions across two threads: an interpreter runs a program on the machine's
 * worker thread while the test thread polls, shows each question and resumes or breaks the run. A
 * second interpreter, attached to the same machine and view, does the showing, so a question
 * raised by one must be found by the other. Scripted replies are used up one per question, and the
 * run's results come back as one record.
 */
#include "InterpreterFixture.h"

#include "TestBackEnd.h"
#include "interpreter/AskPrompt.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Answers from a script, on the thread that shows the question (the test's "GUI").
class ScriptedOperator : public AskPresenter {
public:
    AskReply Present(const AskPrompt& prompt) override
    {
        messages.push_back(prompt.GetMessage());
        if (whileShown) whileShown();
        // With the script used up, a default reply goes back, so an unexpected extra question does
        // not read from an empty queue.
        if (replies.empty()) return {};
        AskReply reply = replies.front();
        replies.pop_front();
        return reply;
    }

    std::deque<AskReply> replies;
    std::vector<std::string> messages;
    std::function<void()> whileShown;
};

struct Outcome {
    int32_t endState = -1;
    int32_t code = 0;
    // #170 to #173 as the run's own view holds them at the end.
    double vars[4] = {};
};

// The program runs on the back end's worker thread as in a real run; the test thread is
// the main window's poll: while the machine is paused and not busy it shows the question
// and resumes or breaks the run.
class PromptConcurrencyTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        SetAskPresenter(&operator_);
    }
    void TearDown() override
    {
        SetAskPresenter(nullptr);
        InterpreterTest::TearDown();
    }

    Outcome RunWithOperator(const std::string& program)
    {
        const std::string path = WriteProgram(program);
        TestBackEnd machine;
        machine.SetMachineState(SimState);
        GCodeParser frame;
        frame.AttachMachine(&machine, SimState);
        machine_ = &machine;

        std::mutex lock;
        Outcome outcome;
        std::atomic<bool> done{false};
        // This interpreter lives wholly on the worker thread; its results are gathered in a local
        // record and copied out under the lock.
        machine.SetRunBody([&](TestBackEnd& m, const std::string*) {
            GCodeParser parser;
            parser.NewMainText(path);
            parser.AttachMachine(&m, SimState);
            parser.Rewind();
            Outcome result;
            result.endState = parser.ExecuteProgram("%");
            result.code = parser.IsErrorFree() ? 0 : parser.GetErrorCode();
            for (int i = 0; i < 4; ++i) result.vars[i] = parser.GetPrivateView()->GetVar(170 + i);
            {
                std::lock_guard guard(lock);
                outcome = result;
            }
            // Set after the record is stored, so whoever sees it true finds the outcome filled in.
            done = true;
        });
        finished_ = &done;
        EXPECT_TRUE(machine.Start());
        machine.RunProgram();
        // After ten seconds a hanging run leaves the loop and fails the check on `done`.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if ((machine.GetFlags() & BackEnd::statePause) && !machine.IsBusy()) {
                if (frame.ShowAskDialog())
                    machine.Resume();
                else
                    machine.Break(true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(done.load());
        EXPECT_TRUE(machine.WaitUntilIdle());
        // Both pointers refer to locals of this call and would dangle after it.
        machine_ = nullptr;
        finished_ = nullptr;
        std::lock_guard guard(lock);
        return outcome;
    }

    ScriptedOperator operator_;
    TestBackEnd* machine_ = nullptr;
    std::atomic<bool>* finished_ = nullptr;
};

TEST_F(PromptConcurrencyTest, AnswersLandInTheVariablesAndTheRunGoesOn)
{
    // One reply per question, in program order. 7 goes to #0 and on to #170; 1.5 and 2 fill P0 and
    // P1, so #171 is 3.5; No stores 0, copied to #172; OK at M0 stores 1, so #173 is 1+1 = 2.
    operator_.replies = {{AskResultOk, {"7"}}, {AskResultOk, {"1.5", "2"}}, {AskResultNo, {}}, {AskResultOk, {}}};
    const Outcome outcome = RunWithOperator("%\n#0=2\nASKINT \"How many?\" I1 J9\n#170=#0\n"
                                            "ASKMULTI \"T\";\"\";\"\";\"Sizes\" I2\nASKVAL \"A\"\nASKVAL \"B\"\n"
                                            "#171=P0+P1\nASKBOOL \"Last one?\" I2\n#172=#0\nM0\n#173=#0+1\n");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.endState, GCodeParser::EndOfFile);
    EXPECT_EQ(operator_.messages, (std::vector<std::string>{"How many?", "Sizes", "Last one?",
                                                            "Press OK to continue or Cancel to abort."}));
    EXPECT_EQ(outcome.vars[0], 7.0);
    EXPECT_EQ(outcome.vars[1], 3.5);
    EXPECT_EQ(outcome.vars[2], 0.0);
    EXPECT_EQ(outcome.vars[3], 2.0);
}

TEST_F(PromptConcurrencyTest, CancelBreaksTheRun)
{
    // The first OK lets #170=1 run; the cancel at the second question ends the run before #171=1.
    operator_.replies = {{AskResultOk, {}}, {AskResultCancel, {}}};
    const Outcome outcome = RunWithOperator("%\nASKBOOL \"First\"\n#170=1\nASKBOOL \"Second\"\n#171=1\n");
    EXPECT_EQ(outcome.code, UserBreakError);
    EXPECT_EQ(outcome.endState, GCodeParser::EndStopped);
    EXPECT_EQ(outcome.vars[0], 1.0);
    EXPECT_EQ(outcome.vars[1], 0.0);
}

TEST_F(PromptConcurrencyTest, AnAnswerAfterTheRunWasStoppedIsDropped)
{
    // A stop from elsewhere ends the run while the question is on the screen; the late OK
    // must not write into the views of a run that has gone on (or is gone).
    operator_.whileShown = [this] {
        // Runs on the test thread inside ShowAskDialog: it breaks the run, then waits about five
        // seconds at most for the worker to finish, so the OK surely comes late.
        machine_->Break(true);
        for (int i = 0; i < 5000 && !*finished_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The same for the question of a breakpoint.
    for (const char* line : {"ASKINT \"N\"", "M0"}) {
        SCOPED_TRACE(line);
        operator_.replies = {{AskResultOk, {"9"}}};
        const Outcome outcome = RunWithOperator(std::string("%\n#0=2\n") + line + "\n#170=1\n");
        EXPECT_EQ(outcome.code, UserBreakError);
        EXPECT_EQ(outcome.vars[0], 0.0);
        // Still the program's own 2, neither the 9 typed for ASKINT nor the 1 that an OK at M0
        // stores.
        EXPECT_EQ(SimState->GetVar(0), 2.0);
    }
}

} // namespace
