// Executing a line and synchronising with the machine: the second phase of a program
// line, and the waits and read-backs around what the machine really did.

#include "interpreter/GCodeParser.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiThread.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "interpreter/ProgramLogFile.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/SurfaceMapping.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {



// Replaces every "%appdata%" by the user data folder.
std::string ExpandAppData(std::string name)
{
    static constexpr std::string_view token = "%appdata%";
    const std::string folder = GetUserDataDir();
    for (size_t at = name.find(token); at != std::string::npos; at = name.find(token, at + folder.size()))
        name.replace(at, token.size(), folder);
    return name;
}

} // namespace

void GCodeParser::ExecuteLine()
{
    privateView_->SetPosition(programmedPos_);
    if (skipLines_) {
        const bool keep = HasLetter('M') && (mCode_ == 6 || mCode_ == 66 || mCode_ == 30 || mCode_ == 2);
        if (!keep) return;
    }
    // An N word alone never makes a line one with words.
    UnmarkLetter('N');

    if ((lineKeywords_ & ~KeywordBit(KwUntil)) != 0)
        ExecuteKeyword();
    else if (HasLetter('G'))
        ExecuteAction();
    else if (HasAxisWord())
        ExecuteModalMotion();
    else if (lineLetters_ != 0)
        ExecuteLetters();

    FinishNonModalG53();
    // Any other action ends a series of drilling cycles; lines without one (a comment,
    // a plane) leave it going.
    if (!IsCycle(actionCode_)) inCycleSeries_ = false;
    previousPos_ = programmedPos_;
}

void GCodeParser::CheckCycleLine()
{
    // The cycle macros drill along Z to absolute depths.
    if (plane_ != 0) ThrowError(InterpreterError::CycleNotXYPlane);
    if (incremental_) ThrowError(InterpreterError::CycleIncremental);
    if (inCycleSeries_) return;
    // A new series takes nothing from before it: not the depth or the dwell of an earlier
    // series, nor an R that an arc or a macro left in the R word.
    if (!HasLetter('Z')) ThrowError(InterpreterError::CycleZMissing);
    if (!HasLetter('R')) ThrowError(InterpreterError::CycleRMissing);
    if (!HasLetter('P')) {
        if (actionCode_ == 82 || actionCode_ == 86 || actionCode_ == 88 || actionCode_ == 89)
            ThrowError(InterpreterError::PArgumentMissing);
        // Tapping without P waits nothing at the bottom.
        if (actionCode_ == 84) SetLetterAndSend('P', 0.0);
    }
}

void GCodeParser::BeginCycle()
{
    // What the cycles cannot drill, with the cycle's depth settled: refused here, before
    // the macro moves anything, with what to change.
    const double r = LetterVar('R') * unitFactor_;
    if (r < cycleZ_) ThrowError(InterpreterError::CycleRBelowZ);
    if ((actionCode_ == 73 || actionCode_ == 83) && !(LetterVar('Q') > 0.0))
        ThrowError(InterpreterError::CyclePeckNotAboveZero);
    const bool clockwise = privateView_->TestFlag(SpindleCwFlag);
    if (actionCode_ == 84 && !clockwise) ThrowError(InterpreterError::TappingNeedsClockwise);
    if ((actionCode_ == 86 || actionCode_ == 88) && !clockwise && !privateView_->TestFlag(SpindleCcwFlag))
        ThrowError(InterpreterError::BoringNeedsSpindle);
    if (actionCode_ == 87) ThrowError(InterpreterError::BackBoringNotSupported);

    // The macro takes the hole from the axis letters: those the line leaves out hold the
    // position in the program's units since the last read-back, and take it as the
    // line's own words hold theirs, in millimetres (degrees for a rotary axis).
    StoreAxisLetters(1.0, true);
    SetLetterAndSend('z', cycleZ_);
    if (inCycleSeries_) return;
    inCycleSeries_ = true;
    cycleSeriesZ_ = previousPos_[2];
}

