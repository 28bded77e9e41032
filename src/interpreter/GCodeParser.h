#pragma once

// The G-code interpreter: turns a program text into calls on a FrontEnd (the tool-path
// preview, the run-from tracker, the simulated or the real machine).
//
// It works on a private copy (".parser") of the machine-state view it is attached to and
// tracks the modal state and the variables there line by line; the target applies the
// same changes, sent as command words, at their point of the motion stream. Where a
// program may read what the machine really did (offsets, probing, homing) the
// interpreter waits for the target and reads its view back (Sync).
//
// A line is handled in two phases: SetVariable reads every word of the line and applies
// it at once (ranges, duplicates, modal groups, command words to the target); then
// ExecuteLine performs the line's keywords, M codes and G action in a fixed order. A line
// completes or fails as a whole: a refused line leaves the modes its words named as they
// were (RestoreModesOfRefusedLine); other state changed before a failure stays changed.
//
// Every failure is an Error_t raised through FileParser::ThrowError; ExecuteProgram
// catches it once, ends the run (the stop or end macro still runs), and keeps the message
// "<error text> line <n> column <c>" for the caller. A stop request arrives the same way,
// as -100 thrown by the back end while the interpreter polls it or waits for it.
//
// Threads: a parser runs on one thread at a time (the GUI thread for the preview and the
// run-from preparation, the back end's worker thread for program runs and direct texts).
// Subprograms and macro files run in child parsers on the same thread and text.

#include "core/Coordinates.h"
#include "core/Error_t.h"
#include "interpreter/Condition.h"
#include "interpreter/FileParser.h"
#include "interpreter/RadiusComp.h"
#include "interpreter/WrittenCircle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CallBackHook;
class BackEnd;
struct CommandWord;
class FrontEnd;
class MachineState;
struct ToolRecord;

class GCodeParser : public FileParser {
public:
    // Subprograms and macro files nest at most this deep.
    static constexpr int32_t MaxNestLevel = 10;

    // How a run ended (ExecuteProgram, GetEndState).
    static constexpr int32_t EndOfFile = 0;      // end of the file, or after the stop line
    static constexpr int32_t EndReturn = 1;      // M2 in a main program, M99 in a subprogram
    static constexpr int32_t EndFromSub = 2;     // M2 inside a subprogram: everything ends
    static constexpr int32_t EndStopped = 3;     // an error or a stop; also tolerated preview errors
    static constexpr int32_t EndRewound = 4;     // M30
    static constexpr int32_t EndExit = 5;        // EXIT
    static constexpr int32_t EndSingleStep = 6;  // single-step stop

    // A parser on a new, empty text; NewMainText loads a program into it.
    GCodeParser();
    // A parser on a direct text (an MDI line, a macro call, file contents).
    explicit GCodeParser(const std::string& directText);
    // A child for a subprogram or macro file: the parent's text, one nesting level deeper
    // (-1031 beyond MaxNestLevel), the parent's target, and a private view copied from the
    // parent's private view.
    explicit GCodeParser(GCodeParser& parent);
    ~GCodeParser() override;

    // The value of the variable reference at the scan position, from the private view.
    double ReadVariable() override;
    // Clears the modal state of the reader (plane, units, distance mode, action, run
    // context, tool substitutions, end state); a rewind does it too.
    void Reset() override;

