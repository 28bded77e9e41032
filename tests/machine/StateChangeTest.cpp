/*
 * Tests how state changes travel from a shared pool of records, through the lists that queue them,
 * onto the modal state of a machine. A record is taken with GetNew, NewCopy, NewCode or TakeNew,
 * linked into a StateChangeList, executed on a MachineState and disposed, and the free count shows
 * whether it came back. The pool is common to the whole program, so the fixture initialises it
 * before and after each of its tests. The later tests skip pool and lists and pass command words
 * straight to ExecuteStateChange, comparing flags, variables and the selected transformation.
 */
#include "machine/StateChange.h"

#include "core/Error_t.h"
#include "machine/BackEnd.h"
#include "machine/CallBackHook.h"
#include "machine/StateChangeList.h"

#include "MachineStateFixture.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The letter variables used below are numbered from 30 for A: G is 30 + 6 = 36, F is 35, S is 48
// and T is 49.
constexpr int LetterG = 36; // #36: the letter variable of G

// Gives each test a full pool with serial numbers starting at 0, and the real machine state as the
// view to execute on.
class StateChangeTest : public MachineStateTest {
protected:
    // Init runs here as well as in TearDown, since other tests in the program may have used the
    // pool without this fixture.
    void SetUp() override
    {
        MachineStateTest::SetUp();
        StateChange::Init();
        view_ = RealState;
    }

    // Takes back whatever the test left taken; some tests end with records out, one of them with
    // the entire pool drained.
    void TearDown() override
    {
        StateChange::Init();
        MachineStateTest::TearDown();
    }

    // Takes every free record.
    static std::vector<StateChange*> Drain()
    {
        // The loop asks for the free count instead of calling GetNew until it returns null,
        // because GetNew on an empty pool reports an assertion.
        std::vector<StateChange*> taken;
        while (StateChange::GetFreeCount() > 0) taken.push_back(StateChange::GetNew());
        return taken;
    }

    // Borrowed from the base fixture, not owned.
    MachineState* view_ = nullptr;
};

// A hook that runs a step on each poll, as a machine works off its queue while it waits.
class ScriptedHook : public CallBackHook {
public:
    // The count goes up before the step runs, so a step sees the number of the poll it belongs to,
    // starting with 1. An exception from the step leaves Poll and reaches whoever is waiting.
    std::int32_t Poll(std::int32_t line) override
    {
        ++polls;
        lastLine = line;
        if (onPoll) onPoll();
        return 0;
    }
    // May be empty; a poll then just counts and notes the line.
    std::function<void()> onPoll;
    int polls = 0;
    std::int32_t lastLine = 0;
};

// Builds a word in one expression for the tables below. The sub code is an int here so that plain
// literals can be passed, and is narrowed to the eight bits the word holds.
CommandWord Word(char code, int number, double argument = 0.0, int subCode = 0)
{
    CommandWord word(code, number);
    word.argument = argument;
    word.subCode = static_cast<std::uint8_t>(subCode);
    return word;
}

} // namespace

TEST(CommandWordTest, LetterAndNumberClearEverythingElse)
{
    CommandWord word('M', 6);
    EXPECT_EQ(word.code, 'M');
    EXPECT_EQ(word.number, 6);
    EXPECT_EQ(word.subCode, 0);
    EXPECT_EQ(word.argument, 0.0);
    EXPECT_EQ(word.extra1, 0.0);
    EXPECT_EQ(word.extra2, 0.0);
    EXPECT_EQ(word.condition, nullptr);

    word.argument = 3;
    word.subCode = 1;
    word.Clear();
    EXPECT_EQ(word.code, 0);
    EXPECT_EQ(word.number, 0);
    EXPECT_EQ(word.subCode, 0);
    EXPECT_EQ(word.argument, 0.0);
}