void GCodeParser::ExecuteKeyword()
{
    const uint32_t keywords = lineKeywords_ & ~KeywordBit(KwUntil);
    // Alone: no marked letter and no other keyword in the line.
    const auto alone = [&](int32_t code) { return lineLetters_ == 0 && keywords == KeywordBit(code); };
    const auto has = [&](int32_t code) { return (keywords & KeywordBit(code)) != 0; };

    if (has(KwOutput)) {
        if (!alone(KwOutput)) ThrowError(InterpreterError::OutputNotAlone);
        SetOutputWord(mCode_, outputState_);
    } else if (has(KwIf)) {
        if (!alone(KwIf)) ThrowError(InterpreterError::IfNotAlone);
        DoIf();
    } else if (has(KwElse)) {
        if (!alone(KwElse)) ThrowError(InterpreterError::IfNotAlone);
        DoElse();
    } else if (has(KwEndif)) {
        if (!alone(KwEndif)) ThrowError(InterpreterError::IfNotAlone);
        if (ifStack_.empty()) ThrowError(InterpreterError::EndifWithoutIf);
        ifStack_.pop_back();
    } else if (has(KwCall)) {
        if (HasLetter('G') || HasLetter('M') || keywords != KeywordBit(KwCall))
            ThrowError(InterpreterError::CallCombined);
        DoCall();
    } else if (has(KwSkip)) {
        if (!alone(KwSkip)) ThrowError(InterpreterError::JumpNotAlone);
        // A missing label is reported at the SKIP, not at the end of the file.
        const int32_t line = GetCurrentLine();
        if (!SeekLabel(label_, true)) {
            SeekLine(line);
            ThrowError(ParseError::LabelNotFound);
        }
    } else if (has(KwRewind)) {
        if (!alone(KwRewind)) ThrowError(InterpreterError::JumpNotAlone);
        Rewind();
    } else if (has(KwExit)) {
        if (exitReason_) ThrowError(InterpreterError::ExitWithReason);
        endState_ = EndExit;
    } else if (has(KwCls)) {
        if (MessageSink* list = TheMessageList.load()) list->Clear();
    } else if (has(KwPrint)) {
        if (lineLetters_ != 0 || keywords != KeywordBit(KwPrint)) ThrowError(InterpreterError::PrintCombined);
        ExecutePrint();
    } else if (has(KwRepeat)) {
        if (lineLetters_ != 0 || keywords != KeywordBit(KwRepeat)) ThrowError(InterpreterError::RepeatNotAlone);
        DoRepeat();
    } else if (has(KwNext)) {
        if (lineLetters_ != 0 || keywords != KeywordBit(KwNext)) ThrowError(InterpreterError::RepeatNotAlone);
        DoNext();
    } else if (has(KwAskBool) || has(KwAskInt) || has(KwAskFlt) || has(KwAskMulti) || has(KwAskVal)) {
        const uint32_t others = lineLetters_ & ~(LetterBit('I') | LetterBit('J') | LetterBit('P'));
        const bool single = (keywords & (keywords - 1)) == 0;
        if (others != 0 || !single) ThrowError(InterpreterError::AskCombined);
        // A preview does not ask.
        if (ExecLevel() > ExecLevelPreview) ExecuteAsk(std::countr_zero(keywords));
    } else if (has(KwLogfile)) {
        if (lineLetters_ != 0 || keywords != KeywordBit(KwLogfile)) ThrowError(InterpreterError::LogfileCombined);
        OpenLogfile();
    }
}

