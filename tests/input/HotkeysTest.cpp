// The hotkey table: its commands and what each runs on the main window for a press and a
// release, the assignments and their lookups, the Hotkeys file in its layouts, and the
// dispatch of keys, inputs, pendant keys and on-screen buttons.
#include "input/HardKeyEvent.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"

#include "core/AxisAssignment.h"
#include "core/Folders.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/ZemtModule.h"
#include "machine/BackEnd.h"
#include "runctl/MacroTable.h"

#include "IoTestFixtures.h"
#include "ScopedLogFile.h"
#include "TempDir.h"
#include "TestBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values follow the toolkit's numbering, in which F5 is F1 + 4 = 344. KeyF5 must stay 344,
// because the test of the old layout writes the text "344" into a settings file and expects KeyF5
// back.
constexpr int KeyF5 = 344;    // the toolkit's key code of F5
constexpr int KeyRight = 316; // right arrow
constexpr int KeyPause = 310; // Pause
constexpr int F1 = 340;

// The main window, recording every call with its arguments.
class RecordingFrame : public HotkeyFrame {
public:
    // The tests compare this list as a whole, so a missing, extra or reordered call fails them. It
    // grows until a test clears it.
    std::vector<std::string> calls;
    // Holds the events that PollSignals hands over, in the order of their arrival. Nothing here
    // runs them: a test that wants the command to act calls DispatchHardKey itself, which keeps
    // polling and running apart.
    std::vector<std::unique_ptr<HardKeyEvent>> queued;
    int manualMoveState = 0;
    // Stands for the page the window shows. A test switches it between a press and its release to
    // see which of the two still gets through.
    bool jogPageShown = true;

    void Note(const std::string& call) { calls.push_back(call); }
    static std::string Args(std::initializer_list<int> values)
    {
        std::string s = "(";
        // The string starts as "(" with size 1, so the first value gets no comma and each later
        // one does: {0, 1, -1} becomes "(0,1,-1)".
        for (int v : values) s += (s.size() > 1 ? "," : "") + std::to_string(v);
        return s + ")";
    }

    void Hotkey_JogStart(int a, int d, int s, int a2, int d2) override { Note("JogStart" + Args({a, d, s, a2, d2})); }
    void Hotkey_JogStop() override { Note("JogStop"); }
    void FeedHold() override { Note("FeedHold"); }
    void FeedResume() override { Note("FeedResume"); }
    void ToggleOutput(int kind) override { Note("ToggleOutput" + Args({kind})); }
    void ToggleStart() override { Note("ToggleStart"); }
    void DoRewind() override { Note("DoRewind"); }
    void IncreaseFeedOverride() override { Note("IncreaseFeedOverride"); }
    void DecreaseFeedOverride() override { Note("DecreaseFeedOverride"); }
    void DoMdi() override { Note("DoMdi"); }
    void ResetAxis(int axis) override { Note("ResetAxis" + Args({axis})); }
    void IncreaseJogFeed() override { Note("IncreaseJogFeed"); }
    void DecreaseJogFeed() override { Note("DecreaseJogFeed"); }
    void HomeAxes(int axis) override { Note("HomeAxes" + Args({axis})); }
    void SetJogSpeed(int n) override { Note("SetJogSpeed" + Args({n})); }
    void SelectJogSpeed(int n) override { Note("SelectJogSpeed" + Args({n})); }
    void SelectJogStep(int n) override { Note("SelectJogStep" + Args({n})); }
    void MoveAxisToZero(int axis) override { Note("MoveAxisToZero" + Args({axis})); }
    void MoveToZero() override { Note("MoveToZero"); }
    void MoveToPark() override { Note("MoveToPark"); }
    void StartButton() override { Note("StartButton"); }
    void StopButton() override { Note("StopButton"); }
    void RunUserMacro(int n) override { Note("RunUserMacro" + Args({n})); }
    void ToggleThc() override { Note("ToggleThc"); }
    // The flag is written as 1 or 0, so the commands 109 and 110 are told apart in the list by
    // "(0)" and "(1)".
    void SetThcEnabled(bool on) override { Note("SetThcEnabled" + Args({on ? 1 : 0})); }
    void IncreaseThcAdjust() override { Note("IncreaseThcAdjust"); }
    void DecreaseThcAdjust() override { Note("DecreaseThcAdjust"); }
    void MoveToCamera(int to) override { Note("MoveToCamera" + Args({to})); }
    void SetOffsetToCamera() override { Note("SetOffsetToCamera"); }
    void IncreaseSpindleOverride() override { Note("IncreaseSpindleOverride"); }
    void DecreaseSpindleOverride() override { Note("DecreaseSpindleOverride"); }
    void SelectOffset(int offset) override { Note("SelectOffset" + Args({offset})); }
    // The query is recorded although it only reads, because it is the one visible sign that the
    // door command ran when there is no handwheel logic.
    int GetManualMoveState() override
    {
        Note("GetManualMoveState");
        return manualMoveState;
    }
    void LeaveHandwheelMode() override { Note("LeaveHandwheelMode"); }
    // Answers without a note, so that being asked about the page never shows up in the expected
    // call lists.
    bool KeyboardJogsHere() override { return jogPageShown; }
    // Takes ownership of the event, so a test can look at it long after the poll that made it has
    // returned.
    void QueueHardKeyEvent(std::unique_ptr<HardKeyEvent> event) override { queued.push_back(std::move(event)); }
};

// The handwheel logic, recording its buttons.
class RecordingWheel : public HandWheelButtons {
public:
    // Only a reference to the test's list is kept, so no button may run once that list is gone. It
    // is a separate list from the frame's calls, which shows whether a command went to the
    // handwheel logic or to the window.
    explicit RecordingWheel(std::vector<std::string>& calls) : calls_(calls) {}
    void OnDoorButton() override { calls_.push_back("Door"); }
    void OnCoolantButton() override { calls_.push_back("Coolant"); }
    void OnAxisButton() override { calls_.push_back("Axis"); }
    void OnZeroButton() override { calls_.push_back("Zero"); }
    void OnSpeedButton() override { calls_.push_back("Speed"); }
    void OnStartButton() override { calls_.push_back("Start"); }
    void OnFeedButton() override { calls_.push_back("Feed"); }
    void OnSpindleButton() override { calls_.push_back("Spindle"); }
    // Unlike the other buttons, this one is told whether it is held, so its press and its release
    // leave different entries.
    void OnEnableButton(bool held) override { calls_.push_back(held ? "Enable(1)" : "Enable(0)"); }
    void OnPanicButton() override { calls_.push_back("Panic"); }
    void OnOriginButton() override { calls_.push_back("Origin"); }
    void OnParkButton() override { calls_.push_back("Park"); }
    void OnMeasureButton() override { calls_.push_back("Measure"); }
    void OnHomeButton() override { calls_.push_back("Home"); }
    void SetEnabled(bool on) override { calls_.push_back(on ? "SetEnabled(1)" : "SetEnabled(0)"); }

private:
    std::vector<std::string>& calls_;
};