    // ---- Setting up a run ---------------------------------------------------------------
    // Reset, then the nesting level; above MaxNestLevel raises -1031.
    void SetNestLevel(int32_t level);
    // Loads a main program file (nesting level 0, name "Main").
    void NewMainText(const std::string& path);
    // The target receives moves and command words; the private view becomes a copy of
    // `view` named after it with ".parser" added. The progress hook is dropped.
    void AttachMachine(FrontEnd* target, MachineState* view);
    // Told the line number every 1000 lines, and polled at least once every 1000 executed
    // lines (so a loop without motion stays stoppable); null for none, and then a target
    // that is a back end is polled instead. A hook that throws (-100 for a stop or a
    // cancel) ends the run.
    void SetProgressUpdate(CallBackHook* hook);
    // Both 0 for an ordinary run; (line, 0) runs from a line; (0, line) runs up to and
    // including a line (the run-from preparation).
    void SetRunContext(int32_t startLine, int32_t stopLine);
    // The feed restored when a run resumes at a start line (0: none). `approach`: the run
    // starts from a line the operator chose (or after the machine moved), whose resume
    // macro brings the tool there even in single step.
    void SetRunFrom(double feed, bool approach = false);
    // Single step: the run stops after each line that does something.
    void SetGuiOption(bool singleStep);
    // Runs from the label ("%" for a program, the label of a macro, "Finish" for the
    // second part of an M-code macro) to the end, and returns the end state. A program
    // started from a line that needs the resume macro (StartsWithResume) and finds none in
    // the macro folder is refused before anything goes to the target: the run fails with
    // -1108 at the start line, and no start, stop or end macro runs.
    int32_t ExecuteProgram(const std::string& label);

    // ---- The resume macro ---------------------------------------------------------------
    // "PrgResume.txt" brings the tool back to the line a program resumes at (retract, move,
    // plunge, as #0..#12 say); the main program runs it before the start line.
    static constexpr const char* ResumeMacroFile = "PrgResume.txt";
    // Whether a main program run from `startLine` (0: from its start label) begins with
    // the resume macro: every start from a line but a single-step continuation (a single
    // step from a line that needs the approach passes false for `singleStep`).
    static bool StartsWithResume(int32_t startLine, bool singleStep) { return startLine != 0 && !singleStep; }
    // The resume macro's file in the macro folder as it is on disk now (its name compared
    // without regard to case); empty when there is none.
    static std::string FindResumeMacro();

    // ---- Results ------------------------------------------------------------------------
    int32_t GetEndState() const { return endState_; }
    // "<error text> line <n> column <c>" of the last failure (read it when IsErrorFree is
    // false; a clean run leaves it as it was).
    std::string GetMessage() const { return message_; }
    // When the last run failed in a called file (subprogram or macro; the run's own error
    // is then -110): the innermost file's own error code, the file's name as called, and
    // where in that file it failed. Code 0 when the last run had no such failure.
    struct FileFailure {
        int32_t code = 0;
        std::string file;
        int32_t line = 0;
        int32_t column = 0;
    };
    const FileFailure& GetFileFailure() const { return fileFailure_; }
    // The program position at the end of the last run.
    AxisVector GetLastPosition() const { return lastPosition_; }
    // Bit n: a G0..G3 move ran with work offset n (0 G53, 1..6 G54..G59); bit 7 a
    // temporary offset; bit 15 a move before any offset was selected.
    uint32_t GetUsedOffsets() const { return offsetsUsed_; }
    void ResetUsedOffsets();
    MachineState* GetPrivateView() const { return privateView_.get(); }
    MachineState* GetAttachedView() const { return attachedView_; }
    int32_t GetNestLevel() const { return nestLevel_; }

    // ---- Operations other parts of the system use ----------------------------------------
    // After a subprogram run: takes the child's state back (views merged, positions,
    // spindle and tool values, used offsets); the child then owns none of the shared
    // objects.
    void MergeFrom(GCodeParser& child);
    // -1100 (-1107 with forResume) while radius compensation is on.
    void CheckRadiusCompOff(bool forResume);
    // M50, M51, M53 switches (private view flags 15, 16, 22) and the M word with the state
    // as sub-code for the target.
    void SetMCodeFlag(int32_t m, bool state);
    // Blocks until the target has executed everything sent so far.
    void WaitForMachine();
    // Takes the machine's position, modal state and variables into the private view.
    void SyncFromMachine();
    // Takes the private view's position into the programmed position and the axis letter
    // variables, and the modal action from the G variable.
    void ReadbackPos();
    // Waits, then takes the back end's position into both views and hands the variables
    // and flags of the private view to the attached view.
    void ReadbackFromBackEnd();
    // WaitForMachine, SyncFromMachine, ReadbackPos.
    void Sync();