// The pool works like a stack: the record freed last is the next one handed out. The serial number
// counts takings, not records, so the same record comes back with serial 1.
TEST_F(StateChangeTest, RecordsAreReusedLastFreedFirstAndNumberedAsTaken)
{
    StateChange* first = StateChange::GetNew();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->serial, 0);
    EXPECT_TRUE(first->isUsed);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize - 1);

    first->Dispose();
    EXPECT_FALSE(first->isUsed);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
    first->Dispose(); // not taken: no effect
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);

    StateChange* again = StateChange::GetNew();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->serial, 1);

    const StateChange* copy = StateChange::NewCopy(Word('S', -1, 1200.0));
    EXPECT_EQ(copy->word.code, 'S');
    EXPECT_EQ(copy->word.argument, 1200.0);
    const StateChange* code = StateChange::NewCode('b', 0.0);
    EXPECT_EQ(code->word.code, 'b');
    // Three records are out at this point: again, copy and code. TearDown recovers them.
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize - 3);
}

// With no free record the outcome depends on the caller: GetNew reports and returns null, NewCopy
// without a hook throws, and with a hook it polls until a record is free.
TEST_F(StateChangeTest, AnEmptyPoolIsReportedAndNeverHandsOutAMissingRecord)
{
    std::vector<StateChange*> taken = Drain();
    ASSERT_EQ(taken.size(), static_cast<size_t>(StateChange::PoolSize));

    {
        AssertCapture asserts;
        EXPECT_EQ(StateChange::GetNew(), nullptr);
        ASSERT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(asserts.Reports()[0].message, "StateChange heap exhausted");
    }

    // A producer that cannot wait fails its run.
    try {
        StateChange::NewCopy(Word('M', 3));
        FAIL() << "no error";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), StateChangePoolExhaustedError);
    }

    // A producer with a hook waits; the machine frees a record while it polls.
    ScriptedHook hook;
    // The third poll frees one record. It is the sole free one, so the waiting call must return
    // exactly that record, and after exactly three polls.
    hook.onPoll = [&] {
        if (hook.polls == 3) taken.back()->Dispose();
    };
    // The last argument is the line number that the wait passes on to the hook's Poll.
    StateChange* record = StateChange::NewCopy(Word('M', 5), &hook, 42);
    EXPECT_EQ(record, taken.back());
    EXPECT_EQ(record->word.code, 'M');
    EXPECT_EQ(record->word.number, 5);
    EXPECT_EQ(hook.polls, 3);
    EXPECT_EQ(hook.lastLine, 42);

    // A stop while it waits ends the wait with the hook's error.
    hook.onPoll = [] { throw Error_t(UserBreakError); };
    try {
        StateChange::TakeNew(&hook, 1);
        FAIL() << "no error";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), UserBreakError);
    }
    // The record freed during the first wait was taken again, and the broken-off wait neither took
    // nor freed one, so the pool is still empty.
    EXPECT_EQ(StateChange::GetFreeCount(), 0);
}

// Transfer appends the argument's records to the list it is called on and leaves the argument
// empty. Records are relinked, not copied, so the free count doesn't move until the list is
// cleared or destroyed.
TEST_F(StateChangeTest, ListsQueueInOrderTransferAndGiveBackTheirRecords)
{
    StateChangeList a;
    StateChangeList b;
    StateChange* r1 = StateChange::NewCode('S', 1);
    StateChange* r2 = StateChange::NewCode('S', 2);
    StateChange* r3 = StateChange::NewCode('S', 3);

    // Transfer from an empty list changes nothing.
    a.Add(r1);
    a.Transfer(b);
    EXPECT_EQ(a.GetHead(), r1);
    EXPECT_EQ(a.GetTail(), r1);
    EXPECT_TRUE(b.IsEmpty());

    // Into an empty list: its head and tail become those of the other.
    b.Transfer(a);
    EXPECT_EQ(b.GetHead(), r1);
    EXPECT_EQ(b.GetTail(), r1);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetTail(), nullptr);

    a.Add(r2);
    a.Add(r3);
    // b holds r1 and a holds r2 and r3. Joining them means linking r1 to r2 and taking over r3 as
    // the tail.
    b.Transfer(a);
    EXPECT_EQ(b.GetHead(), r1);
    EXPECT_EQ(r1->next, r2);
    EXPECT_EQ(r2->next, r3);
    EXPECT_EQ(b.GetTail(), r3);

    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize - 3);
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);

    // A list going away gives its records back.
    {
        StateChangeList scoped;
        scoped.Add(StateChange::NewCode('S', 4));
    }
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
}