// The operator's answers to "Re-assign hotkeys", and the messages shown.
struct Operator {
    // Answers are used from the front, one for each question. The lists are static and outlive a
    // test, so SetUp empties them; otherwise an unused answer would decide a question in the next
    // test.
    static inline std::vector<bool> answers;
    static inline std::vector<std::string> asked;
    static inline std::vector<std::string> shown;
    static bool Ask(const OperatorQuestion& q)
    {
        // The question is recorded before the answer is looked up, so a test can count questions
        // even when it has prepared no answer.
        asked.push_back(q.caption + "|" + q.text);
        // Without a prepared answer the operator refuses, so an unexpected question leaves the
        // assignments as they were instead of moving a key.
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    static void Show(const OperatorMessage& m) { shown.push_back(m.text); }
};

// A machine X Y Z A B whose handwheel slots are X, Y, Z and B (A has no slot): "Jog 4"
// is B and "Jog 5", "Jog 6" have no axis. Fresh data folder with the parameter files,
// the program's log in it at the hotkey level.
class HotkeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        AxisLayoutSettings settings;
        // Bit 4 stands for the logical axis 4, which is B. The fourth slot therefore holds axis 4
        // and not axis 3, so code that takes a slot number for an axis number gives a visibly
        // different call.
        settings.handwheelAxes = 1u << 4;
        TheAxisAssignment.Build({1, 2, 3, 4, 5}, settings);
        // The four speed indices differ, so the number in a recorded JogStart tells which setting
        // was read: 2 is slow linear, 3 slow rotary, 4 fast linear and 1 fast rotary. They are set
        // again for each test because the configuration is global and one test changes it.
        TheMachineConfig.JogSlowLin = 2;
        TheMachineConfig.JogSlowRot = 3;
        TheMachineConfig.JogFastLin = 4;
        TheMachineConfig.JogFastRot = 1;
        OpenParameterFiles();
        ASSERT_TRUE(logFile.IsOpen());
        // The boxes are global to the program, so the former ones are kept here and put back in
        // TearDown for the tests that follow.
        previousAsk_ = SetOperatorQuestionBox(&Operator::Ask);
        previousShow_ = SetOperatorMessageBox(&Operator::Show);
        Operator::answers.clear();
        Operator::asked.clear();
        Operator::shown.clear();
        // The table calls the window through this pointer. A table without it, such as the second
        // one in the file tests, is used there only for reading and looking up.
        table.SetFrame(&frame);
    }
    void TearDown() override
    {
        SetOperatorQuestionBox(previousAsk_);
        SetOperatorMessageBox(previousShow_);
        // The parameter files live in the temporary data folder, so they are closed here, before
        // the destructor of root runs.
        CloseParameterFiles();
    }
    int LogCount(const std::string& text) const
    {
        const std::string log = root.Read("log.txt");
        int n = 0;
        // The search goes on one character after each hit, and the log is read afresh on each
        // call, so the count covers the whole test so far.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    std::vector<HotkeyKey> KeysOf(int n) const
    {
        std::vector<HotkeyKey> keys;
        HotkeyKey key;
        // GetKey returns false for the first position past the end, which ends the loop. A command
        // without keys therefore gives an empty vector.
        for (int j = 0; table.GetKey(n, j, key); ++j) keys.push_back(key);
        return keys;
    }

    // The order of these members matters. The log file takes its path from root, and members are
    // destroyed in reverse order, so the table goes before the frame it points to, and the log
    // before its folder.
    TempDataRoot root;
    ScopedLogFile logFile{root.Path(), 7, 0x10};
    RecordingFrame frame;
    Hotkeys table;

private:
    OperatorQuestionBox previousAsk_ = nullptr;
    OperatorMessageBox previousShow_ = nullptr;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(HotkeysTest, AFreshTableHas139CommandsWithoutAssignments)
{
    ASSERT_EQ(table.GetCommandCount(), 139);
    EXPECT_TRUE(table.IsEnabled());
    EXPECT_EQ(table.GetHandWheel(), nullptr);
    // The loop runs up to the command count, so 138 is the last valid number and 139 the first one
    // outside.
    for (int n = 0; n < table.GetCommandCount(); ++n) EXPECT_FALSE(table.HasKeys(n)) << n;
    EXPECT_EQ(table.GetCommandName(0), "Jog X+");
    EXPECT_EQ(table.GetCommandName(74), "Jog continous");
    EXPECT_EQ(table.GetCommandName(138), "Offset G59");
    EXPECT_TRUE(table.IsMovingCommand(54));
    EXPECT_FALSE(table.IsMovingCommand(97));
    EXPECT_TRUE(table.IsHandwheelCommand(131));
    EXPECT_FALSE(table.IsHandwheelCommand(89));
    // One number on each side of the table. The lookups must answer with a neutral value, which is
    // false, an empty label or -1, and not read beyond their data.
    for (int outside : {-1, 139}) {
        EXPECT_FALSE(table.IsMovingCommand(outside));
        EXPECT_FALSE(table.IsHandwheelCommand(outside));
        EXPECT_EQ(table.GetCommandLabel(outside), "");
        EXPECT_EQ(table.GetMacroIndex(outside), -1);
    }
    // The macro index counts from 0 and runs on across a gap in the command numbers: 98 gives 0
    // and 107 gives 9, then 120 gives 10 and 129 gives 19. RunUserMacro gets the index plus one,
    // as the rows for these commands in the next test show.
    EXPECT_EQ(table.GetMacroIndex(98), 0);
    EXPECT_EQ(table.GetMacroIndex(129), 19);
    EXPECT_EQ(table.GetCommandLabel(98), GetUserMacroName(0));
}

// Every command's call on the window for each edge, through the common step (a moving
// command first leaves the handwheel mode).
TEST_F(HotkeysTest, EachCommandCallsItsWindowOperationOnItsEdges)
{
    const KeyEdge P = KeyEdge::Pressed;
    const KeyEdge R = KeyEdge::Released;
    // Expected first in each row of a moving command, on the release too, even where the release
    // itself does nothing more, as with 54 and 96.
    const std::string L = "LeaveHandwheelMode";
    // One row is one dispatch with the complete list of calls it must cause. An empty list is a
    // statement too: the command must do nothing on that edge.
    struct Row {
        int command;
        KeyEdge edge;
        Calls calls;
    };
    // The jogs come in three blocks of 16: plain from 0, slow from 16, fast from 32. Within a
    // block the first twelve are pairs of plus and minus for the six slots, and the last four are
    // the diagonals. Command 39 is 32 + 7, so slot 7 / 2 = 3, which is B, in the minus direction,
    // fast and rotary: JogStart(4,0,1,-1,0). The -1 in third place means that the command picks no
    // speed of its own, and the -1 in fourth place that there is no second axis.
    const Row rows[] = {
        {0, P, {L, "JogStart(0,1,-1,-1,0)"}},
        {0, R, {L, "JogStop"}},
        {3, P, {L, "JogStart(1,0,-1,-1,0)"}},
        {5, P, {L, "JogStart(2,0,-1,-1,0)"}},
        // Slot 3 holds B (axis 4), not the machine's fourth axis A.
        {6, P, {L, "JogStart(4,1,-1,-1,0)"}},
        // A slot without an axis hands -1 on: nothing may move for it.
        {9, P, {L, "JogStart(-1,0,-1,-1,0)"}},
        {11, P, {L, "JogStart(-1,0,-1,-1,0)"}},
        // The diagonals are logical axes 0 and 1 as they stand.
        {12, P, {L, "JogStart(0,1,-1,1,1)"}},
        {13, P, {L, "JogStart(0,0,-1,1,1)"}},
        {14, P, {L, "JogStart(0,1,-1,1,0)"}},
        {15, R, {L, "JogStop"}},
        {15, P, {L, "JogStart(0,0,-1,1,0)"}},
        // Slow and fast: the configuration's speed index, linear or rotary.
        {16, P, {L, "JogStart(0,1,2,-1,0)"}},
        {22, P, {L, "JogStart(4,1,3,-1,0)"}},
        {29, P, {L, "JogStart(0,0,2,1,1)"}},
        {31, R, {L, "JogStop"}},
        {33, P, {L, "JogStart(0,0,4,-1,0)"}},
        {39, P, {L, "JogStart(4,0,1,-1,0)"}},
        {47, P, {L, "JogStart(0,0,4,1,0)"}},
        {48, P, {"FeedHold"}},
        {48, R, {}},
        {49, P, {"FeedResume"}},
        {50, P, {"ToggleOutput(3)"}},
        {51, P, {"ToggleOutput(4)"}},
        {52, P, {"ToggleOutput(7)"}},
        {53, P, {"ToggleOutput(8)"}},
        {54, P, {L, "ToggleStart"}},
        {54, R, {L}},
        {55, P, {"DoRewind"}},
        {56, P, {"IncreaseFeedOverride"}},
        {57, P, {"DecreaseFeedOverride"}},
        {58, P, {"DoMdi"}},
        {59, P, {"ResetAxis(0)"}},
        {61, P, {"ResetAxis(2)"}},
        {62, P, {"ResetAxis(-1)"}},
        {65, P, {"ResetAxis(3)"}},
        {67, P, {"ResetAxis(5)"}},
        {63, P, {"IncreaseJogFeed"}},
        {64, P, {"DecreaseJogFeed"}},
        {68, P, {"HomeAxes(-1)"}},
        {69, P, {"SetJogSpeed(0)"}},
        {73, P, {"SetJogSpeed(4)"}},
        {74, P, {"SelectJogStep(0)"}},
        {78, P, {"SelectJogStep(4)"}},
        {89, P, {"SelectJogSpeed(-1)"}},
        {90, P, {"SelectJogStep(-1)"}},
        {91, P, {L, "MoveAxisToZero(0)"}},
        {93, P, {L, "MoveAxisToZero(2)"}},
        {92, R, {L, "MoveAxisToZero(-1)"}},
        {94, P, {L, "MoveToZero"}},
        {95, P, {L, "MoveToPark"}},
        {96, P, {L, "StartButton"}},
        {96, R, {L}},
        {97, P, {"StopButton"}},
        {97, R, {}},
        {98, P, {"RunUserMacro(1)"}},
        {107, P, {"RunUserMacro(10)"}},
        {120, P, {"RunUserMacro(11)"}},
        {129, P, {"RunUserMacro(20)"}},
        {129, R, {}},
        {108, P, {"ToggleThc"}},
        {109, P, {"SetThcEnabled(0)"}},
        {110, P, {"SetThcEnabled(1)"}},
        {111, P, {"IncreaseThcAdjust"}},
        {112, P, {"DecreaseThcAdjust"}},
        {113, P, {L, "MoveToCamera(1)"}},
        {114, P, {L, "MoveToCamera(0)"}},
        {115, P, {L, "SetOffsetToCamera"}},
        {116, P, {"IncreaseSpindleOverride"}},
        {117, P, {"DecreaseSpindleOverride"}},
        {132, P, {"SelectOffset(0)"}},
        {138, P, {"SelectOffset(6)"}},
        // Without the handwheel logic only the door button acts: it unlocks the door.
        {79, P, {"GetManualMoveState"}},
        {79, R, {}},
        {80, P, {}},
        {84, P, {L}},
        {87, P, {}},
        {87, R, {}},
        {118, P, {L}},
        {131, P, {L}},
    };
    for (const Row& row : rows) {
        // The call list starts empty for each row, but the table is the same one throughout. The
        // release of 31, for example, comes without a press of 31 before it and must still stop
        // the jog.
        frame.calls.clear();
        table.DispatchHardKey(row.command, row.edge);
        EXPECT_EQ(frame.calls, row.calls)
            << row.command << " " << table.GetCommandName(row.command)
            << (row.edge == KeyEdge::Pressed ? " pressed" : " released");
    }
    // Numbers outside the table run nothing.
    frame.calls.clear();
    // 139 is one past the last command. -1 is also what FindButtonCommand returns when nothing
    // matches, so such a result can be passed on without running anything.
    table.DispatchHardKey(139, P);
    table.DispatchHardKey(-1, P);
    EXPECT_TRUE(frame.calls.empty());
}

TEST_F(HotkeysTest, ASlowJogReadsItsSpeedIndexAtThePress)
{
    table.DispatchHardKey(16, KeyEdge::Pressed);
    // Changed between two presses of the same command. The first call must carry 2 and the second
    // 1, which fails if the table keeps the index it read earlier.
    TheMachineConfig.JogSlowLin = 1;
    table.DispatchHardKey(16, KeyEdge::Pressed);
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "JogStart(0,1,2,-1,0)", "LeaveHandwheelMode",
                                  "JogStart(0,1,1,-1,0)"}));
}