    // After a preview that drew past the soft limits or into the keep-out box: asks the
    // operator whether to start the program anyway (true for yes; true at once when the
    // preview had no such error). On the GUI thread; elsewhere the answer is no.
    bool ShowPreviewErrors();

    // ---- Operator prompts (GCodeParserAsk.cpp) ----------------------------------------------
    // The GUI thread, while the back end is paused and not busy: shows the posted question
    // and stores the answers (#0, or P0..P9 for several fields) into the view of the
    // interpreter that asked and into this parser's attached view. True when answered
    // (resume the run), false when cancelled or when no question was posted (break it).
    bool ShowAskDialog();
    // The question of a program breakpoint (M0, M1), posted for this parser's private view;
    // the caller then sends M0, which pauses the machine until the answer.
    void PrepareBreakpointPrompt();

private:
    // Token codes of keywords (also their bits in lineKeywords_; 12 sets none).
    enum Keyword : int32_t {
        KwCall = 1,
        KwIf = 2,
        KwElse = 3,
        KwEndif = 4,
        KwUntil = 5,
        KwRepeat = 6,
        KwNext = 7,
        KwPrint = 9,
        KwSkip = 10,
        KwRewind = 11,
        KwAssign = 12,
        KwOutput = 14,
        KwAskBool = 15,
        KwAskInt = 16,
        KwAskFlt = 17,
        KwAskMulti = 18,
        KwAskVal = 19,
        KwLogfile = 20,
        KwExit = 21,
        KwCls = 22,
    };

    void CopyFromParent(const GCodeParser& parent);

    // ---- Main loop (GCodeParser.cpp) --------------------------------------------------------
    // The start of a run at nesting level 0 and the event macro around a program.
    void PrepareTopLevel(bool hasStartLine, bool userMacro);
    void RunStartMacro(bool hasStartLine, bool userMacro);
    // The resume macro on disk and in the text (so that the run finds it when it calls
    // it); false when it is not there or cannot be read.
    bool LoadResumeMacro();
    // Ends a run that was refused before its start: the error at `line`, end state 3.
    void RefuseRun(int32_t code, int32_t line);
    // The end of the run from the count of tolerated errors on.
    void FinishRun(bool hasStopLine, bool userMacro, bool prepared);
    void FinishTopLevel(bool hasStopLine, bool userMacro, double resumeG);
    void HandleRunError(const Error_t& error);
    // Reports progress and polls for a stop.
    void ReportProgress(int32_t line);
    bool LineHasOnlyN();
    bool IsUserMacro() const;