void GCodeParser::ExecuteAction()
{
    seriesEndedByWords_ = false;
    const int32_t action = actionCode_;
    const int32_t m = mCode_;
    bool lateFinish = false;
    if (HasLetter('M')) {
        // The M takes effect before the motion of its line. Its macro ends with a
        // read-back from the machine, after which the line's words (an arc's R, which is
        // not sent, among them) stand as they were read.
        const AxisVector programmed = programmedPos_;
        const bool resuming = resumeArc_;
        std::array<double, 26> words{};
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (HasLetter(letter)) words[static_cast<size_t>(letter - 'A')] = LetterVar(letter);
        switch (m) {
        case 3:
        case 4:
        case 5:
            lateFinish = action == 0;
            ExecuteM(m);
            if (!lateFinish) RunMFinish(m);
            break;
        case 7:
        case 8:
        case 9: ExecuteM(m); break;
        default: ThrowError(InterpreterError::MultipleMCodes);
        }
        if (resumeArc_ && !resuming) {
            // The read-back after the M's macro took this line's own G2/G3 for an arc to
            // resume: the arc starts where the tool stands, as it would without the M.
            resumeArc_ = false;
            previousPos_ = programmedPos_;
        }
        actionCode_ = action;
        programmedPos_ = programmed;
        privateView_->SetPosition(programmedPos_);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (HasLetter(letter)) privateView_->SetLetterVar(letter, words[static_cast<size_t>(letter - 'A')]);
    }
    const bool cycle = IsCycle(actionCode_);
    const bool send = cycle || actionCode_ <= 4;
    if (send) SetLetterAndSend('G', actionCode_);
    if (cycle) {
        CheckCycleLine();
        // Within a series a cycle without Z drills to the last cycle's depth.
        if (!HasLetter('Z')) SetAxisWord('Z', cycleZ_ / unitFactor_);
        cycleZ_ = LetterVar('Z');
        BeginCycle();
    }
    ExecuteGCode(actionCode_);
    // After a cycle the program goes on from where its macro left the tool (its return
    // level), not from the hole's depth: the cycle's Z stays for a repeat only.
    if (cycle) actionCode_ = action;
    if (!send) {
        actionCode_ = -1;
        SetLetterAndSend('G', -1.0);
    }
    if (lateFinish) RunMFinish(m);
}

void GCodeParser::ExecuteModalMotion()
{
    if (actionCode_ < 0)
        ThrowError(seriesEndedByWords_ ? InterpreterError::CycleSeriesEnded : InterpreterError::NoModalAction);
    const int32_t action = actionCode_;
    const bool cycle = IsCycle(action);
    if (cycle) {
        CheckCycleLine();
        if (HasLetter('Z')) {
            cycleZ_ = LetterVar('Z');
            UnmarkLetter('Z');
        }
        // A repeated cycle keeps its depth, and a new one stays for the next.
        SetAxisWord('Z', cycleZ_ / unitFactor_);
        BeginCycle();
    }
    ExecuteGCode(action);
    if (cycle) actionCode_ = action;
}

void GCodeParser::ExecuteLetters()
{
    // A line of words without a G code ends the modal action; axis words after it are
    // refused, and for a series of cycles the refusal says why.
    seriesEndedByWords_ = seriesEndedByWords_ || IsCycle(actionCode_);
    actionCode_ = -1;
    SetLetterAndSend('G', -1.0);
    if (HasLetter('M')) {
        switch (mCode_) {
        case 2: endState_ = nestLevel_ > 0 ? EndFromSub : EndReturn; break;
        case 3:
        case 4:
        case 5:
            ExecuteM(mCode_);
            RunMFinish(mCode_);
            break;
        case 30: endState_ = EndRewound; break;
        case 98: RunSubprogramOfLine(); break;
        case 99:
            if (nestLevel_ == 0) ThrowError(InterpreterError::ReturnInMain);
            endState_ = EndReturn;
            break;
        default:
            ExecuteM(mCode_);
            if (mCode_ == 6 && TheGeneralConfig.ToolChangeMode == 0 && TheGeneralConfig.AlwaysG79) ExecuteGCode(79);
            break;
        }
        return;
    }
    if (HasLetter('L') && (ExecLevel() > ExecLevelPreview || lCode_ == 51)) ExecuteLCode();
}

void GCodeParser::ExecuteLCode()
{
    switch (lCode_) {
    case 47:
    case 48:
    case 49: ExecuteSurfaceMapCommand(lCode_); break;
    case 51: ReselectTool(); break;
    case 52: StoreToolVars(); break;
    case 53: SetOffsetFromVars(); break;
    default: break; // L0 synchronised while the line was read
    }
}