TEST_F(HotkeysTest, HandwheelButtonsActOnceAnInputOfTheHandwheelModuleIsAssigned)
{
    // The handwheel module in the mapping with its buttons on the signals 60..79.
    AddPinModel<ZemtModule>(TheIoMapping, "", ZemtModule::HandwheelVariant);
    // The signals must exist before AddKey is called, since AddKey decides by the signal's pin
    // whether the input belongs to the handwheel module.
    ASSERT_TRUE(TheIoMapping.AddHandwheelSignals());
    std::vector<std::string> wheelCalls;
    int made = 0;
    // The table asks this factory for the handwheel logic when it first needs it and passes its
    // own window and the module found behind the input. The counter shows how often that happens.
    table.SetHandWheelFactory([&](HotkeyFrame* f, ZemtModule& module) -> std::unique_ptr<HandWheelButtons> {
        EXPECT_EQ(f, &frame);
        EXPECT_EQ(module.GetVariant(), ZemtModule::HandwheelVariant);
        ++made;
        return std::make_unique<RecordingWheel>(wheelCalls);
    });
    // An input of the module on a command that is no handwheel button makes none, nor
    // does a handwheel button on an input without a module pin.
    EXPECT_TRUE(table.AddKey(0, HotkeyKey::Signal(60)));
    // Signal 3 is no input of the module, so the assignment succeeds but the handwheel logic is
    // still not made.
    EXPECT_TRUE(table.AddKey(81, HotkeyKey::Signal(3)));
    EXPECT_EQ(table.GetHandWheel(), nullptr);
    // Here both conditions meet for the first time: 81 is a handwheel command and signal 61
    // belongs to the module. The logic is made inside this call, and the next assignment of the
    // same sort reuses it.
    EXPECT_TRUE(table.AddKey(81, HotkeyKey::Signal(61)));
    ASSERT_NE(table.GetHandWheel(), nullptr);
    EXPECT_TRUE(table.AddKey(82, HotkeyKey::Signal(62)));
    EXPECT_EQ(made, 1);

    // Each of these 13 commands is pressed and released but appears only once in the expected
    // list, so the release must stay silent. 87 is left out because it reports both edges.
    for (int n : {79, 80, 81, 82, 83, 84, 85, 86, 88, 118, 119, 130, 131}) {
        table.DispatchHardKey(n, KeyEdge::Pressed);
        table.DispatchHardKey(n, KeyEdge::Released);
    }
    table.DispatchHardKey(87, KeyEdge::Pressed);
    table.DispatchHardKey(87, KeyEdge::Released);
    // Pausing and resuming the hotkeys must reach the handwheel logic as well, which gives the
    // last two entries of the list.
    table.Enable(false);
    table.Enable(true);
    EXPECT_EQ(wheelCalls, (Calls{"Door", "Coolant", "Axis", "Zero", "Speed", "Start", "Feed", "Spindle", "Panic",
                                 "Origin", "Park", "Measure", "Home", "Enable(1)", "Enable(0)", "SetEnabled(0)",
                                 "SetEnabled(1)"}));
    // The mapping is global, so the module's signals are taken out and the default ones put back
    // for the tests that follow.
    TheIoMapping.ClearSignals();
    TheIoMapping.AddDefaultSignals();
}