    // ---- Reading a line (GCodeParserWords.cpp) ---------------------------------------------
    bool ReadToken(int32_t& code, int32_t& index, double& value);
    void SetVariable();
    void ApplyToken(int32_t code, int32_t index, double value);
    void ApplyGWord(double value);
    // The words of a line that take effect once the whole line is read (so that a line
    // refused while it is read changes no mode, and its modes hold for all its words):
    // the modal G words and an offset selected through #909, noted in the order written,
    // and the lengths (axis, centre and feed words), which take the line's units, distance
    // mode and offset.
    void NoteModeWord(int32_t g, bool fromVariable = false);
    // F, I, J, K; NoteAxisWord the axis words.
    void NoteLengthWord(char letter, double value);
    void NoteAxisWord(char letter, double value);
    void ApplyLineWords();
    // A line refused while it is read or carried out (for a word, a value, the arc's check,
    // the move, the feed, the travel; a stop is no refusal) leaves the modes its words named
    // as they were before it: units, distance mode, plane, work offset, tool length offset,
    // path mode and the cycles' return level, in this parser's view and, by the same
    // command words, at the target. The error handler ends compensation. Done once, from
    // ExecuteProgram's error handler; a failure on the way is logged, the refusal stands.
    void RestoreModesOfRefusedLine(int32_t code);
    void ApplyModeWord(int32_t g, bool fromVariable);
    void ApplyLengthWord(char letter, double value);
    // The line's own G20/G21 and G90/G91 while its words take effect, before they are
    // set in the view and sent; a read-back in between keeps them.
    void HoldLineUnitsAndDistance();
    // Runs a modal word that reads the machine's position back (an offset, the tool
    // length, the end of a scaling or rotation): the line's action stays as it was read.
    template <typename ReadBack>
    void KeepingLineAction(ReadBack readBack);
    void ApplyLWord(double value);
    void ApplySWord(double value);
    void SetModalGroup(int32_t group);
    void SetLetterAndSend(char letter, double value);
    void SetWordAndSend(char letter, int32_t number, double value);
    void SetWordUnbounded(char letter, double value);
    bool ReadIndexOrValue(int32_t& index, double& value);
    bool ReadSwitchState(double& value);
    void ReadIfCondition();
    void ReadCallTarget();
    void ReadSkipLabel();
    void ReadExitReason();
    void ExpectSemicolon();
    void ReadAsk(int32_t code);
    void FillPromptValues(std::string& text);
    void ReadLogfile();
    void ReadPrint();

    // ---- Executing a line (GCodeParserLine.cpp) ---------------------------------------------
    void ExecuteLine();
    void ExecuteKeyword();
    void ExecuteAction();
    void ExecuteModalMotion();
    // Refuses a cycle line the cycle macros cannot drill: outside the XY plane, under G91,
    // and the first of a series without Z, R or (for the dwelling cycles) P.
    void CheckCycleLine();
    // With the cycle's depth settled: refuses what the cycles cannot drill (R below Z, a
    // peck of 0 or less, G84 without the spindle clockwise, G86 and G88 without it turning,
    // G87), hands the macro its words, and the first cycle of a series of cycles in a row
    // notes the Z it began at.
    void BeginCycle();
    void ExecuteLetters();
    void ExecuteLCode();
    // L47, L48, L49: the surface map.
    void ExecuteSurfaceMapCommand(int32_t l);
    void ExecutePrint();
    void OpenLogfile();
    void SetOffsetFromVars();
    void FinishNonModalG53();

    // ---- G actions, modal words, motion and limits (GCodeParserMotion.cpp) ------------------
    void ExecuteGCode(int32_t action);
    void SendModalWord(int32_t g, bool on);
    void SetModalFlag(int32_t bit, bool on, int32_t g);
    void SetUnits(bool inch);
    void SetIncremental(bool on);
    void SetPathMode(bool continuous);
    void SetToolLengthOffset(bool on);
    void SetScalingMode(bool on);
    void SetRotationMode(bool on);
    void SetRadiusComp(int32_t g);
    void SelectOffset(int32_t g);
    void Dwell();
    void AddLine(double feed);
    // A failed limit test of a move (CheckLineKeepout, CheckArcKeepout). With `lineEnd` (the
    // line's end in program coordinates) a soft-limit result names the axis, the value and
    // the limit, as a word beyond the limits does.
    void ReportMoveCheck(int32_t result, const AxisVector* lineEnd = nullptr);
    void SetWordChecked(char letter, double& value, double lower, double upper);
    // SetWordChecked of a letter already marked in its line.
    void CheckWordRange(char letter, double& value, double lower, double upper);
    void SetAxisWord(char letter, double value);
    // The two halves of SetAxisWord: the letter (the machine has the axis, once in the
    // line) while the line is read, and the value.
    void MarkAxisWord(char letter);
    void ApplyAxisWord(char letter, double value);
    // Whether the wrapped linear axis's words turn the drum.
    bool WrapsOntoDrum() const;
    void HandleAxisLimitError(int32_t axis, char letter, double value, double offset, const Error_t& error);
    // "X=... = ... > axis limit ...": the program value, the offset to the machine's and the
    // limit it passes.
    void ShowAxisLimitMessage(int32_t axis, char letter, double value, double offset, bool above);
    void RecordPreviewError(const Error_t& error);
    void ShowRangeMessage(char letter, double value, double limit, bool above);

