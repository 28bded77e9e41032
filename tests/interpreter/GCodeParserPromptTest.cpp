/*
 * Checks what each kind of question shows the operator and what the answer does to the variables
 * and the run. It all happens on one thread: one interpreter executes the program, and when the
 * recording machine receives M0 or M1 its pause hook has a second interpreter show the pending
 * question. A true result lets the run go on, a false one throws the user break out of the machine
 * into the run. Tests read the outcome from the recorded questions, from the moves sent after the
 * answer and from the shared view.
 */
#include "InterpreterFixture.h"

#include "interpreter/AskPrompt.h"
#include "machine/BackEnd.h"
#include "interpreter/InterpreterErrors.h"

#include <filesystem>
#include <functional>

namespace {

// What the operator was shown.
struct Shown {
    int kind = -1;
    int style = 0;
    std::string title;
    std::string message;
    std::string sideText;
    std::string picture;
    std::vector<std::string> labels;
    std::vector<std::string> texts; // initial texts
    std::vector<double> mins;
    std::vector<double> maxs;
    std::vector<bool> integer;
};

// Stands in for the dialogs: records each question and gives the scripted answer.
class StandInOperator : public AskPresenter {
public:
    // Copies everything out of the prompt, so tests can check a question after the run that asked
    // it has ended.
    AskReply Present(const AskPrompt& prompt) override
    {
        Shown s;
        s.kind = prompt.GetKind();
        s.style = prompt.GetStyle();
        s.title = prompt.GetTitle();
        s.message = prompt.GetMessage();
        s.sideText = prompt.GetSideText();
        s.picture = prompt.GetPicture();
        for (int i = 0; i < prompt.GetFieldCount(); ++i) {
            const AskField& f = prompt.GetFields()[i];
            s.labels.push_back(f.label);
            // The text the field starts with, taken from the prompt by index and not from the
            // field itself.
            s.texts.push_back(prompt.FieldText(i));
            s.mins.push_back(f.min);
            s.maxs.push_back(f.max);
            s.integer.push_back(f.isInteger);
        }
        shown.push_back(s);
        return reply;
    }

    // Given to each question until a test sets another; unlike a queue it is not used up.
    AskReply reply{AskResultOk, {}};
    std::vector<Shown> shown;
};

// A machine front end that pauses at M0 the way the machines do; while it is paused the
// GUI's poll (`onPause`) shows the question and resumes (true) or breaks the run.
class PausingFrontEnd : public RecordingFrontEnd {
public:
    using RecordingFrontEnd::RecordingFrontEnd;
    // The command is recorded before the pause, so it shows among the calls even when the operator
    // breaks the run. The ASK lines reach the operator by this same way, as the hook is called
    // nowhere else.
    void AddCmd(const CommandWord& word) override
    {
        RecordingFrontEnd::AddCmd(word);
        if (word.code == 'M' && (word.number == 0 || word.number == 1) && onPause && !onPause())
            throw Error_t(UserBreakError);
    }
    std::function<bool()> onPause;
    // Counted by the hook that Ask installs, not by AddCmd.
    int pauses = 0;
};

class PromptTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        SetAskPresenter(&operator_);
    }
    void TearDown() override
    {
        // The presenter goes first, as it points at a member of this fixture; then the showing
        // interpreter, before the machine it is attached to.
        SetAskPresenter(nullptr);
        gui_.reset();
        machine_.reset();
        InterpreterTest::TearDown();
    }

    // Runs the program on the pausing machine; the frame's interpreter answers.
    RunResult Ask(const std::string& program, int execLevel = ExecLevelSimulated)
    {
        // A new machine for each run, so recorded calls and pauses start from nothing. The
        // operator's list of shown questions is kept, which is why tests that ask several times
        // clear it themselves.
        machine_ = std::make_unique<PausingFrontEnd>(execLevel);
        machine_->SetMachineState(SimState);
        gui_ = std::make_unique<GCodeParser>();
        gui_->AttachMachine(machine_.get(), SimState);
        // Called from within the run, in the middle of AddCmd: the executing interpreter waits
        // here until the question is answered.
        machine_->onPause = [this] {
            ++machine_->pauses;
            return gui_->ShowAskDialog();
        };
        parser_ = std::make_unique<GCodeParser>();
        parser_->NewMainText(WriteProgram(program));
        parser_->AttachMachine(machine_.get(), SimState);
        parser_->Rewind();
        return Execute();
    }

    // The X targets of the lines sent. Programs end with a move such as X=#0, so this tells which
    // value the run itself read after the answer.
    std::vector<double> AskedMovesX() const
    {
        std::vector<double> xs;
        for (const auto& call : machine_->CallsOf(RecordingFrontEnd::Op::AddLine)) xs.push_back(call.target[0]);
        return xs;
    }

    StandInOperator operator_;
    std::unique_ptr<PausingFrontEnd> machine_;
    std::unique_ptr<GCodeParser> gui_;
};