// ---- Assignments ----------------------------------------------------------------------

TEST_F(HotkeysTest, AKeyOfAnotherCommandMovesOnlyWhenTheOperatorAgrees)
{
    const HotkeyKey ctrlF1 = HotkeyKey::Keyboard(F1, ModControl, "F1");
    ASSERT_TRUE(table.AddKey(97, ctrlF1));
    EXPECT_TRUE(Operator::asked.empty());
    // The same key again on the same command: nothing asked, nothing doubled.
    EXPECT_TRUE(table.AddKey(97, ctrlF1));
    EXPECT_EQ(KeysOf(97).size(), 1u);

    // A refusal must leave both sides alone: the key stays with 97, and 96 gets nothing.
    Operator::answers = {false};
    EXPECT_FALSE(table.AddKey(96, ctrlF1));
    ASSERT_EQ(Operator::asked.size(), 1u);
    // The question names the present holder with its number first and the new command last, so the
    // operator can see what would be lost.
    EXPECT_EQ(Operator::asked[0],
              "Re-assign hotkeys|This hotkey is already being used by Stop program(97).\nDo you want to clear the "
              "existing assignment and assign to this function?\nNew function(96): Start program");
    EXPECT_TRUE(table.HasKeys(97));
    EXPECT_FALSE(table.HasKeys(96));

    // Agreement moves the key and does not copy it. Afterwards one command holds it, which keeps a
    // lookup by key unambiguous.
    Operator::answers = {true};
    EXPECT_TRUE(table.AddKey(96, ctrlF1));
    EXPECT_FALSE(table.HasKeys(97));
    EXPECT_EQ(KeysOf(96).size(), 1u);
    // Shift+F1 is another key; a pendant key 5 and on-screen button 5 are different.
    EXPECT_TRUE(table.AddKey(97, HotkeyKey::Keyboard(F1, ModShift)));
    EXPECT_TRUE(table.AddKey(48, HotkeyKey::Remote(5)));
    EXPECT_TRUE(table.AddKey(49, HotkeyKey::Button(5)));
    EXPECT_EQ(Operator::asked.size(), 2u);
    EXPECT_EQ(table.FindButtonCommand(5), 49);
    EXPECT_EQ(table.FindButtonCommand(4), -1);
    // A command number outside the table is refused with false before anything is stored.
    EXPECT_FALSE(table.AddKey(139, HotkeyKey::Button(1)));
    EXPECT_FALSE(table.AddKey(-1, HotkeyKey::Button(1)));

    // Removes the pendant key from whatever command holds it. Button 5 has the same number but
    // another kind, so it stays.
    table.RemoveKind(TypeRemote);
    EXPECT_FALSE(table.HasKeys(48));
    EXPECT_TRUE(table.HasKeys(49));
    // Command 49 holds one key, at position 0. Position 3 does not exist, and the call must leave
    // the list unchanged.
    table.RemoveKeyAt(49, 3);
    EXPECT_TRUE(table.HasKeys(49));
    table.RemoveKeyAt(49, 0);
    EXPECT_FALSE(table.HasKeys(49));
}

// ---- Files ----------------------------------------------------------------------------

TEST_F(HotkeysTest, TheFileGivesBackAllFourKindsInOrder)
{
    // All four kinds are present, with one keyboard key that carries two modifiers at once, so
    // that each field of a key has to survive the way through the file.
    const HotkeyKey keys[] = {HotkeyKey::Keyboard(KeyF5, 0, "F5"), HotkeyKey::Keyboard('=', ModShift | ModAlt, "="),
                              HotkeyKey::Signal(2047), HotkeyKey::Remote(5), HotkeyKey::Button(2)};
    table.AddKey(0, keys[0]);
    table.AddKey(0, keys[3]);
    table.AddKey(96, keys[2]);
    table.AddKey(97, keys[1]);
    table.AddKey(138, keys[4]);
    HotkeyKey odd;
    // 9 is none of the four known kinds, which are numbered 1 to 4 in the file. The key is still
    // kept and written, but without any field that only a known kind has.
    odd.Type = 9;
    table.AddKey(55, odd);
    ASSERT_TRUE(table.WriteFile(true, HotkeysFile));
    const std::string text = root.Read("Hotkeys.txt");
    // A search backwards from position 0 can match only at the very start, so this demands that
    // the version line comes first.
    EXPECT_EQ(text.rfind("HK_File_Version=3\r\n", 0), 0u) << text;
    // The unknown kind is written back with its command and kind only.
    EXPECT_NE(text.find("HK_Actnum_02=55\r\nHK_Type_02=9\r\nHK_Actnum_03=96"), std::string::npos) << text;

    // A second, empty table reads the file, so what it holds can only have come from there.
    Hotkeys again;
    again.ReadFile(false, HotkeysFile);
    for (int n = 0; n < table.GetCommandCount(); ++n) {
        std::vector<HotkeyKey> a = KeysOf(n);
        HotkeyKey key;
        std::vector<HotkeyKey> b;
        for (int j = 0; again.GetKey(n, j, key); ++j) b.push_back(key);
        // Stops the test when the counts differ, because the loop below uses the size of the first
        // list to index both.
        ASSERT_EQ(a.size(), b.size()) << n;
        for (size_t j = 0; j < a.size(); ++j) {
            EXPECT_EQ(a[j].Type, b[j].Type) << n;
            EXPECT_EQ(a[j].Char, b[j].Char) << n;
            EXPECT_EQ(a[j].Code, b[j].Code) << n;
            EXPECT_EQ(a[j].Mod, b[j].Mod) << n;
            EXPECT_EQ(a[j].SigNum, b[j].SigNum) << n;
            EXPECT_EQ(a[j].Key, b[j].Key) << n;
        }
    }
    // The unknown kind matches nothing.
    int command = -1;
    int position = -1;
    // The second table does hold this key on command 55, yet the lookup must fail, so an unknown
    // kind can never trigger a command.
    EXPECT_FALSE(again.FindKey(odd, command, position));
}