    // ---- Arcs, tangential knife, drum engraving, park move (GCodeParserArcs.cpp) -------------
    // An arc in its plane (GCodeParserArcs.cpp).
    struct ArcPath;
    void AddArc(bool clockwise);
    // Whether the line's arc from (sp, sq) to (ep, eq) in the plane of axes p and q is a
    // whole circle: its end, as read, is its start (IsReadAsStart, with half a unit of the
    // finest decimal the run has written; the start where the words put it, also where the
    // last arc's end moved onto its circle), or under G91 the plane's increments are zero.
    bool EndReadAsStart(int p, int q, double sp, double sq, double ep, double eq) const;
    // The number of an X, Y, Z, I, J or K word just read counts towards the finest decimal
    // the run writes.
    void NoteWrittenDecimals()
    {
        const std::string_view word = GetWordText();
        if (word.size() > 1) finestDecimals_ = std::max(finestDecimals_, WrittenDecimals(word.substr(1)));
    }
    // Breaks an arc on the drum into short lines.
    void AddDrumArc(const ArcPath& arc, double feed);
    // Turns the knife's C into the direction (degrees in the XY plane) before a cut; true
    // when a turn was output.
    bool InsertCTurn(double angle, bool force);
    void PenDown();
    // Runs the pen macro (or action) in the middle of a line without losing its target.
    template <typename Run>
    void KeepingTarget(Run run);
    // The axis letter variables take the programmed position over `divisor` (the unit
    // factor: in program units); with `exceptLineWords` the axis words of the line keep
    // their values.
    void StoreAxisLetters(double divisor, bool exceptLineWords);
    void MoveToParkPos();
    // The knife parts of G0 and G1: before a rapid (lifts a lowered knife), before a feed
    // move with the knife up (false: a plunge alone, deferred to the first cut).
    void PrepareKnifeRapid();
    bool PrepareKnifeFeed();
    // Turns the knife (and lowers a deferred knife) before a cut; returns whether the
    // cut keeps its programmed C.
    bool KnifeTurnBeforeLine();
    // The drum part of an axis word: a word of the wrapped axis becomes the rotary axis's.
    void MapDrumAxisWord(char& letter, double& value);
    // The letter a word of the wrapped axis is marked and stored under.
    char DrumWordLetter(char letter) const;

    // ---- Offsets, homing and positions of the G actions (GCodeParserGActions.cpp) ---------
    void SetWorkOffset();
    void HomeAxes();
    void SetCurrentPosition();
    // After a scaling or rotation changed: the view flag and the word for the target, the
    // offsets marked changed, and the position read back in the new coordinates.
    void FinishTransformationChange(int32_t bit, bool on, int32_t g);
    // Whether the line holds UNTIL, read already or still ahead (outside comments and
    // texts): the axis words of a probing move come before it.
    bool LineHasUntil() const;
    // The axis words of a line that moves nothing leave the programmed position as it was.
    void KeepPositionOfLine();