TEST_F(PromptTest, ConfirmationStoresTheAnswerAndGoesOn)
{
    struct Case {
        const char* line;
        int reply;
        int style;
        double x; // #0 after the answer, moved to
    };
    const Case cases[] = {
        {"ASKBOOL \"Go on?\"", AskResultOk, 21, 1},
        {"ASKBOOL \"Go on?\" I1", AskResultYes, 21, 1},
        {"ASKBOOL \"Go on?\" I0", AskResultOk, 5, 1},
        {"ASKBOOL \"Go on?\" I2", AskResultNo, 27, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        operator_.shown.clear();
        operator_.reply = {c.reply, {}};
        const RunResult result = Ask(std::string("%\n#0=5\n") + c.line + "\nG0 X=#0\n");
        ASSERT_EQ(result.code, 0) << result.message;
        ASSERT_EQ(operator_.shown.size(), 1u);
        EXPECT_EQ(operator_.shown[0].kind, AskPrompt::KindConfirm);
        EXPECT_EQ(operator_.shown[0].style, c.style);
        EXPECT_EQ(operator_.shown[0].title, "Please confirm");
        EXPECT_EQ(operator_.shown[0].message, "Go on?");
        EXPECT_EQ(AskedMovesX(), (std::vector<double>{c.x}));
        // The frame's view holds the answer too.
        EXPECT_EQ(SimState->GetVar(0), c.x);
    }
}

TEST_F(PromptTest, CancelBreaksTheRunAndStoresNothing)
{
    // The cancelled reply carries a 9 on purpose: #0 staying 5 shows that its text is not taken.
    operator_.reply = {AskResultCancel, {"9"}};
    const RunResult result = Ask("%\n#0=5\nASKINT \"How many?\"\nG0 X1\n");
    EXPECT_EQ(result.code, UserBreakError);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_TRUE(AskedMovesX().empty());
    EXPECT_EQ(Var(0), 5.0);
    EXPECT_EQ(SimState->GetVar(0), 5.0);

    // Without the dialogs installed a question counts as cancelled.
    SetAskPresenter(nullptr);
    // ShowAskDialog gives false with no presenter, so the hook breaks the run just as a cancel
    // does.
    EXPECT_EQ(Ask("%\nASKBOOL \"Go on?\"\nG0 X1\n").code, UserBreakError);
    EXPECT_TRUE(AskedMovesX().empty());
}

TEST_F(PromptTest, NumberFieldsShowTheirValueAndRangeAndTakeTheEntry)
{
    operator_.reply = {AskResultOk, {"7"}};
    // The integer field cuts 3.9 to 3 and does not round it to 4. The entry 7 then replaces #0 and
    // the move goes to X7.
    ASSERT_EQ(Ask("%\n#0=3.9\nASKINT \"Count\" I1 J10\nG0 X=#0\n").code, 0);
    ASSERT_EQ(operator_.shown.size(), 1u);
    const Shown& integer = operator_.shown[0];
    EXPECT_EQ(integer.kind, AskPrompt::KindInteger);
    EXPECT_EQ(integer.title, "Enter number");
    EXPECT_EQ(integer.texts, (std::vector<std::string>{"3"}));
    EXPECT_EQ(integer.mins, (std::vector<double>{1}));
    EXPECT_EQ(integer.maxs, (std::vector<double>{10}));
    EXPECT_EQ(integer.integer, (std::vector<bool>{true}));
    EXPECT_EQ(AskedMovesX(), (std::vector<double>{7}));
    // An inch program's ranges are the numbers it wrote.
    operator_.shown.clear();
    // With G20 active the limits must still read 1 and 10, not 25.4 and 254.
    ASSERT_EQ(Ask("%\nG20\nASKINT \"Count\" I1 J10\nG21\n").code, 0);
    EXPECT_EQ(operator_.shown[0].mins, (std::vector<double>{1}));
    EXPECT_EQ(operator_.shown[0].maxs, (std::vector<double>{10}));

    // A decimal field without a range; text that is no number gives 0; No keeps the value.
    operator_.shown.clear();
    operator_.reply = {AskResultOk, {"abc"}};
    // "abc" counts as 0, so the move goes to 0+1 = 1; had #0 kept its 2.5, it would go to 3.5.
    ASSERT_EQ(Ask("%\n#0=2.5\nASKFLT \"Depth\"\nG0 X=#0+1\n").code, 0);
    EXPECT_EQ(operator_.shown[0].texts, (std::vector<std::string>{"2.5"}));
    // A lower limit that was not given reads as the lowest double, not as 0.
    EXPECT_EQ(operator_.shown[0].mins, (std::vector<double>{-DBL_MAX}));
    EXPECT_EQ(operator_.shown[0].integer, (std::vector<bool>{false}));
    EXPECT_EQ(AskedMovesX(), (std::vector<double>{1}));
    // The 8 is ignored and the run goes on with 2.5. For ASKBOOL, by contrast, No is itself an
    // answer and stores 0.
    operator_.reply = {AskResultNo, {"8"}};
    ASSERT_EQ(Ask("%\n#0=2.5\nASKFLT \"Depth\"\nG0 X=#0\n").code, 0);
    EXPECT_EQ(AskedMovesX(), (std::vector<double>{2.5}));
}

TEST_F(PromptTest, MultiPromptWaitsForItsValues)
{
    // The picture must exist as a file in the icon folder to be shown. Write is given a path
    // relative to the test's root, hence the conversion.
    std::filesystem::create_directories(GetIconDir());
    const std::string picture = (std::filesystem::path(GetIconDir()) / "clamp.png").string();
    root_.Write(std::filesystem::relative(picture, root_.Path()).string(), "png");

    operator_.reply = {AskResultOk, {"1.5", "x", "30"}};
    // I3 announces three values, and the 3 before it fills the %d of the side text. The moves to
    // X1 and X2 stand before the third ASKVAL and so go out before the dialog. The answers land in
    // P0 to P2 as 1.5, 0 (for "x") and 30, and the last move reads them.
    const RunResult result = Ask("%\nP0=4\nP1=5.25\nP2=6\n"
                                 "ASKMULTI \"Clamp\";\"clamp.png\";\"Side %d\";\"Values\";3 I3\n"
                                 "G0 X1\n"
                                 "ASKVAL \"A\" I0 J2\nASKVAL \"B\"\nG0 X2\nASKVAL \"C\" J50\n"
                                 "G0 X=P0 Y=P1 Z=P2\n");
    ASSERT_EQ(result.code, 0) << result.message;
    // One dialog, after the third value, with the moves in between already sent.
    ASSERT_EQ(operator_.shown.size(), 1u);
    EXPECT_EQ(machine_->pauses, 1);
    const Shown& s = operator_.shown[0];
    EXPECT_EQ(s.kind, AskPrompt::KindMulti);
    EXPECT_EQ(s.title, "Clamp");
    EXPECT_EQ(s.message, "Values");
    EXPECT_EQ(s.sideText, "Side 3");
    EXPECT_EQ(s.picture, picture);
    EXPECT_EQ(s.labels, (std::vector<std::string>{"A", "B", "C"}));
    // The current values of P0 to P2: whole numbers are shown with one decimal, 5.25 as it is.
    EXPECT_EQ(s.texts, (std::vector<std::string>{"4.0", "5.25", "6.0"}));
    // A has both limits from I0 J2; C gives only J50, so just its upper limit is checked.
    EXPECT_EQ(s.mins[0], 0.0);
    EXPECT_EQ(s.maxs[0], 2.0);
    EXPECT_EQ(s.maxs[2], 50.0);
    const auto moves = machine_->CallsOf(RecordingFrontEnd::Op::AddLine);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[2].target[0], 1.5);
    EXPECT_EQ(moves[2].target[1], 0.0);
    EXPECT_EQ(moves[2].target[2], 30.0);
    EXPECT_EQ(SimState->GetWordVar('P', 2), 30.0);

    // Without values the picture and texts are asked at once; OK stores #0 = 1. A picture
    // that does not exist, or that lies outside the icon folder, shows none.
    root_.Write("outside.png", "png");
    // The two paths climb one and two levels out of the icon folder.
    for (const char* name : {"missing.png", "../outside.png", "../../outside.png"}) {
        SCOPED_TRACE(name);
        operator_.shown.clear();
        operator_.reply = {AskResultOk, {}};
        // The empty title falls back to the one a plain confirmation has. #0 starts at 0, so the
        // move to X1 proves that OK stored 1.
        ASSERT_EQ(Ask(std::string("%\n#0=0\nASKMULTI \"\";\"") + name + "\";\"\";\"Check\" I0\nG0 X=#0\n").code, 0);
        ASSERT_EQ(operator_.shown.size(), 1u);
        EXPECT_EQ(operator_.shown[0].picture, "");
        EXPECT_EQ(operator_.shown[0].title, "Please confirm");
        EXPECT_TRUE(operator_.shown[0].labels.empty());
        EXPECT_EQ(AskedMovesX(), (std::vector<double>{1}));
    }
}