TEST_F(HotkeysTest, Version3EntriesAfterAGapAreReadAndBadOnesAreDropped)
{
    // The file is filled in memory, entry by entry. The number at the end of each name is only the
    // entry's place; the command is the value of HK_Actnum.
    HotkeysFile.ClearLines();
    const char* lines[] = {
        "HK_File_Version=3",
        "HK_Actnum_00=0", "HK_Type_00=1", "HK_Char_00=a", "HK_Code_00=65", "HK_Mod_00=0",
        "HK_Actnum_01=139", "HK_Type_01=4", "HK_Key_01=1",    // no such command
        "HK_Actnum_02=-1", "HK_Type_02=4", "HK_Key_02=2",     // no such command
        "HK_Actnum_03=96", "HK_Type_03=2",                     // no signal: skipped
        "HK_Actnum_04=97",                                     // no type: skipped
        "HK_Actnum_05=1", "HK_Type_05=3", "HK_Key_05=7",
        "HK_Actnum_07=2", "HK_Type_07=4", "HK_Key_07=3",       // after the gap at 06
        "HK_Actnum_250=3", "HK_Type_250=4", "HK_Key_250=4",    // far after it
        "HK_Actnum_8=5", "HK_Type_8=4", "HK_Key_8=5",          // not a key this program writes
    };
    for (const char* line : lines) {
        const std::string l = line;
        // Splits at the first equals sign into name and value.
        HotkeysFile.SetValue(l.substr(0, l.find('=')), l.substr(l.find('=') + 1));
    }
    table.ReadFile(false, HotkeysFile);
    int held = 0;
    for (int n = 0; n < table.GetCommandCount(); ++n) held += static_cast<int>(KeysOf(n).size());
    // The entries 00, 05, 07 and 250 remain. 01 and 02 name commands outside the table, 03 and 04
    // are incomplete, and the one-digit 8 is not a form the program writes.
    EXPECT_EQ(held, 4);
    EXPECT_EQ(KeysOf(0).at(0).Code, 65);
    EXPECT_EQ(KeysOf(1).at(0).Key, 7);
    EXPECT_EQ(KeysOf(2).at(0).Key, 3);
    EXPECT_EQ(KeysOf(3).at(0).Key, 4);
    EXPECT_FALSE(table.HasKeys(5));

    // Buttons only: the keyboard and pendant keys stay out.
    table.ReadFile(true, HotkeysFile);
    EXPECT_FALSE(table.HasKeys(0));
    EXPECT_FALSE(table.HasKeys(1));
    EXPECT_TRUE(table.HasKeys(3));
}

TEST_F(HotkeysTest, AnOldLayoutInGuiSettingsIsReadAndHotkeysTxtRewrittenInVersion3)
{
    // Hotkeys.txt of a first start is empty: the older layout lives in GuiSettings.txt.
    HotkeysFile.ClearLines();
    // Writes the empty state to disk as well, so that the later look at Hotkeys.txt can find only
    // what ReadFile has put there.
    ASSERT_TRUE(HotkeysFile.Write());
    GuiSettingsFile.ClearLines();
    // In this layout the number in the name is the command itself, and HK_SignalType is a sum of
    // kinds: 2 keyboard, 4 input, 8 pendant, 16 button. Command 96 has 22 = 2 + 4 + 16 and so
    // three keys, and command 97 has 6 = 2 + 4. Command 48 has no such sum and is recognised as an
    // input by Hotkey_IsHard alone.
    const std::pair<const char*, const char*> keys[] = {
        {"HK_SignalType_00", "2"}, {"Hotkey_Code_00", "344"}, {"Hotkey_Mask_00", "0"}, {"Hotkey_Char_00", "F5"},
        // Keyboard, input and button; the keyboard key lacks its text: only it is dropped.
        {"HK_SignalType_96", "22"}, {"Hotkey_Code_96", "83"}, {"Hotkey_Mask_96", "2"}, {"HotHkey_Code_96", "100"},
        {"HotFunctionKey_96", "1"},
        // A code of 0 ends the entry.
        {"HK_SignalType_97", "6"}, {"Hotkey_Code_97", "0"}, {"Hotkey_Mask_97", "0"}, {"Hotkey_Char_97", "x"},
        {"HotHkey_Code_97", "101"},
        // The oldest form: an input.
        {"Hotkey_IsHard_48", "1"}, {"HotHkey_Code_48", "5"},
        // Pendant key.
        {"HK_SignalType_49", "8"}, {"HotRkey_Code_49", "12"},
        // Beyond the older layout's 119 commands.
        {"HK_SignalType_119", "16"}, {"HotFunctionKey_119", "2"},
    };
    for (const auto& [key, value] : keys) GuiSettingsFile.SetValue(key, value);
    // The call names Hotkeys.txt, but that file holds no version line and no entries, so the table
    // falls back to the older layout in the GUI settings.
    table.ReadFile(false, HotkeysFile);

    ASSERT_EQ(KeysOf(0).size(), 1u);
    EXPECT_EQ(KeysOf(0)[0].Code, KeyF5);
    EXPECT_EQ(KeysOf(0)[0].Char, "F5");
    // Two of the three keys remain, and they close up: without its text the keyboard key is
    // dropped, so the input moves to position 0 and the button to position 1.
    ASSERT_EQ(KeysOf(96).size(), 2u);
    EXPECT_EQ(KeysOf(96)[0].SigNum, 100);
    EXPECT_EQ(KeysOf(96)[1].Key, 1);
    // The code 0 stops the reading of this command altogether, so its input 101, which comes after
    // the keyboard part, is not taken in either.
    EXPECT_FALSE(table.HasKeys(97));
    EXPECT_EQ(KeysOf(48).at(0).SigNum, 5);
    EXPECT_EQ(KeysOf(49).at(0).Key, 12);
    // The older layout ends at command 118, so the button given for 119 is ignored although the
    // present table has a command of that number.
    EXPECT_FALSE(table.HasKeys(119));

    // Hotkeys.txt now holds them in version 3, and reads back the same.
    const std::string text = root.Read("Hotkeys.txt");
    EXPECT_NE(text.find("HK_File_Version=3"), std::string::npos) << text;
    EXPECT_NE(text.find("HK_Actnum_00=0\r\nHK_Type_00=1\r\nHK_Char_00=F5\r\nHK_Code_00=344"), std::string::npos)
        << text;
    Hotkeys again;
    again.ReadFile(false, HotkeysFile);
    EXPECT_EQ(again.FindButtonCommand(1), 96);
}