    // ---- M actions, subprograms and macro files (GCodeParserCalls.cpp) ----------------------
    void ExecuteM(int32_t m);
    void SetOutputWord(int32_t output, bool on);
    void UpdateToolLife();
    void DebugToolVars();
    // Runs a file in a child parser from `label`: the file is `path` alone when `file` is
    // empty, else the file in the folder `path`. True when it ran and ended normally (or
    // with EXIT); `loaded` tells whether the file could be read at all. `warn` marks a
    // macro file behind a code or an event: it is warned about when missing, the caller's
    // words and offset come back after it, and a move of it beyond the travel fails the
    // calling line as that line's own limit error. `opened`, when given, is the file
    // already opened for reading by the caller, who judged it: it is read from that
    // descriptor, not looked up again.
    struct OpenedFile {
        int fd = -1;
        int error = 0; // why it could not be opened, when fd is -1
    };
    bool ExecuteSubPrg(const std::string& path, const std::string& file, std::string label, bool warn,
                       bool* loaded = nullptr, const OpenedFile* opened = nullptr);
    // The letter words A..Z, P0..P9 and the cycle's z (#30..#66).
    static constexpr int FirstWordVar = 30;
    static constexpr int LastWordVar = 66;
    // Gives the words back as they were before a macro file ran.
    void RestoreWords(const std::array<double, LastWordVar - FirstWordVar + 1>& words);
    // Counts the soft-limit errors a child tolerated in a preview as this run's own.
    void TakeToleratedLimitErrors(const GCodeParser& child, uint32_t before);
    bool RunCodeMacro(char letter, int32_t number);
    bool RunMacro(const std::string& name);
    bool RunMFinish(int32_t m);
    void DoCall();
    void RunSubprogramOfLine();
    // The folder of the main program's file; empty for a direct text, which has none.
    std::string ProgramFolder() const;
    // ---- Tool selection (GCodeParserTools.cpp) ---------------------------------------------
    // Selects a tool of the tool table (place ToolRecord::AnyPlace: any place) and fills
    // the tool variables; false, with nothing changed, when the table has no such tool.
    // loadUseTime also loads the tool's use time into #929; setLetters sets the P, D and L
    // letters from the tool.
    bool TrySetTool(int32_t number, int32_t place, bool loadUseTime, bool setLetters);
    void LoadToolVars(const ToolRecord& tool, bool loadUseTime);
    // L52: the tool variables back into the tool table and its file.
    void StoreToolVars();
    // After a tool-change macro that failed or was stopped: the tool `number` again.
    void ResetToolAfterMacro(int32_t number);
    // The first step of M6 and M66; true when the change is complete already (mode 2).
    bool BeginToolChange(const CommandWord& word);
    // L51: the current tool again from the table.
    void ReselectTool();

    // ---- Block keywords (GCodeParserBlocks.cpp) --------------------------------------------
    void DoIf();
    void DoElse();
    // Passes over the lines up to the matching `stopKeyword` (KwElse or KwEndif).
    void SkipBlock(int32_t stopKeyword);
    void DoRepeat();
    void DoNext();
    // The block keyword that opens the current line (an N word passed over), scanned past;
    // 0 for any other line.
    int32_t ReadBlockKeyword();
    // True when nothing but blanks and comments follows on the line.
    bool RestOfLineEmpty();

    // ---- Operator prompts (GCodeParserAsk.cpp) ----------------------------------------------
    void ExecuteAsk(int32_t keyword);
    // The value of I or J as the line wrote it.
    double AskLetter(char letter) const;
    // Posts the pending question and pauses the machine with M0 until it is answered.
    void PostPrompt();
    // After the machine's wait for the operator (M0, M1, a question): when the machine put
    // the torch, beam or jet out meanwhile (BackEnd::stateToolOut), the resume macro lights
    // it again where the tool stands (#0 the state as the program has it, #2 1: at once),
    // before the program goes on; -1108 when there is none.
    void RelightAfterWait();
    // The flags of the machine the run drives (0 without one).
    std::uint32_t MachineFlags() const;


