/*
 * Checks how the back end's flags word changes, without running a machine. RuleBook makes the flag
 * rules callable and writes state_ directly, so a test can start from a chosen combination of
 * flags. The first test reads the base class's answers and sends it commands with no worker behind
 * it. The flag table then applies one event to one starting word per row and compares the whole
 * resulting word, and the last test shows which flags make ThrowIfStopped throw.
 */
#include "machine/BackEnd.h"

#include "core/Error_t.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A back end without a worker, its flag rules within reach.
class RuleBook : public BackEnd {
public:
    using BackEnd::ApplyQuit;
    using BackEnd::ApplyResume;
    using BackEnd::ApplyStandingStop;
    using BackEnd::ApplyStop;
    using BackEnd::BeginAction;
    using BackEnd::EndAction;
    using BackEnd::EndRun;
    using BackEnd::ThrowIfStopped;
    // Overwrites the whole word instead of adding flags, so a row starts from exactly the flags it
    // lists, even combinations that would take a long run to reach.
    void Set(std::uint32_t flags) { state_ = flags; }
};

constexpr std::uint32_t Busy = BackEnd::stateBusy;
constexpr std::uint32_t Break = BackEnd::stateBreak;
constexpr std::uint32_t Pause = BackEnd::statePause;
constexpr std::uint32_t Complete = BackEnd::stateComplete;
constexpr std::uint32_t Error = BackEnd::stateError;
constexpr std::uint32_t Quit = BackEnd::stateQuit;
constexpr std::uint32_t Catch = BackEnd::stateCatch;
constexpr std::uint32_t Deferred = BackEnd::stateDeferredBreak;
constexpr std::uint32_t Standing = BackEnd::stateStopStanding;
constexpr std::uint32_t ToolOut = BackEnd::stateToolOut;
constexpr std::uint32_t Relight = BackEnd::stateRelightRestart;

} // namespace

TEST(BackEndTest, TheBaseAnswersItsDefaultsAndCommandsWithoutAWorkerDoNothing)
{
    BackEnd backEnd;
    EXPECT_FALSE(backEnd.IsBusy());
    EXPECT_EQ(backEnd.GetFlags(), 0u);
    EXPECT_EQ(backEnd.Poll(5), 0);
    EXPECT_TRUE(backEnd.Start());
    EXPECT_TRUE(backEnd.IsAvailable(0));
    EXPECT_FALSE(backEnd.IsHandWheelJogActive());
    EXPECT_EQ(backEnd.GetFeedOverride(), 100.0);
    EXPECT_EQ(backEnd.GetSpindleOverride(), 100.0);
    EXPECT_TRUE(backEnd.GetCurrentPosition() == AxisVector());
    EXPECT_EQ(backEnd.GetCursor(), 0);
    EXPECT_EQ(backEnd.GetEStopState(), 0);
    EXPECT_EQ(backEnd.GetSafetyStatus(), 0);
    EXPECT_FALSE(backEnd.GetInput(3));
    EXPECT_FALSE(backEnd.GetOutput(3));
    EXPECT_EQ(backEnd.TakeTravelDistance(), 0.0);

    // The flags must still be 0 after these calls: a busy flag set here would stay on, since no
    // worker exists to finish the action and clear it. The override of 50 is dropped as well, so
    // the value read back is still 100.
    backEnd.RunProgram();
    backEnd.RunText("G0 X1");
    backEnd.JogAxis(0, true, 1.0, 10.0, false);
    backEnd.DirectMove(AxisVector(), 5.0, 0.0, false);
    backEnd.Break(true);
    backEnd.SetFeedOverride(50);
    EXPECT_EQ(backEnd.GetFlags(), 0u);
    EXPECT_EQ(backEnd.GetFeedOverride(), 100.0);
}