TEST_F(HotkeysTest, AFirstStartWithoutAnyHotkeysWritesTheVersionLineOnly)
{
    // Both places where hotkeys may be found are emptied. The read must then leave a file with the
    // current version, so the next start takes the version 3 path and does not look for an older
    // layout again.
    HotkeysFile.ClearLines();
    GuiSettingsFile.ClearLines();
    table.ReadFile(false, HotkeysFile);
    EXPECT_EQ(root.Read("Hotkeys.txt"), "HK_File_Version=3\r\n");
}

TEST_F(HotkeysTest, AnOldLayoutMarkedExtraFileIsReadFromHotkeysTxtItself)
{
    HotkeysFile.ClearLines();
    GuiSettingsFile.ClearLines();
    // A decoy in the GUI settings: button 3 on command 5. If the read went there in spite of the
    // ExtraFile mark, the lookup of button 3 below would find it.
    GuiSettingsFile.SetValue("HK_SignalType_05", "16");
    GuiSettingsFile.SetValue("HotFunctionKey_05", "3");
    HotkeysFile.SetValue("ExtraFile", "1");
    HotkeysFile.SetValue("HK_SignalType_04", "16");
    HotkeysFile.SetValue("HotFunctionKey_04", "2");
    table.ReadFile(false, HotkeysFile);
    // The suffix 04 is the command, so button 2 belongs to command 4. The read also rewrites the
    // file in version 3.
    EXPECT_EQ(table.FindButtonCommand(2), 4);
    EXPECT_EQ(table.FindButtonCommand(3), -1);
    EXPECT_NE(root.Read("Hotkeys.txt").find("HK_File_Version=3"), std::string::npos);
}

TEST_F(HotkeysTest, KeepExistingMergesWithoutDoublesAndSavesTheMergedSet)
{
    table.AddKey(0, HotkeyKey::Keyboard(KeyF5, 0, "F5"));
    table.AddKey(96, HotkeyKey::Button(1));
    // The package lies in its own folder, apart from the data folder, so its content and the
    // program's Hotkeys.txt cannot be mixed up.
    TempDir packageFolder;
    ParaFile package(ParaFile::KeyFile);
    package.Create((packageFolder.Path() / "package.txt").string());
    package.SetValue("HK_File_Version", "3");
    package.SetValue("KeepExisting", "1");
    // Entry 00 repeats a key that command 0 already holds, and entry 01 is new. The first must not
    // double, the second must be added, and button 1 on command 96, which the package does not
    // mention, must stay.
    const std::pair<const char*, const char*> keys[] = {
        {"HK_Actnum_00", "0"}, {"HK_Type_00", "1"}, {"HK_Char_00", "F5"}, {"HK_Code_00", "344"}, {"HK_Mod_00", "0"},
        {"HK_Actnum_01", "97"}, {"HK_Type_01", "4"}, {"HK_Key_01", "2"},
    };
    for (const auto& [key, value] : keys) package.SetValue(key, value);
    table.ReadFile(false, package);
    EXPECT_EQ(KeysOf(0).size(), 1u);
    EXPECT_EQ(table.FindButtonCommand(1), 96);
    EXPECT_EQ(table.FindButtonCommand(2), 97);
    // The repeated key sits on the same command in both sets, so there is no conflict to decide
    // and the operator is not asked.
    EXPECT_TRUE(Operator::asked.empty());
    // The test never calls WriteFile, so what this table finds shows that the read with
    // KeepExisting saved the merged set to Hotkeys.txt by itself.
    Hotkeys saved;
    saved.ReadFile(false, HotkeysFile);
    EXPECT_EQ(saved.FindButtonCommand(1), 96);
    EXPECT_EQ(saved.FindButtonCommand(2), 97);
}

// A refused file changes nothing: neither the assignments nor Hotkeys.txt, which a
// package import writes from them right after.
TEST_F(HotkeysTest, AFileOfARefusedVersionChangesNothing)
{
    table.AddKey(96, HotkeyKey::Button(1));
    ASSERT_TRUE(table.WriteFile(true, HotkeysFile));
    // Keeps the exact text, so that the later comparison also notices a change in order or layout.
    const std::string before = root.Read("Hotkeys.txt");
    // "0" and "x" are refused with a message, "4" is refused without one. The three share the same
    // table, so damage done by one version would also show in the rounds after it.
    for (const char* version : {"0", "x", "4"}) {
        SCOPED_TRACE(version);
        TempDir packageFolder;
        ParaFile package(ParaFile::KeyFile);
        package.Create((packageFolder.Path() / "package.txt").string());
        package.SetValue("HK_File_Version", version);
        package.SetValue("HK_Actnum_00", "97");
        package.SetValue("HK_Type_00", "4");
        package.SetValue("HK_Key_00", "2");
        Operator::shown.clear();
        table.ReadFile(false, package);
        // Writes the table's content out again, as an import does. If the refused read had emptied
        // or changed the table, the file would now differ from the text kept before.
        ASSERT_TRUE(table.WriteFile(true, HotkeysFile));
        EXPECT_EQ(table.FindButtonCommand(1), 96);
        EXPECT_EQ(table.FindButtonCommand(2), -1);
        EXPECT_EQ(root.Read("Hotkeys.txt"), before);
        const bool zero = std::string(version) != "4";
        ASSERT_EQ(Operator::shown.size(), zero ? 1u : 0u);
        if (zero) {
            EXPECT_EQ(Operator::shown[0], "The given import file for Hotkeys has a wrong or too old format.\nNo "
                                          "conversiation is possible.");
        }
    }
}

// ---- Dispatch -------------------------------------------------------------------------

TEST_F(HotkeysTest, AKeyRunsItsCommandPressedAndReleasedAndIsLogged)
{
    table.AddKey(0, HotkeyKey::Keyboard(KeyF5, 0, "F5"));
    // Modifiers must match exactly: F5 is assigned without any, so Shift+F5 finds nothing. The
    // result false tells the caller that the key was not used, and such a key leaves no line in
    // the log.
    EXPECT_FALSE(table.DispatchKey(KeyF5, ModShift, KeyEdge::Pressed));
    EXPECT_FALSE(table.DispatchKey('Q', 0, KeyEdge::Pressed));
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_EQ(LogCount("DispatchEvent ###"), 0);
    EXPECT_TRUE(table.DispatchKey(KeyF5, 0, KeyEdge::Pressed));
    EXPECT_TRUE(table.DispatchKey(KeyF5, 0, KeyEdge::Released));
    EXPECT_EQ(frame.calls,
              (Calls{"LeaveHandwheelMode", "JogStart(0,1,-1,-1,0)", "LeaveHandwheelMode", "JogStop"}));
    // The log names the edge: CHAR_HOOK for the press and KEY_UP for the release, one line for
    // each key that ran a command.
    EXPECT_EQ(LogCount("DispatchEvent ### CHAR_HOOK"), 1);
    EXPECT_EQ(LogCount("DispatchEvent ### KEY_UP"), 1);
}