void GCodeParser::ExecuteSurfaceMapCommand(int32_t l)
{
    if (l == 47) {
        // The grid from P0..P5: the corners, then the number of points in X and Y.
        const auto p = [this](int n) { return privateView_->GetWordVar('P', n); };
        if (!TheSurfaceMapping.SetBoundaries(p(0), p(1), p(2), p(3), TruncateToInt(p(4)), TruncateToInt(p(5))))
            ThrowError(InterpreterError::OutOfRange);
    } else if (l == 48) {
        TheSurfaceMapping.SetValue(TruncateToInt(LetterVar('I')), TruncateToInt(LetterVar('J')), LetterVar('Z'));
    } else {
        CommandWord word('L', 49);
        word.subCode = LetterVar('K') != 0.0 ? 1 : 0;
        SendCmd(word);
        privateView_->SetOffsetsDirty();
        attachedView_->SetOffsetsDirty();
        Sync();
        // "SpindleMapping.txt" is the window thread's: a run on a machine's worker hands the
        // save over, and it writes the map as it stands then.
        RunOnGuiThread([] { TellIfNotSaved(TheSurfaceMapping.WriteToParaFile(), SpindleMappingFile); });
    }
}

void GCodeParser::ExecutePrint()
{
    if (ExecLevel() > ExecLevelPreview) {
        if (printMode_ == 1) {
            if (!ProgramLogFile::IsOpen() || !ProgramLogFile::WriteLine(text_))
                ThrowError(InterpreterError::LogfileNotOpen);
        } else {
            PrintProgramText(text_);
        }
    }
    text_.clear();
}

void GCodeParser::OpenLogfile()
{
    if (ProgramLogFile::IsOpen()) ThrowError(InterpreterError::LogfileOpen);
    if (printMode_ != 0 && printMode_ != 1) ThrowError(InterpreterError::OutOfRange);
    const std::string name = ExpandAppData(text_);
    ProgramLogFile::Places places;
    if (!directText_) {
        places.programFolder = GetProgramFolder();
        places.programFile = GetProgramFile();
    }
    places.dataFolder = GetUserDataDir();
    places.ownFolders = {GetMacroDir(), GetIconDir(), GetResourcesDir(), GetMachineDataDir()};
    // A program may write its own log, never a file something else relies on: a refused
    // name is told in a preview already, which opens nothing (so its PRINT >1 writes
    // nothing).
    const std::string refusal = ExecLevel() > ExecLevelPreview ? ProgramLogFile::Open(name, printMode_ == 1, places)
                                                               : ProgramLogFile::Check(name, places);
    if (!refusal.empty()) {
        LogMessage(LogAlwaysMessage, "LOGFILE %s refused: %s", name.c_str(), refusal.c_str());
        ThrowError(InterpreterError::LogfileNotOpen);
    }
}

void GCodeParser::SetOffsetFromVars()
{
    AxisVector offset;
    for (int axis = 0; axis < NumAxes; ++axis) offset[axis] = privateView_->GetVar(900 + axis);
    const double selected = privateView_->GetVar(909);
    // L53 sets the offset of G54..G59; G53, the machine coordinates, has none to set.
    if (!(selected >= 1.0 && selected < 7.0)) ThrowError(InterpreterError::OutOfRange);
    const int32_t n = TruncateToInt(selected);
    privateView_->SetCurrTransNum(n);
    if (n > 0 && privateView_->TestFlag(ToolLengthOffsetFlag)) offset[2] += privateView_->GetCurrToolLength();
    privateView_->SetCurrOffsetGlobal(offset);
    privateView_->PutCurrOffsetToFile();
    SelectOffset(53 + n);
}

void GCodeParser::FinishNonModalG53()
{
    if (!g53Pending_) return;
    LogMessage(LogTrajectoryMessage, "ExecuteLine nonmodalG53");
    if (TheGeneralConfig.ModalG53 == 1) {
        if (!g53MotionDone_) ThrowError(InterpreterError::NonModalG53WithoutMove);
        LogMessage(LogTrajectoryMessage, "ExecuteLine Set prevOffset");
        SelectOffset(g53PrevOffset_);
        ReadbackPos();
    }
    g53Pending_ = false;
}