// A refused Add reports once and must leave the list as it was: the queued record stays both head
// and tail, with no successor.
TEST_F(StateChangeTest, AddingALinkedOrFreeRecordIsReportedAndRefused)
{
    StateChangeList list;
    StateChange* queued = StateChange::NewCode('S', 1);
    list.Add(queued);
    StateChange* free = StateChange::GetNew();
    free->Dispose();
    StateChange* linked = StateChange::NewCode('S', 2);
    // A local record outside the pool; its address merely serves as a link target.
    StateChange other;
    linked->next = &other;

    AssertCapture asserts;
    // The tail of a list has a null next, just like a record in no list, so the link alone can't
    // show that this one is already queued. Linking it again would make it its own successor.
    list.Add(queued);  // already the tail
    list.Add(free);    // not taken
    list.Add(linked);  // linked elsewhere
    list.Add(nullptr);
    EXPECT_EQ(asserts.Count(), 4u);
    for (const auto& report : asserts.Reports()) EXPECT_EQ(report.message, "StateChangeList add error");
    EXPECT_EQ(list.GetHead(), queued);
    EXPECT_EQ(list.GetTail(), queued);
    EXPECT_EQ(queued->next, nullptr);
    // The link points to a local that dies with the test, so it is cleared before the record goes
    // back to the pool.
    linked->next = nullptr;
    linked->Dispose();
}

TEST_F(StateChangeTest, ExecuteAllAppliesInOrderDisposesAndTellsOfAGChange)
{
    // Starts from offset 2, so that ending at transformation 0 proves the G53 was executed.
    view_->SetCurrOffsetFromFile(2);
    StateChangeList list;
    list.Add(StateChange::NewCopy(Word('M', 3)));
    list.Add(StateChange::NewCopy(Word('G', 53, 53)));
    EXPECT_TRUE(list.ExecuteAll(*view_));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(view_->TestFlag(SpindleCwFlag));
    EXPECT_EQ(view_->GetCurrTransNum(), 0);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);

    list.Add(StateChange::NewCopy(Word('M', 5)));
    // No G word was in the list this time, hence false, although the M5 was executed.
    EXPECT_FALSE(list.ExecuteAll(*view_));
    EXPECT_FALSE(view_->TestFlag(SpindleCwFlag));
}

// A record for a motion sets start point and tag besides executing its word, whereas the code b
// sets the backlash signs and nothing more.
TEST_F(StateChangeTest, ExecuteSetsTheMotionStartOrTheBacklashSigns)
{
    StateChange* start = StateChange::NewCopy(Word('G', 2));
    start->start = Axes({1, 2, 3, 9});
    start->tag = 5;
    start->Execute(*view_);
    EXPECT_EQ(view_->GetMotionStart().x, 1);
    EXPECT_EQ(view_->GetMotionStart().y, 2);
    EXPECT_EQ(view_->GetMotionStart().z, 3);
    EXPECT_EQ(view_->GetMotionTag(), 5);
    EXPECT_EQ(view_->GetVar(LetterG), 2); // and the word itself

    // The signs travel in the word's number; the argument 7.0 is there to show that it isn't
    // stored in the letter variable B.
    StateChange* backlash = StateChange::NewCode('b', 7.0);
    backlash->word.number = 0x15;
    backlash->Execute(*view_);
    EXPECT_EQ(view_->GetBacklashSigns(), 0x15u);
    EXPECT_EQ(view_->GetLetterVar('B'), 0.0); // nothing else
    // Execute leaves the record taken, unlike ExecuteAll, so the test disposes both itself.
    start->Dispose();
    backlash->Dispose();
}