// Keyboard keys jog only while the window shows its jog page; elsewhere the key goes its
// usual way. Other commands, and the jogs of inputs and pendant keys, act on any page; the
// release of a key whose jog runs stops it wherever the window stands by then.
TEST_F(HotkeysTest, KeyboardJogsActOnlyWhereTheWindowOffersJogging)
{
    table.AddKey(0, HotkeyKey::Keyboard(KeyRight, 0, "right"));
    table.AddKey(48, HotkeyKey::Keyboard(KeyPause, 0, "pause"));
    // The same jog command also gets a pendant key, so the difference in behaviour below comes
    // from the kind of key and not from the command.
    table.AddKey(0, HotkeyKey::Remote(5));
    frame.jogPageShown = false;
    EXPECT_FALSE(table.DispatchKey(KeyRight, 0, KeyEdge::Pressed));
    // No jog was started by this key, so its release is turned away like the press and must not
    // produce a JogStop.
    EXPECT_FALSE(table.DispatchKey(KeyRight, 0, KeyEdge::Released));
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_EQ(LogCount("DispatchEvent ###"), 0);
    EXPECT_TRUE(table.DispatchKey(KeyPause, 0, KeyEdge::Pressed));
    EXPECT_TRUE(table.DispatchRemoteKey(5, true));
    EXPECT_TRUE(table.DispatchRemoteKey(5, false));
    EXPECT_EQ(frame.calls, (Calls{"FeedHold", "LeaveHandwheelMode", "JogStart(0,1,-1,-1,0)", "LeaveHandwheelMode",
                                  "JogStop"}));

    frame.calls.clear();
    frame.jogPageShown = true;
    EXPECT_TRUE(table.DispatchKey(KeyRight, 0, KeyEdge::Pressed));
    // The page changes while the key is down. The release must still be accepted, or the axis
    // would go on moving after the operator has let go.
    frame.jogPageShown = false;
    EXPECT_TRUE(table.DispatchKey(KeyRight, 0, KeyEdge::Released));
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "JogStart(0,1,-1,-1,0)", "LeaveHandwheelMode", "JogStop"}));
}

TEST_F(HotkeysTest, PendantKeysAndScreenButtonsRunTheirCommandsWhateverTheSwitch)
{
    table.AddKey(0, HotkeyKey::Remote(5));
    table.AddKey(96, HotkeyKey::Button(2));
    table.Enable(false);
    // The switch that pauses the hotkeys does not apply to pendant keys and on-screen buttons:
    // both edges run although the table is disabled.
    EXPECT_TRUE(table.DispatchRemoteKey(5, true));
    EXPECT_TRUE(table.DispatchRemoteKey(5, false));
    EXPECT_FALSE(table.DispatchRemoteKey(6, true));
    EXPECT_TRUE(table.DispatchButton(2, true));
    EXPECT_FALSE(table.DispatchButton(4, true));
    // 5 is assigned as a pendant key only. A button of that number must not find it.
    EXPECT_FALSE(table.DispatchButton(5, true));
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "JogStart(0,1,-1,-1,0)", "LeaveHandwheelMode", "JogStop",
                                  "LeaveHandwheelMode", "StartButton"}));
}

// A held key's release is lost when a dialog opens or another window takes the keys:
// pausing the hotkeys stops the jog it started, and only such a jog.
TEST_F(HotkeysTest, PausingTheHotkeysStopsAHeldJog)
{
    table.AddKey(0, HotkeyKey::Keyboard(KeyF5, 0, "F5"));
    table.AddKey(96, HotkeyKey::Button(1));
    // No jog is running yet, so pausing must not call JogStop. The same holds after the button
    // below, whose command 96 moves the machine but is no held jog.
    table.Enable(false);
    table.Enable(true);
    table.DispatchButton(1, true);
    table.Enable(false);
    table.Enable(true);
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "StartButton"}));

    frame.calls.clear();
    table.DispatchKey(KeyF5, 0, KeyEdge::Pressed);
    EXPECT_TRUE(table.IsHeldJogRunning());
    // Pausing calls JogStop directly and forgets the jog at once. The list below therefore has no
    // LeaveHandwheelMode before the stop, and the second pause adds no further one.
    table.Enable(false);
    EXPECT_FALSE(table.IsHeldJogRunning());
    table.Enable(true);
    table.Enable(false);
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "JogStart(0,1,-1,-1,0)", "JogStop"}));

    // Released in time: nothing more to stop.
    table.Enable(true);
    frame.calls.clear();
    table.DispatchKey(KeyF5, 0, KeyEdge::Pressed);
    table.DispatchKey(KeyF5, 0, KeyEdge::Released);
    table.Enable(false);
    EXPECT_EQ(frame.calls.back(), "JogStop");
    // The one stop comes from the release. It has already cleared the held jog, so the pause after
    // it finds nothing to do.
    EXPECT_EQ(std::count(frame.calls.begin(), frame.calls.end(), "JogStop"), 1);
}

TEST_F(HotkeysTest, InputChangesAreQueuedInTableOrderAndRunWhenDelivered)
{
    TestBackEnd machine;
    // Makes the test machine the active one and keeps the former pointer. It must be put back
    // before this function ends, because the test machine is a local object.
    BackEnd* previous = ActiveBackEnd.exchange(&machine);
    table.AddKey(97, HotkeyKey::Signal(10));
    table.AddKey(96, HotkeyKey::Signal(11));
    table.AddKey(95, HotkeyKey::Signal(2048));  // never polled
    // Active at the first poll (a switch wired normally closed, or an input that the demo
    // machine reads as its invert flag): that is how the operator found it, not a press.
    machine.SetInput(10, true);
    table.PollSignals();
    EXPECT_TRUE(frame.queued.empty());

    // One input falls and the other rises between two polls, so both edges are covered by a single
    // poll.
    machine.SetInput(10, false);
    machine.SetInput(11, true);
    table.PollSignals();
    ASSERT_EQ(frame.queued.size(), 2u);
    // The order is that of the commands, not of the inputs: 96 on input 11 comes before 97 on
    // input 10.
    EXPECT_EQ(frame.queued[0]->GetCommand(), 96);
    EXPECT_TRUE(frame.queued[0]->IsPressed());
    EXPECT_EQ(frame.queued[0]->GetId(), 0);
    EXPECT_EQ(frame.queued[1]->GetCommand(), 97);
    EXPECT_FALSE(frame.queued[1]->IsPressed());
    EXPECT_TRUE(frame.calls.empty()) << "the poll runs no command";
    // Delivered: "Start program" runs.
    table.DispatchHardKey(frame.queued[0]->GetCommand(), KeyEdge::Pressed);
    EXPECT_EQ(frame.calls, (Calls{"LeaveHandwheelMode", "StartButton"}));

    // Nothing more until an input changes; a blip between two polls is not seen.
    frame.queued.clear();
    // The poll compares with the state at the previous poll. Input 11 goes off and on again in
    // between and ends where it was, so there is nothing to report.
    table.PollSignals();
    machine.SetInput(11, false);
    machine.SetInput(11, true);
    table.PollSignals();
    EXPECT_TRUE(frame.queued.empty());

    // Switched off: not polled; a change that lasts is seen at the first poll after.
    table.Enable(false);
    // Input 10 changes while the hotkeys are off. That poll does not take over the new state, so
    // the difference is still there at the first poll after Enable(true) and gives one press for
    // command 97.
    machine.SetInput(10, true);
    table.PollSignals();
    EXPECT_TRUE(frame.queued.empty());
    table.Enable(true);
    table.PollSignals();
    ASSERT_EQ(frame.queued.size(), 1u);
    EXPECT_EQ(frame.queued[0]->GetCommand(), 97);
    EXPECT_EQ(frame.queued[0]->GetEventType(), HardKeyPressedType);
    // The clone belongs to the caller, hence the unique_ptr. The toolkit clones events that it
    // queues, so the command and the edge must both survive it.
    std::unique_ptr<wxEvent> clone(frame.queued[0]->Clone());
    auto* copy = dynamic_cast<HardKeyEvent*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCommand(), 97);
    EXPECT_TRUE(copy->IsPressed());
    ActiveBackEnd = previous;
}