TEST_F(PromptTest, PromptErrorsAndThePreview)
{
    // 11 and -1 are refused as counts of values, while I0 is valid and asks at once.
    EXPECT_EQ(Ask("%\nASKMULTI \"T\";\"\";\"\";\"M\" I11\n").code, InterpreterError::OutOfRange);
    EXPECT_EQ(Ask("%\nASKMULTI \"T\";\"\";\"\";\"M\" I-1\n").code, InterpreterError::OutOfRange);
    EXPECT_EQ(Ask("%\nASKVAL \"A\"\n").code, InterpreterError::AskValWithoutAskMulti);
    // One value more than announced has no question to join.
    operator_.reply = {AskResultOk, {"1"}};
    const RunResult extra = Ask("%\nASKMULTI \"T\";\"\";\"\";\"M\" I1\nASKVAL \"A\"\nASKVAL \"B\"\n");
    EXPECT_EQ(extra.code, InterpreterError::AskValWithoutAskMulti);
    EXPECT_EQ(extra.line, 4);
    // A question left without its values ends with the run: the next program's ASKVAL
    // finds none.
    EXPECT_EQ(Ask("%\nASKMULTI \"T\";\"\";\"\";\"M\" I2\nASKVAL \"A\"\n").code, 0);
    EXPECT_EQ(Ask("%\nASKVAL \"B\"\n").code, InterpreterError::AskValWithoutAskMulti);

    // A preview asks nothing.
    operator_.shown.clear();
    // Code 0 without a pause: the ASK lines are passed over, so the scripted reply plays no part.
    EXPECT_EQ(Ask("%\nASKBOOL \"Go on?\"\nASKINT \"N\"\nG0 X1\n", ExecLevelPreview).code, 0);
    EXPECT_TRUE(operator_.shown.empty());
    EXPECT_EQ(machine_->pauses, 0);
    // Nothing posted: the GUI has nothing to show and breaks the pause.
    EXPECT_FALSE(gui_->ShowAskDialog());
}

