// The program execution state: what each operation makes of the flags word and which
// button group each word enables.
#include "runctl/PrgExecState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Keeps every refresh in order, so a test can check how many there were as well as what the last
// one said.
struct RecordedButtons : ProgramStateButtons {
    void SetProgramState(int state, bool enable) override { calls.push_back({state, enable}); }
    struct Call {
        int state;
        bool enable;
    };
    std::vector<Call> calls;
};

} // namespace

TEST(PrgExecStateTest, EachOperationSetsItsFlagsAndPushesTheButtons)
{
    using Op = std::function<void(PrgExecState&)>;
    struct Case {
        const char* name;
        // Checked before the operation runs, so a row cannot pass from a wrong starting state.
        std::int32_t before; // reached through the operations below
        Op op;
        // The word is a sum of bits: 1 ready, 2 running, 4 stopped, 8 moved, 16 line chosen, 32
        // completed, 128 MDI. Stopped, moved and with a line chosen is 4 + 8 + 16 = 28.
        std::int32_t flags;
        std::int32_t stopLine;
        int buttonState; // 0: no refresh expected
        bool enable;
    };
    const Op toReady = [](PrgExecState& s) { s.SetLoaded(); };
    // A stop line other than 0 lets the rows tell a kept line from a dropped one: SetLoaded and
    // SetReady both give flags 1, but only SetReady returns the line to 0.
    const Op toStopped = [](PrgExecState& s) { s.SetStopped(7); };
    const Op toRunning = [](PrgExecState& s) { s.SetRunning(); };
    // The stop has to come first, because MarkMoved changes nothing unless the program is stopped.
    const Op toMoved = [](PrgExecState& s) {
        s.SetStopped(7);
        s.MarkMoved();
    };
    // Each pair holds the steps that reach the starting word and the row that is then tried on it.
    const std::vector<std::pair<Op, Case>> cases = {
        {toReady, {"start from ready", 1, toRunning, 2, 0, ProgramStateButtons::StateStop, true}},
        {toRunning, {"stop at a line", 2, [](PrgExecState& s) { s.SetStopped(12); }, 4, 12, 4, true}},
        {toStopped, {"moved while stopped", 4, [](PrgExecState& s) { s.MarkMoved(); }, 12, 7, 4, true}},
        {toRunning, {"moved while running: nothing", 2, [](PrgExecState& s) { s.MarkMoved(); }, 2, 0, 0, false}},
        {toReady, {"moved while ready: nothing", 1, [](PrgExecState& s) { s.MarkMoved(); }, 1, 0, 0, false}},
        {toStopped, {"line chosen after a stop", 4, [](PrgExecState& s) { s.SelectLine(); }, 20, 7, 3, true}},
        {[](PrgExecState& s) {
             s.SetStopped(7);
             s.SelectLine();
         },
         {"line chosen, then moved", 20, [](PrgExecState& s) { s.MarkMoved(); }, 28, 7, 3, true}},
        {toRunning, {"line chosen while running: nothing", 2, [](PrgExecState& s) { s.SelectLine(); }, 2, 0, 0, false}},
        {toMoved, {"a second stop drops the moved bit", 12, [](PrgExecState& s) { s.SetStopped(9); }, 4, 9, 4, true}},
        {toStopped, {"loaded keeps the stop line", 4, [](PrgExecState& s) { s.SetLoaded(); }, 1, 7, 1, true}},
        {toStopped, {"ready drops the stop line", 4, [](PrgExecState& s) { s.SetReady(); }, 1, 0, 1, true}},
        {toStopped, {"clear keeps the stop line", 4, [](PrgExecState& s) { s.Clear(); }, 0, 7, 1, false}},
        {toRunning, {"completed", 2, [](PrgExecState& s) { s.SetCompleted(); }, 32, 0, 1, false}},
        {toMoved, {"MDI wraps the state", 12, [](PrgExecState& s) { s.SetMdi(); }, 130, 7, 2, true}},
        {[](PrgExecState& s) {
             s.SetStopped(7);
             s.MarkMoved();
             s.SetMdi();
         },
         {"MDI ends: the saved word returns", 130, [](PrgExecState& s) { s.EndMdi(); }, 12, 7, 4, true}},
        {toReady, {"no MDI: EndMdi changes nothing", 1, [](PrgExecState& s) { s.EndMdi(); }, 1, 0, 0, false}},
    };
    for (const auto& [prepare, c] : cases) {
        SCOPED_TRACE(c.name);
        RecordedButtons buttons;
        // The buttons must exist before the state, whose constructor already calls them.
        PrgExecState state(buttons);
        ASSERT_EQ(buttons.calls.size(), 1u) << "the constructor refreshes";
        EXPECT_EQ(buttons.calls[0].state, ProgramStateButtons::StateStart);
        EXPECT_FALSE(buttons.calls[0].enable);
        prepare(state);
        ASSERT_EQ(state.GetFlags(), c.before);
        // Counted after the preparation, which causes refreshes of its own, so that only those of
        // the tested operation are compared.
        const std::size_t before = buttons.calls.size();
        c.op(state);
        EXPECT_EQ(state.GetFlags(), c.flags);
        EXPECT_EQ(state.GetStopLine(), c.stopLine);
        if (c.buttonState == 0) {
            EXPECT_EQ(buttons.calls.size(), before) << "no refresh";
        } else {
            // An operation that changes the state refreshes exactly once, so the last call is the
            // one it made.
            ASSERT_EQ(buttons.calls.size(), before + 1);
            EXPECT_EQ(buttons.calls.back().state, c.buttonState);
            EXPECT_EQ(buttons.calls.back().enable, c.enable);
        }
    }
}

TEST(PrgExecStateTest, QueriesReadTheirBits)
{
    RecordedButtons buttons;
    PrgExecState state(buttons);
    EXPECT_FALSE(state.IsStartable());
    state.SetLoaded();
    EXPECT_TRUE(state.IsStartable());
    EXPECT_FALSE(state.NeedsRunFromChoice());
    state.SetStopped(3);
    EXPECT_TRUE(state.IsStartable());
    EXPECT_FALSE(state.NeedsRunFromChoice()) << "a plain stop resumes without the dialog";
    state.MarkMoved();
    EXPECT_TRUE(state.NeedsRunFromChoice());
    // The stopped and moved word 12 gives way to 130, which contains the running bit. The program
    // therefore counts as running and cannot be started while MDI lasts.
    state.SetMdi();
    EXPECT_TRUE(state.IsRunning());
    EXPECT_FALSE(state.IsStartable());
}