TEST_F(HotkeysTest, NoInputStateTheOperatorFoundRunsACommand)
{
    TestBackEnd demo;
    TestBackEnd real;
    BackEnd* previous = ActiveBackEnd.exchange(&demo);
    // Jog X+, Y+ and Z+ on one input; the file asks twice whether to move it on, and the
    // window polls while the question stands.
    HotkeysFile.ClearLines();
    SetParaInt(HotkeysFile, "HK_File_Version", 3);
    // Three entries put input 5 on the commands 0, 2 and 4. The second entry takes it from 0 and
    // the third takes it from 2, which makes two questions and leaves it on 4.
    for (int e = 0; e < 3; ++e) {
        SetParaIntAt(HotkeysFile, "HK_Actnum", e, 2 * e);
        SetParaIntAt(HotkeysFile, "HK_Type", e, TypeSignal);
        SetParaIntAt(HotkeysFile, "HK_SigNum", e, 5);
    }
    demo.SetInput(5, true);
    Operator::answers = {true, true};
    // A lambda without captures can reach a static variable but not the fixture, so the table is
    // handed to it this way.
    static Hotkeys* reading = nullptr;
    reading = &table;
    // The new box polls first and then passes the question on to the operator's prepared answers.
    // The former box is returned here and put back right after the read.
    const OperatorQuestionBox polling = SetOperatorQuestionBox([](const OperatorQuestion& q) {
        // Polls in the middle of ReadFile, while a key is being moved. The input is already active
        // then, and this must not count as a press, neither now nor at the poll after the read.
        reading->PollSignals();
        return Operator::Ask(q);
    });
    table.ReadFile(false, HotkeysFile);
    SetOperatorQuestionBox(polling);
    EXPECT_EQ(Operator::asked.size(), 2u);
    EXPECT_TRUE(table.HasKeys(4));
    table.PollSignals();
    EXPECT_TRUE(frame.queued.empty()) << "the input was active from the start";

    // Another machine becomes the active one: its inputs are taken as they are, too.
    real.SetInput(5, false);
    ActiveBackEnd = &real;
    // The first poll on another machine only records its inputs. Comparing them with the former
    // machine's would report differences that nobody caused.
    table.PollSignals();
    // Input 5 of this machine changes while the other one is polled. On the return to it the
    // states are recorded afresh, so the older memory of "off" must not turn this into a press.
    real.SetInput(5, true);
    ActiveBackEnd = &demo;
    demo.SetInput(5, false);
    table.PollSignals();
    ActiveBackEnd = &real;
    table.PollSignals();
    EXPECT_TRUE(frame.queued.empty());

    // What the operator changes afterwards runs.
    real.SetInput(5, false);
    // Now the machine is the same as at the last poll and its input went from on to off, so
    // exactly one release is queued, for command 4, which holds the input after the read.
    table.PollSignals();
    ASSERT_EQ(frame.queued.size(), 1u);
    EXPECT_EQ(frame.queued[0]->GetCommand(), 4);
    EXPECT_FALSE(frame.queued[0]->IsPressed());
    ActiveBackEnd = previous;
}

// ---- Pendant events -------------------------------------------------------------------

TEST(RCEventTest, DefaultsAndClonesCarryEveryField)
{
    const RCEvent fresh;
    EXPECT_EQ(fresh.GetEventType(), RCEventType);
    EXPECT_EQ(fresh.GetId(), RC_DATA_EVENT);
    EXPECT_EQ(fresh.GetAxis(), -1);
    EXPECT_EQ(fresh.GetFeedOverride(), 100.0);
    EXPECT_EQ(fresh.GetSpindleOverride(), 100.0);
    // The bitwise OR of the five integers is 0 only if each of them is 0, so one check covers them
    // together.
    EXPECT_EQ(fresh.GetValue() | fresh.GetWheelCount() | fresh.GetCounter() | fresh.GetChangeMask() |
                  fresh.GetKeyCode(),
              0);
    EXPECT_FALSE(fresh.IsKeyPressed() || fresh.IsConnected());
    EXPECT_EQ(fresh.GetJogVelocity() + fresh.GetStepSize(), 0.0);
    // Without any bit in the change mask the event carries no key. The clone below has
    // RCDerivedKey in its mask and must report one.
    EXPECT_FALSE(fresh.HasKey());

    auto source = std::make_unique<RCEvent>(RCEventType, RC_STATUS_EVENT);
    // The fields get values that differ from their defaults and, within a type, from each other,
    // so a field that Clone leaves out or swaps with another shows up below.
    source->SetValue(1).SetWheelCount(2).SetAxis(3).SetCounter(-1).SetChangeMask(RCDerivedKey | RCJogAxis);
    source->SetKeyCode(17).SetKeyPressed(true).SetFeedOverride(55.5).SetSpindleOverride(120.0);
    source->SetJogVelocity(12.5).SetStepSize(0.01).SetConnected(true);
    std::unique_ptr<wxEvent> cloned(source->Clone());
    // The source is destroyed before the clone is read, so the clone must have its own values and
    // not refer back to the original.
    source.reset();
    auto* c = dynamic_cast<RCEvent*>(cloned.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetId(), RC_STATUS_EVENT);
    EXPECT_EQ(c->GetValue(), 1);
    EXPECT_EQ(c->GetWheelCount(), 2);
    EXPECT_EQ(c->GetAxis(), 3);
    EXPECT_EQ(c->GetCounter(), -1);
    EXPECT_EQ(c->GetChangeMask(), RCDerivedKey | RCJogAxis);
    EXPECT_TRUE(c->HasKey());
    EXPECT_EQ(c->GetKeyCode(), 17);
    EXPECT_TRUE(c->IsKeyPressed());
    // Exact comparison is right even for fractions such as 0.01, because the values are only
    // stored and copied, never calculated with.
    EXPECT_EQ(c->GetFeedOverride(), 55.5);
    EXPECT_EQ(c->GetSpindleOverride(), 120.0);
    EXPECT_EQ(c->GetJogVelocity(), 12.5);
    EXPECT_EQ(c->GetStepSize(), 0.01);
    EXPECT_TRUE(c->IsConnected());
}