// The dispatch of command words onto the modal state, one row per word: the flags before
// (every bit the row may clear is set), the flags after, and the variable it writes.
TEST_F(StateChangeTest, CommandWordsChangeTheModalStateAsTheDispatchTableSays)
{
    struct Case {
        CommandWord word;
        uint32_t before;
        uint32_t after;
        int var;       // -1: none
        double value;
    };
    // The flag constants are bit positions, not masks.
    const auto bit = [](int n) { return 1u << n; };
    // For the switching G words the number picks the group, the sub code says on or off, and the
    // argument goes into the letter variable: number 20 with argument 21 and sub code 0 clears
    // InchFlag and stores 21. G2 and G3 store their number instead, a negative number stores the
    // argument, and G0, G1 and G40 store -1.
    const Case cases[] = {
        {Word('G', 20, 20, 1), 0, bit(InchFlag), LetterG, 20},
        {Word('G', 20, 21, 0), bit(InchFlag), 0, LetterG, 21},
        {Word('G', 43, 43, 1), 0, bit(ToolLengthOffsetFlag), LetterG, 43},
        {Word('G', 43, 49, 0), bit(ToolLengthOffsetFlag), 0, LetterG, 49},
        {Word('G', 51, 51, 1), 0, bit(ScaledFlag), LetterG, 51},
        {Word('G', 62, 62, 1), 0, bit(ContinuousPathMode), LetterG, 62},
        {Word('G', 62, 61, 0), bit(ContinuousPathMode), 0, LetterG, 61},
        {Word('G', 68, 68, 1), 0, bit(RotatedFlag), LetterG, 68},
        {Word('G', 91, 91, 1), 0, bit(IncrementalFlag), LetterG, 91},
        {Word('G', 91, 90, 0), bit(IncrementalFlag), 0, LetterG, 90},
        {Word('G', 95, 95, 1), 0, bit(G95Flag), LetterG, 95},
        {Word('G', 97, 97, 1), 0, bit(G97Flag), LetterG, 97},
        {Word('G', 2, 7), 0, 0, LetterG, 2},
        {Word('G', 3, 7), 0, 0, LetterG, 3},
        {Word('G', -1, 17), 0, 0, LetterG, 17},
        {Word('G', 0, 0), 0, 0, LetterG, -1},
        {Word('G', 1, 1), 0, 0, LetterG, -1},
        {Word('G', 40, 40), 0, 0, LetterG, -1},
        {Word('M', 3), bit(SpindleCcwFlag), bit(SpindleCwFlag), -1, 0},
        {Word('M', 4), bit(SpindleCwFlag), bit(SpindleCcwFlag), -1, 0},
        {Word('M', 5), bit(SpindleCwFlag) | bit(SpindleCcwFlag), 0, -1, 0},
        {Word('M', 7), 0, bit(CoolantM7Flag), -1, 0},
        {Word('M', 8), 0, bit(CoolantM8Flag), -1, 0},
        {Word('M', 9), bit(CoolantM7Flag) | bit(CoolantM8Flag), 0, -1, 0},
        {Word('M', 14), 0, bit(PenDownFlag), -1, 0},
        {Word('M', 15), bit(PenDownFlag), 0, -1, 0},
        {Word('M', 50, 0, 1), 0, bit(M50Flag), -1, 0},
        {Word('M', 51, 0, 1), 0, bit(M51Flag), -1, 0},
        {Word('M', 51, 0, 0), bit(M51Flag), 0, -1, 0},
        {Word('M', 53, 0, 1), 0, bit(DeferredBreakMode), -1, 0},
        {Word('M', 53, 0, 0), bit(DeferredBreakMode), 0, -1, 0},
        {Word('M', 30), bit(SpindleCwFlag), bit(SpindleCwFlag), -1, 0},
        {Word('#', 150, 3.5), 0, 0, 150, 3.5},
        {Word('#', 905, -2), 0, 0, 905, -2},
        {Word('P', 2, 8), 0, 0, 58, 8},
        {Word('P', -1, 9), 0, 0, 45, 9},
        {Word('T', -1, 7), 0, 0, 49, 7},
        {Word('S', -1, 12000), 0, 0, 48, 12000},
        {Word('F', -1, 300), 0, 0, 35, 300},
        {Word('O', 12, 1, 1), 0, 0, 44, 1},
        {Word('L', 48, 5), 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        const std::string row = std::string(1, c.word.code) + std::to_string(c.word.number) + " sub " +
                                std::to_string(c.word.subCode);
        // Overwrites all flags, so nothing carries over from the row before.
        view_->SetFlags(c.before);
        // 123 is a marker that no row writes. In rows that do write G the next line replaces it
        // with 0, so the order of these two lines matters.
        view_->SetLetterVar('G', 123);
        if (c.var >= 0) view_->SetVar(c.var, 0.0);
        ExecuteStateChange(*view_, c.word);
        EXPECT_EQ(view_->GetFlags(), c.after) << row;
        if (c.var >= 0) {
            EXPECT_EQ(view_->GetVar(c.var), c.value) << row;
        }
        // Words that have no business with G must leave the marker alone.
        if (c.var != LetterG) {
            EXPECT_EQ(view_->GetVar(LetterG), 123) << row;
        }
        EXPECT_EQ(view_->GetCurrTransNum(), 0) << row;
    }
}

// G53 to G59 select transformations 0 to 6, and the letter variable gets the argument, not the
// number: G54 selects 1 and stores 54.5.
TEST_F(StateChangeTest, WorkOffsetWordsSelectTheirTransformationAndG60IsRefused)
{
    for (int g = 53; g <= 59; ++g) {
        ExecuteStateChange(*view_, Word('G', g, g + 0.5));
        EXPECT_EQ(view_->GetCurrTransNum(), g - 53);
        EXPECT_EQ(view_->GetVar(LetterG), g + 0.5);
    }

    // A transformation other than 0 is selected first, so that a G60 that reset it would be
    // noticed.
    view_->SetCurrOffsetFromFile(3);
    const uint32_t flags = view_->GetFlags();
    AssertCapture asserts;
    ExecuteStateChange(*view_, Word('G', 60, 60));
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(view_->GetCurrTransNum(), 3);
    EXPECT_EQ(view_->GetFlags(), flags);
    // Still the value from the last pass of the loop, G59.
    EXPECT_EQ(view_->GetVar(LetterG), 59.5);
}

// The sub code alone decides which set is used, 0 or 1.
TEST_F(StateChangeTest, G69ChoosesTheTransformationSetWithoutTouchingTheLetter)
{
    view_->SetLetterVar('G', 54);
    ExecuteStateChange(*view_, Word('G', 69, 69, 0));
    EXPECT_FALSE(view_->GetGlobalTrans());
    ExecuteStateChange(*view_, Word('G', 69, 69, 1));
    EXPECT_TRUE(view_->GetGlobalTrans());
    EXPECT_EQ(view_->GetVar(LetterG), 54);
}

// Variable 920 holds the tool number, 921 its place and 925 its length. The number is cut off, not
// rounded: 7.9 gives tool 7.
TEST_F(StateChangeTest, ToolChangeTakesTheToolFromItsVariables)
{
    view_->SetVar(920, 7.9);
    view_->SetVar(921, 2);
    view_->SetVar(925, 31.5);
    ExecuteStateChange(*view_, Word('M', 6));
    EXPECT_EQ(view_->GetCurrTool(), 7);
    EXPECT_EQ(view_->GetCurrToolPlace(), 2);
    EXPECT_EQ(view_->GetCurrToolLength(), 31.5);

    view_->SetVar(920, 3);
    ExecuteStateChange(*view_, Word('M', 66));
    EXPECT_EQ(view_->GetCurrTool(), 3);
}

TEST_F(StateChangeTest, SurfaceMappingIsNeverSwitchedOnInMachineCoordinates)
{
    class Surface : public SurfaceCorrection {
    public:
        void Enable(bool on) override { enabled = on; }
        bool IsEnabled() const override { return enabled; }
        double GetZCorrection(double, double) const override { return 0.0; }
        bool enabled = false;
    } surface;
    SetSurfaceCorrection(&surface);

    ExecuteStateChange(*view_, Word('L', 49, 0, 1));
    EXPECT_FALSE(view_->TestFlag(MappedFlag));
    EXPECT_FALSE(view_->GetCurrentTransformation().IsMapped());

    view_->SetCurrOffsetFromFile(1);
    // Selecting an offset may itself mark the offsets as changed; the mark is cleared so that the
    // one found below comes from the L49.
    view_->ResetOffsetChanged();
    ExecuteStateChange(*view_, Word('L', 49, 0, 1));
    EXPECT_TRUE(view_->TestFlag(MappedFlag));
    EXPECT_TRUE(view_->GetCurrentTransformation().IsMapped());
    EXPECT_TRUE(view_->GetOffsetsDirty());
    ExecuteStateChange(*view_, Word('L', 49, 0, 0));
    EXPECT_FALSE(view_->TestFlag(MappedFlag));
    // The correction is a local object, so it must be uninstalled before it goes out of scope.
    SetSurfaceCorrection(nullptr);
}