    // ---- Helpers ------------------------------------------------------------------------
    bool HasLetter(char letter) const { return (lineLetters_ & LetterBit(letter)) != 0; }
    void MarkLetter(char letter) { lineLetters_ |= LetterBit(letter); }
    void UnmarkLetter(char letter) { lineLetters_ &= ~LetterBit(letter); }
    bool HasKeyword(int32_t code) const { return (lineKeywords_ & KeywordBit(code)) != 0; }
    bool HasAxisWord() const;
    static uint32_t LetterBit(char letter) { return uint32_t{1} << (letter - 'A'); }
    static uint32_t KeywordBit(int32_t code) { return uint32_t{1} << code; }
    // The drilling cycles, whose Z stays with them.
    static bool IsCycle(int32_t g) { return g == 73 || (g >= 81 && g <= 89); }
    double LetterVar(char letter) const;
    void SendCmd(const CommandWord& word);
    int32_t ExecLevel() const;
    bool RadiusCompActive() const;

    // ---- Radius compensation (GCodeParserRadiusComp.cpp) ------------------------------------
    // What the stage needs of this parser: its views and its error raising.
    RadiusComp::Host RadiusCompHost();
    // Switches an active stage off at once, dropping its held segment (error handler).
    void EndRadiusCompAtOnce();
    // The end of the run at level 0: the stage goes unless it is kept for a resume.
    void ReleaseRadiusComp();
    // A resumed run inside a compensated contour: the kept stage is spliced in again.
    void ResumeRadiusComp();
    // The G41/G42 (g) of a lead-in that a resumed run sends again: the stage already
    // compensates to that side.
    bool RepeatsResumedRadiusComp(int32_t g) const;
    // A subprogram's parser takes over the caller's target slot for the stage, and gives
    // it back (with a stage it created) when it is merged or destroyed.
    void TakeTargetFromParent(GCodeParser& parent);
    void ReturnTargetToParent();