TEST_F(PromptTest, BreakpointAsksForConfirmation)
{
    // An empty program, run only to set up the machine and both interpreters; the question is then
    // prepared by hand, without an M0.
    Ask("%\n");
    operator_.reply = {AskResultOk, {}};
    parser_->PrepareBreakpointPrompt();
    EXPECT_TRUE(gui_->ShowAskDialog());
    ASSERT_EQ(operator_.shown.size(), 1u);
    EXPECT_EQ(operator_.shown[0].kind, AskPrompt::KindConfirm);
    EXPECT_EQ(operator_.shown[0].style, 21);
    EXPECT_EQ(operator_.shown[0].title, "M0/M1 Breakpoint");
    EXPECT_EQ(operator_.shown[0].message, "Press OK to continue or Cancel to abort.");
    // The answer reaches the view of the interpreter that prepared the question, though the other
    // one showed it.
    EXPECT_EQ(parser_->GetPrivateView()->GetVar(0), 1.0);
    // Shown once: the question is gone afterwards.
    EXPECT_FALSE(gui_->ShowAskDialog());

    operator_.reply = {AskResultCancel, {}};
    // A cancel gives false, which the caller takes as the order to break.
    parser_->PrepareBreakpointPrompt();
    EXPECT_FALSE(gui_->ShowAskDialog());

    // Another program's run, failing or not, leaves the question of this one alone.
    parser_->PrepareBreakpointPrompt();
    // Both runs use the same machine and view, between the preparing of the question and its
    // showing.
    for (const char* text : {"G0 X1", "G0 G1 X1"}) {
        GCodeParser other(text);
        other.AttachMachine(machine_.get(), SimState);
        other.ExecuteProgram("%");
    }
    operator_.reply = {AskResultOk, {}};
    EXPECT_TRUE(gui_->ShowAskDialog());
}