// The rules by which every machine's command dispatch changes its flags word. Each row:
// the flags before, the event, and the flags after.
TEST(BackEndTest, FlagRules)
{
    // Two rules appear twice because their argument matters: BeginAction(true) also drops Catch
    // while BeginAction(false) keeps it, and EndRun(true) adds Error to the result.
    enum class Event { Begin, BeginClearingCatch, EndAction, EndRun, EndRunWithError, Stop, StandingStop, Resume, Quit };
    struct Case {
        const char* name;
        std::uint32_t before;
        Event event;
        // This field and the next two are passed to ApplyStop alone. Where a standing-stop row
        // fills them in, they describe the situation; ApplyStandingStop takes no arguments, so its
        // result cannot depend on them.
        bool deferralOn; // M53 of the view the machine executes on
        // As the rows use it: 1 is the start macro, 2 the program's phase 2 and 3 the end macro.
        // Mode 3 defers a stop even with M53 off, while mode 1 breaks at once.
        int execMode;
        // Decides what a break does with a stop that was already deferred: from Busy | Deferred,
        // true leaves Busy | Break and false leaves Busy | Break | Deferred.
        bool clearDeferred;
        std::uint32_t after;
        // ApplyStandingStop reports through this too: false when there is neither a run nor a
        // pause to stop. Events that return nothing need true here, the value the loop starts
        // with.
        bool accepted; // of Begin
    };
    using E = Event;
    // The pause rows show how the conditions rank. With M53 on in mode 0, Pause becomes Busy |
    // Break, so a pause overrides M53; in mode 3 the same Pause becomes Busy | Deferred, so the
    // end macro overrides the pause. In both, Pause goes and Busy comes back, because the run
    // still has to reach its end.
    const Case cases[] = {
        {"a start clears the last results", Break | Pause | Complete | Error | Deferred | Catch, E::Begin, false, 0,
         false, Busy | Catch, true},
        {"the real machine also clears the catch", Catch | Complete, E::BeginClearingCatch, false, 0, false, Busy,
         true},
        {"nothing starts while busy", Busy | Deferred, E::Begin, false, 0, false, Busy | Deferred, false},
        {"a jog ends", Busy | Catch, E::EndAction, false, 0, false, Catch, true},
        {"a run ends complete", Busy | Deferred, E::EndRun, false, 0, false, Complete, true},
        {"a run ends with an error", Busy, E::EndRunWithError, false, 0, false, Complete | Error, true},
        {"a broken run is not complete", Busy | Break, E::EndRun, false, 0, false, Break, true},
        {"a stop while idle does nothing", Complete, E::Stop, false, 0, true, Complete, true},
        {"a stop breaks a run", Busy, E::Stop, false, 0, false, Busy | Break, true},
        {"a stop under M53 is deferred", Busy, E::Stop, true, 0, true, Busy | Deferred, true},
        // The paused run is busy again while it unwinds (or goes on), as after a resume.
        {"a stop breaks a pause even under M53", Pause, E::Stop, true, 0, false, Busy | Break, true},
        // The start or resume macro brings the tool to the work: a stop ends it at once.
        {"a stop in the start macro breaks", Busy, E::Stop, false, 1, true, Busy | Break, true},
        {"a stop in the end macro is deferred", Busy, E::Stop, false, 3, true, Busy | Deferred, true},
        {"a pause in the end macro ends, deferred", Pause, E::Stop, false, 3, false, Busy | Deferred, true},
        {"a stop in the program phase 2 breaks", Busy, E::Stop, false, 2, false, Busy | Break, true},
        {"the real machine's break drops a deferred stop", Busy | Deferred, E::Stop, false, 0, true, Busy | Break,
         true},
        {"the simulation's break keeps it", Busy | Deferred, E::Stop, false, 0, false, Busy | Break | Deferred, true},
        // A standing stop waits for no safe point, and lasts until the run ends.
        {"a standing stop breaks a deferred stop", Busy | Deferred, E::StandingStop, true, 0, false,
         Busy | Break | Standing, true},
        {"a standing stop breaks in a macro", Busy, E::StandingStop, false, 3, false, Busy | Break | Standing, true},
        {"a standing stop ends a pause", Pause, E::StandingStop, true, 0, false, Busy | Break | Standing, true},
        {"a standing stop while idle does nothing", Complete, E::StandingStop, false, 0, false, Complete, false},
        {"a standing stop is over with its run", Busy | Break | Standing, E::EndRun, false, 0, false, Break, true},
        {"a start clears a standing stop", Break | Standing, E::Begin, false, 0, false, Busy, true},
        {"a start clears a put-out tool and its relight", Break | ToolOut | Relight, E::Begin, false, 0, false, Busy,
         true},
        {"resume continues a pause", Pause | Break | Error | Catch | Deferred | Complete, E::Resume, false, 0, false,
         Busy | Complete, true},
        {"resume without a pause does nothing", Complete | Catch, E::Resume, false, 0, false, Complete | Catch, true},
        {"quit", Busy | Pause, E::Quit, false, 0, false, Busy | Pause | Quit, true},
    };
    for (const Case& c : cases) {
        // A new object per row keeps flags from one rule out of the next row, so rows can be added
        // or reordered freely.
        RuleBook rules;
        rules.Set(c.before);
        bool accepted = true;
        switch (c.event) {
        case E::Begin: accepted = rules.BeginAction(false); break;
        case E::BeginClearingCatch: accepted = rules.BeginAction(true); break;
        case E::EndAction: rules.EndAction(); break;
        case E::EndRun: rules.EndRun(false); break;
        case E::EndRunWithError: rules.EndRun(true); break;
        case E::Stop: rules.ApplyStop(c.deferralOn, c.execMode, c.clearDeferred); break;
        case E::StandingStop: accepted = rules.ApplyStandingStop(); break;
        case E::Resume: rules.ApplyResume(); break;
        case E::Quit: rules.ApplyQuit(); break;
        }
        // Compares the full word, not just the flag the row is about, so a rule that drops or
        // leaves behind an unrelated flag fails too.
        EXPECT_EQ(rules.GetFlags(), c.after) << c.name;
        EXPECT_EQ(rules.IsBusy(), (c.after & Busy) != 0) << c.name;
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

// Pause, a deferred stop and a catch must let the interpreter carry on; if a deferred stop threw
// here, it would act at once instead of waiting. Quit throws even without Busy.
TEST(BackEndTest, OnlyABreakOrQuitUnwindsTheInterpreter)
{
    struct Case {
        std::uint32_t flags;
        bool throws;
    };
    const Case cases[] = {{0, false}, {Busy | Pause | Deferred | Catch, false}, {Busy | Break, true}, {Quit, true}};
    for (const Case& c : cases) {
        RuleBook rules;
        rules.Set(c.flags);
        bool thrown = false;
        try {
            rules.ThrowIfStopped();
        } catch (const Error_t& e) {
            thrown = true;
            // Break and Quit share one error code, so a handler cannot tell them apart by the code
            // and has to look at the flags. An exception of another type would escape this handler
            // and fail the test.
            EXPECT_EQ(e.GetCode(), UserBreakError);
        }
        EXPECT_EQ(thrown, c.throws) << c.flags;
    }
}