    // ---- Fields ---------------------------------------------------------------------------
    std::unique_ptr<MachineState> privateView_;
    MachineState* attachedView_ = nullptr;
    FrontEnd* target_ = nullptr;
    // The machine the run drives: the target given to AttachMachine when it is a back end
    // (a subprogram's parser takes its caller's). The run asks it, not the active one,
    // about its stop: a preview or a run-from preparation has none.
    BackEnd* machine_ = nullptr;
    CallBackHook* progressHook_ = nullptr;
    // The target last asked for a back end by ReportProgress, and the answer: the cast is
    // made again only when the target changes.
    FrontEnd* progressTarget_ = nullptr;
    BackEnd* progressBackEnd_ = nullptr;
    // The stage in use: this parser's own, or its caller's lent to it.
    RadiusComp* radiusComp_ = nullptr;
    // The stage this parser created (a main program, or a subprogram whose G41 came
    // first; its caller takes it over at the merge).
    std::unique_ptr<RadiusComp> ownedRadiusComp_;
    // A subprogram's parser: its caller, which gets the target pointer back at the merge.
    GCodeParser* caller_ = nullptr;
    // G41 or G42 read in the current line (0: none), started when the line is read.
    int32_t radiusCompWord_ = 0;
    // G20/G21 and G90/G91 of the current line (0: none), set once the line is read.
    int32_t lineUnitsWord_ = 0;
    int32_t lineDistanceWord_ = 0;
    // The other words of the current line that wait for the whole line (ApplyLineWords).
    struct ModeWord {
        int32_t g;
        bool fromVariable; // #909: the offset 53 + its value
        WordSpan span;
    };
    struct LengthWord {
        char letter;
        double value; // as written
        WordSpan span;
    };
    std::vector<ModeWord> lineModeWords_;
    // The modes before the current line, and whether it is being read or carried out (from
    // ExecuteProgram's loop): what a refused line gives back.
    struct LineModes {
        uint32_t flags = 0; // of the private view
        int32_t offset = 0; // the work offset's number
        int32_t plane = 0;
        bool cycleReturnToR = false;
    };
    LineModes modesBeforeLine_;
    bool lineUnderway_ = false;
    // Each of F, I, J, K and the nine axis letters once in a line at most.
    std::array<LengthWord, 16> lineLengthWords_{};
    size_t lineLengthCount_ = 0;
    uint32_t offsetsUsed_ = 0;
    int32_t offsetBit_ = 15;
    int32_t nestLevel_ = 0;
    std::vector<double> callArgs_;
    int32_t startLine_ = 0;
    int32_t stopLine_ = 0;
    uint32_t lineLetters_ = 0;
    uint32_t lineKeywords_ = 0;
    uint32_t lineGroups_ = 0;
    int32_t plane_ = 0;
    bool incremental_ = false;
    bool skipLines_ = false;
    bool useToolS_ = false;
    bool useToolF_ = false;
    bool singleStep_ = false;
    double toolDefaultS_ = 0.0;
    double toolMaxRpm_ = 0.0;
    int32_t actionCode_ = -1;
    int32_t mCode_ = 0;
    int32_t lCode_ = 0;
    AxisVector programmedPos_;
    AxisVector increments_;
    AxisVector previousPos_;
    // The most digits after the point among the coordinate words (X, Y, Z, I, J, K) the run
    // has read so far, its own and those of the files it called; -1 before the first.
    int32_t finestDecimals_ = -1;
    // The last arc whose end moved onto its circle: where it moved (X, Y, Z) and where its
    // words put it. While the programmed position stays there, the next arc starts, as
    // read, where those words put it.
    struct MovedArcEnd {
        bool valid = false;
        double to[3] = {};
        double written[3] = {};
    };
    MovedArcEnd movedArcEnd_;
    double cycleZ_ = 0.0;
    // The drilling cycles' return level (G98: the level the series began at, G99: the R
    // plane) and the series of cycles in a row: the Z at which its first cycle began.
    bool cycleReturnToR_ = false;
    bool inCycleSeries_ = false;
    double cycleSeriesZ_ = 0.0;
    // A line of words without a G code ended a series of cycles: the modal action is gone.
    bool seriesEndedByWords_ = false;
    double lastSpindleSpeed_ = 0.0;
    double unitFactor_ = 1.0;
    uint32_t savedViewFlags_ = 0;
    AxisVector lastPosition_;
    double runFromFeed_ = 0.0;
    bool runFromApproach_ = false;
    bool outputState_ = false;
    bool resumeArc_ = false;
    bool keepRadiusComp_ = false;
    bool directText_ = false;
    bool penDownPending_ = false;
    std::string label_;
    std::string callFile_;
    std::string message_;
    FileFailure fileFailure_;
    std::string text_;
    // The quoted text of the line's EXIT: the run ends as failed with it as its message.
    std::optional<std::string> exitReason_;
    std::string promptText2_;
    std::string promptText3_;
    std::string promptTitle_;
    std::string programName_;
    Condition condition_;
    int32_t endState_ = EndOfFile;
    int32_t repeatLine_ = 0;
    int32_t repeatCount_ = 0;
    uint32_t previewErrorCount_ = 0;
    uint32_t previewErrorFlags_ = 0;
    bool limitErrorOnLine_ = false;
    // The run ended with an error (not only with soft-limit errors a preview tolerated).
    bool runFailed_ = false;
    bool limitErrorOnPrevLine_ = false;
    bool feedClampShown_ = false;
    bool speedClampShown_ = false;
    bool inToolMacro_ = false;
    bool inHomingMacro_ = false;
    bool drumYZeroed_ = false;
    bool g53Pending_ = false;
    bool g53MotionDone_ = false;
    int32_t g53PrevOffset_ = 53;
    int32_t printMode_ = 0;
    std::vector<int32_t> ifStack_;
    // The first and last text line of the main program's file: only its lines are
    // reported to the target (children inherit them).
    int32_t mainFirstLine_ = 1;
    int32_t mainLastLine_ = 0;
    // Lines executed since the progress hook last heard from the run.
    int32_t linesSincePoll_ = 0;
    // Whether any token was read in the current line (N must come first).
    bool tokenRead_ = false;
};