TEST_F(PromptTest, TheBreakpointShowsTheCommentsOfItsLine)
{
    const std::string press = "Press OK to continue or Cancel to abort.";
    struct Case {
        const char* name;
        const char* line;
        std::string message;
    };
    // Comments on the M0 line come first, then an empty line, then the usual text. Each is trimmed
    // and several are joined by one blank, so "(tool 2) (6 mm end mill)" gives "tool 2 6 mm end
    // mill". A comment of blanks only adds nothing, not even the empty line.
    const Case cases[] = {
        {"no comment", "M0", press},
        {"a comment after it", "M0 (Turn the part over)", "Turn the part over\n\n" + press},
        {"before it, blanks trimmed", "(  check the clamps ) M0", "check the clamps\n\n" + press},
        {"two comments joined", "M0 (tool 2) (6 mm end mill)", "tool 2 6 mm end mill\n\n" + press},
        {"an empty comment", "M0 ( )", press},
        {"the next line's comment is not this one's", "M0\n(later)", press},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operator_.shown.clear();
        operator_.reply = {AskResultOk, {}};
        const RunResult result = Ask(std::string("%\n") + c.line + "\nG0 X1\n");
        ASSERT_EQ(result.code, 0) << result.message;
        ASSERT_EQ(operator_.shown.size(), 1u);
        EXPECT_EQ(operator_.shown[0].title, "M0/M1 Breakpoint");
        EXPECT_EQ(operator_.shown[0].message, c.message);
    }
}

} // namespace