// ---- Synchronising with the machine ---------------------------------------------------

void GCodeParser::WaitForMachine()
{
    LogMessage(LogBufferWarning, "WaitForMachine() start");
    target_->WaitIdle();
    LogMessage(LogBufferWarning, "WaitForMachine() end");
}

void GCodeParser::SyncFromMachine()
{
    // While the radius compensation holds a segment back, the machine stands on the
    // offset path behind the program: the interpreter keeps its own position, modal
    // action and compensation flags.
    const bool compensating = RadiusCompActive();
    const AxisVector programPosition = privateView_->GetPosition();
    const double programAction = LetterVar('G');
    const uint32_t compensationFlags =
        privateView_->GetFlags() & ((uint32_t{1} << RadiusCompLeftFlag) | (uint32_t{1} << RadiusCompRightFlag));
    if (!compensating) {
        const double tolerance = TheMachineConfig.PositionTolerance;
        const AxisVector machine = attachedView_->GetCurrentTransformation().ToProgram(target_->GetPosition());
        if ((machine - attachedView_->GetPosition()).Length() > tolerance) attachedView_->SetPosition(machine);
    }
    privateView_->Merge(*attachedView_);
    if (compensating) {
        privateView_->SetPosition(programPosition);
        privateView_->SetLetterVar('G', programAction);
        privateView_->SetFlags(privateView_->GetFlags() | compensationFlags);
    }
    privateView_->CopyVars(*attachedView_, 30, MinGlobal);
    incremental_ = privateView_->TestFlag(IncrementalFlag);
    unitFactor_ = privateView_->TestFlag(InchFlag) ? MillimetresPerInch : 1.0;
    // Within a line (an offset word): the line's own units and distance mode, set once
    // all its words took effect.
    HoldLineUnitsAndDistance();
}

void GCodeParser::ReadbackPos()
{
    const double tolerance = TheMachineConfig.PositionTolerance;
    const AxisVector position = privateView_->GetPosition();
    if ((position - programmedPos_).Length() > tolerance) programmedPos_ = position;
    StoreAxisLetters(unitFactor_, false);
    actionCode_ = TruncateToInt(LetterVar('G'));
    resumeArc_ = actionCode_ == 2 || actionCode_ == 3;
    if (resumeArc_) {
        previousPos_ = AxisVector::FromPoint(privateView_->GetMotionStart());
        LogMessage(LogPositionError, "ReadbackPos ResumeArc lastPos=(%f,%f,%f)", previousPos_[0], previousPos_[1],
                   previousPos_[2]);
    } else {
        previousPos_ = programmedPos_;
        LogMessage(LogPositionMessage, "ReadbackPos = (%f,%f,%f) G=%d", previousPos_[0], previousPos_[1],
                   previousPos_[2], actionCode_);
    }
    cycleZ_ = LetterVar('z');
}

void GCodeParser::StoreAxisLetters(double divisor, bool exceptLineWords)
{
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis)) continue;
        const std::string name = TheAxisAssignment.GetAxisName(axis);
        if (!name.empty() && !(exceptLineWords && HasLetter(name[0])))
            privateView_->SetLetterVar(name[0], programmedPos_[axis] / divisor);
    }
}

void GCodeParser::ReadbackFromBackEnd()
{
    WaitForMachine();
    if (auto* backEnd = dynamic_cast<BackEnd*>(target_)) {
        const AxisVector position =
            attachedView_->GetCurrentTransformation().ToProgram(backEnd->GetCurrentPosition());
        if ((position - attachedView_->GetPosition()).Length() > TheMachineConfig.PositionTolerance) {
            attachedView_->SetPosition(position);
            privateView_->SetPosition(position);
        }
    }
    if (attachedView_->TestFlag(ThcEnableFlag)) privateView_->SetVar(981, attachedView_->GetVar(981));
    attachedView_->CopyVars(*privateView_, 0, MinGlobal);
    attachedView_->SetFlags(privateView_->GetFlags());
    ReadbackPos();
}

void GCodeParser::Sync()
{
    WaitForMachine();
    SyncFromMachine();
    ReadbackPos();
}
