#include "interpreter/GCodeParser.h"

#include "core/Assert.h"
#include "core/ErrorText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "interpreter/AskPrompt.h"
#include "interpreter/Formula.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "interpreter/MessageFormat.h"
#include "interpreter/ProgramLogFile.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/ToolTypes.h"
#include "runctl/TextControl.h"

#include <cmath>

namespace {

// The hook hears from a run at least this often (executed lines), so that a loop without
// motion, which never waits for the machine, still notices a stop.
constexpr int32_t PollEveryLines = 1000;
constexpr int32_t ProgressEveryLine = 1000;

// Execution phase of the target after a stop (between program and end macro).
constexpr int ExecModeStopped = 2;

} // namespace

// ---- Construction ---------------------------------------------------------------------

GCodeParser::GCodeParser()
{
    SetNestLevel(0);
}

GCodeParser::GCodeParser(const std::string& directText) : FileParser(directText)
{
    SetNestLevel(0);
    directText_ = true;
}

GCodeParser::GCodeParser(GCodeParser& parent) : FileParser(&parent)
{
    SetNestLevel(parent.nestLevel_ + 1);
    AttachMachine(parent.target_, parent.privateView_.get());
    CopyFromParent(parent);
    TakeTargetFromParent(parent);
}

GCodeParser::~GCodeParser()
{
    ReturnTargetToParent();
    if (nestLevel_ == 0 && ProgramLogFile::IsOpen()) ProgramLogFile::Close();
    // A question this program left behind is not asked any more.
    if (nestLevel_ == 0) PendingPrompt.Withdraw(GetText());
}

void GCodeParser::CopyFromParent(const GCodeParser& parent)
{
    attachedView_ = parent.attachedView_;
    machine_ = parent.machine_;
    progressHook_ = parent.progressHook_;
    radiusComp_ = parent.radiusComp_;
    programmedPos_ = parent.programmedPos_;
    previousPos_ = parent.previousPos_;
    lastSpindleSpeed_ = parent.lastSpindleSpeed_;
    toolDefaultS_ = parent.toolDefaultS_;
    toolMaxRpm_ = parent.toolMaxRpm_;
    inToolMacro_ = parent.inToolMacro_;
    inHomingMacro_ = parent.inHomingMacro_;
    drumYZeroed_ = parent.drumYZeroed_;
    finestDecimals_ = parent.finestDecimals_;
    movedArcEnd_ = parent.movedArcEnd_;
    mainFirstLine_ = parent.mainFirstLine_;
    mainLastLine_ = parent.mainLastLine_;
    if (privateView_) privateView_->SetLetterVar('G', -1.0);
}

double GCodeParser::ReadVariable()
{
    const int32_t number = ReadVariableRef(*this);
    if (!privateView_) ThrowError(ParseError::NumberExpected);
    const double value = privateView_->GetVar(number);
    if (IsLogEnabled(LogBufferInfo))
        LogMessage(LogBufferInfo, "ReadVariable() view=%s val=%f", privateView_->GetName().c_str(), value);
    return value;
}

void GCodeParser::Reset()
{
    lineLetters_ = 0;
    lineKeywords_ = 0;
    lineGroups_ = 0;
    plane_ = 0;
    incremental_ = false;
    skipLines_ = false;
    useToolS_ = false;
    useToolF_ = false;
    singleStep_ = false;
    resumeArc_ = false;
    keepRadiusComp_ = false;
    directText_ = false;
    penDownPending_ = false;
    startLine_ = 0;
    stopLine_ = 0;
    endState_ = EndOfFile;
    repeatLine_ = 0;
    repeatCount_ = 0;
    // A rewound program has no block open (an IF whose part ran into a REWIND).
    ifStack_.clear();
    printMode_ = 0;
    g53Pending_ = false;
    lastSpindleSpeed_ = 0.0;
    toolDefaultS_ = 0.0;
    toolMaxRpm_ = 0.0;
    runFromFeed_ = 0.0;
    runFromApproach_ = false;
    savedViewFlags_ = 0;
    actionCode_ = -1;
    cycleReturnToR_ = false;
    inCycleSeries_ = false;
    seriesEndedByWords_ = false;
    unitFactor_ = 1.0;
    offsetBit_ = 15;
    finestDecimals_ = -1;
    movedArcEnd_ = MovedArcEnd();
    // A lent compensation stage is forgotten; the parser's own stays with it (it may still
    // be spliced in, and it is reused by the next G41/G42).
    radiusComp_ = ownedRadiusComp_.get();
}

// ---- Setting up a run -----------------------------------------------------------------

void GCodeParser::SetNestLevel(int32_t level)
{
    Reset();
    nestLevel_ = level;
    if (level > MaxNestLevel) ThrowError(InterpreterError::NestingTooDeep);
}

void GCodeParser::NewMainText(const std::string& path)
{
    SetNestLevel(0);
    NewMainFile(path);
    programName_ = "Main";
}

void GCodeParser::AttachMachine(FrontEnd* target, MachineState* view)
{
    target_ = target;
    machine_ = dynamic_cast<BackEnd*>(target);
    privateView_.reset();
    privateView_ = MachineState::Copy(*view, ".parser");
    attachedView_ = view;
    progressHook_ = nullptr;
    progressTarget_ = nullptr;
    progressBackEnd_ = nullptr;
    TrySetTool(TruncateToInt(privateView_->GetVar(920)), TruncateToInt(privateView_->GetVar(921)), false, false);
}

void GCodeParser::SetProgressUpdate(CallBackHook* hook)
{
    progressHook_ = hook;
}

void GCodeParser::SetRunContext(int32_t startLine, int32_t stopLine)
{
    startLine_ = startLine;
    stopLine_ = stopLine;
}

void GCodeParser::SetRunFrom(double feed, bool approach)
{
    runFromFeed_ = feed;
    runFromApproach_ = approach;
}

void GCodeParser::SetGuiOption(bool singleStep)
{
    singleStep_ = singleStep;
}

void GCodeParser::ResetUsedOffsets()
{
    offsetsUsed_ = 0;
    offsetBit_ = 15;
}

// ---- Run ------------------------------------------------------------------------------

bool GCodeParser::IsUserMacro() const
{
    const std::string name = GetFileName();
    return directText_ && name.size() == 10 && name.compare(0, 4, "User") == 0 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
}

int32_t GCodeParser::ExecuteProgram(const std::string& label)
{
    CORVA_ASSERT_MSG(target_ && privateView_ && attachedView_, "ExecuteProgram needs AttachMachine first");
    if (!target_ || !privateView_ || !attachedView_) return EndStopped;
    skipLines_ = false;
    useToolS_ = false;
    useToolF_ = false;
    const bool hasStartLine = startLine_ != 0;
    const bool hasStopLine = stopLine_ != 0;
    const bool userMacro = IsUserMacro();
    bool prepared = false;

    LogMessage(LogOffsetsMessage, "ExecuteProgram enter mdi=%d nest=%d", directText_ ? 1 : 0, nestLevel_);
    ResetScan();
    fileFailure_ = FileFailure();
    runFailed_ = false;
    lineUnderway_ = false;
    try {
        // A file with a line beyond the reader's limit does not run at all.
        CheckLineLengths();
        // Kept here: REWIND resets the members while the loop goes on.
        int32_t startLine = startLine_;
        int32_t stopLine = stopLine_;
        if (!hasStartLine) {
            if (!directText_) {
                const bool finish = label == "Finish";
                if (!SeekLabel(label, finish)) return EndReturn;
                NextLine();
            }
            startLine = GetCurrentLine();
        } else {
            SeekLine(startLine);
        }
        if (!hasStopLine) {
            int first = 1;
            int last = 0;
            GetText()->GetFileLineRange(startLine, first, last);
            stopLine = last + 1;
        }
        // A program resumed without its approach would move from wherever the tool stands,
        // at its depth, straight into the line: refused before anything reaches the target.
        if (nestLevel_ == 0 && !directText_ && StartsWithResume(startLine_, singleStep_ && !runFromApproach_) &&
            !LoadResumeMacro()) {
            RefuseRun(InterpreterError::ResumeMacroMissing, startLine);
            return endState_;
        }
        if (nestLevel_ == 0) {
            prepared = true;
            PrepareTopLevel(hasStartLine, userMacro);
        }
        keepRadiusComp_ = false;

        bool lineRead = GetCurrentLine() != 0;
        int32_t executed = hasStartLine ? startLine - 1 : 0;
        while (endState_ == EndOfFile && lineRead && executed < stopLine) {
            if (IsLogEnabled(LogTrajectoryInfo)) {
                const char* text = GetText()->GetLine(GetCurrentLine());
                LogMessage(LogUserError, "Parser line %d: %s", GetCurrentLine(), text ? text : "");
                LogMessage(LogTrajectoryDebug, "currTrans=%d", privateView_->GetCurrTransNum());
            }
            // The words a line sends while it is read already belong to it; a comment
            // running over several lines moves the line on.
            const int32_t first = GetCurrentLine();
            if (first >= mainFirstLine_ && first <= mainLastLine_) target_->SetLine(first);
            modesBeforeLine_ = {privateView_->GetFlags(), privateView_->GetCurrTransNum(), plane_, cycleReturnToR_};
            lineUnderway_ = true;
            SetVariable();
            executed = GetCurrentLine();
            if (executed != first && executed >= mainFirstLine_ && executed <= mainLastLine_)
                target_->SetLine(executed);
            ExecuteLine();
            lineUnderway_ = false;
            resumeArc_ = false;
            ReportProgress(executed);
            lineRead = NextLine();
            if (limitErrorOnPrevLine_ && !limitErrorOnLine_) target_->SetViewFlag(false);
            limitErrorOnPrevLine_ = limitErrorOnLine_;
            limitErrorOnLine_ = false;
            if (singleStep_ && endState_ == EndOfFile && lineRead && !LineHasOnlyN()) endState_ = EndSingleStep;
        }

        // The current line is the last one run, so that an error here names it.
        if (endState_ != EndRewound && !lineRead) SeekLine(executed);
        if (nestLevel_ == 0) {
            WaitForMachine();
            CheckRadiusCompOff(hasStopLine);
        }
    } catch (const Error_t& error) {
        RestoreModesOfRefusedLine(error.GetCode());
        HandleRunError(error);
    }

    try {
        FinishRun(hasStopLine, userMacro, prepared);
    } catch (const Error_t& error) {
        // The end itself failed (a stop while it waited for the machine): the run counts
        // as stopped, and what must not stay behind is cleaned up.
        if (IsErrorFree()) HandleRunError(error);
        LogMessage(LogBufferWarning, "Execute end failed, error=%d", error.GetCode());
        if (nestLevel_ == 0 && ProgramLogFile::IsOpen()) ProgramLogFile::Close();
        if (prepared) {
            try {
                target_->EndProgram();
                target_->SetExecMode(ExecModeProgram);
            } catch (const Error_t&) {
            }
        }
    }
    condition_.Clear();
    // A question still pending (an ASKMULTI without all its values) ends with the run.
    if (nestLevel_ == 0) PendingPrompt.Withdraw(GetText());
    return endState_;
}

void GCodeParser::PrepareTopLevel(bool hasStartLine, bool userMacro)
{
    previewErrorCount_ = 0;
    limitErrorOnLine_ = false;
    limitErrorOnPrevLine_ = false;
    feedClampShown_ = false;
    speedClampShown_ = false;
    inToolMacro_ = false;
    inHomingMacro_ = false;
    drumYZeroed_ = false;
    GetText()->GetFileLineRange(GetCurrentLine(), mainFirstLine_, mainLastLine_);
    endState_ = EndOfFile;
    target_->SetExecMode(ExecModeProgram);
    target_->StartProgram(GetFileName());
    privateView_->SetCurrTransLevel(directText_, !hasStartLine);
    CommandWord level('G', 69);
    level.subCode = directText_ ? 1 : 0;
    SendCmd(level);
    Sync();
    if (!resumeArc_) ReadbackFromBackEnd();

    if ((!directText_ || userMacro) && !(singleStep_ && hasStartLine && !runFromApproach_))
        RunStartMacro(hasStartLine, userMacro);
}

void GCodeParser::RunStartMacro(bool hasStartLine, bool userMacro)
{
    target_->SetExecMode(ExecModeStartMacro);
    if (hasStartLine && !userMacro) {
        // A resume: the machine's modal action, a usable feed, the resume macro, then the
        // positions of the interrupted motion.
        const double resumeG = attachedView_->GetLetterVar('G');
        LogMessage(LogPositionError, "Execute runFrom G=%f", resumeG);
        if (attachedView_->GetLetterVar('F') < TheMachineConfig.MinFeedVelocity)
            SetLetterAndSend('F', TheGeneralConfig.DefaultFeed);
        const bool arc = resumeArc_;
        const AxisVector previous = previousPos_;
        callArgs_.assign(1, static_cast<double>(savedViewFlags_));
        RunMacro("PrgResume");
        LogMessage(LogPositionError, "Execute Resume G=%f", resumeG);
        previousPos_[2] = attachedView_->GetPosition()[2];
        ResumeRadiusComp();
        resumeArc_ = arc;
        if (arc) previousPos_ = previous;
        LogMessage(LogPositionError, "runFrom lastPos = (%f,%f,%f)", previousPos_[0], previousPos_[1], previousPos_[2]);
        if (runFromFeed_ != 0.0) SetLetterAndSend('F', runFromFeed_);
        actionCode_ = TruncateToInt(resumeG);
    } else {
        RunMacro("PrgStart");
    }
    target_->SetExecMode(ExecModeProgram);
    if (MachineFlags() & BackEnd::stateDeferredBreak) ThrowError(UserBreakError);
}

std::uint32_t GCodeParser::MachineFlags() const
{
    return machine_ ? machine_->GetFlags() : 0;
}

void GCodeParser::RefuseRun(int32_t code, int32_t line)
{
    LogMessage(LogBufferWarning, "Execute refused, error=%d line=%d", code, line);
    SetErrorLine(line);
    ErrorRecord record = GetErrorRecord();
    record.column = 0;
    record.endColumn = 0;
    record.code = code;
    record.errorFree = false;
    SetErrorRecord(record);
    message_ = FormatMessage(Translate("%s line %d"), {GetErrorText(Error_t(code)), static_cast<int64_t>(record.line)});
    endState_ = EndStopped;
}

void GCodeParser::FinishRun(bool hasStopLine, bool userMacro, bool prepared)
{
    if (previewErrorCount_ > 0) endState_ = EndStopped;
    if (nestLevel_ == 0) {
        LogZ("### NestLevel==0");
        const double resumeG = attachedView_->GetLetterVar('G');
        LogMessage(LogBufferWarning, "Execute stop resumeG=%d", TruncateToInt(resumeG));
        LogMessage(LogBufferWarning, "Execute completed 1 lastPos=(%f,%f,%f)", previousPos_[0], previousPos_[1],
                   previousPos_[2]);
        FinishTopLevel(hasStopLine, userMacro, resumeG);
    }
    if (ExecLevel() > ExecLevelSimulated) {
        if (nestLevel_ == 0) {
            SaveWorkOffsets();
            UpdateToolLife();
        }
        if (RealState) RealState->WriteChangedVars();
    }
    LogMessage(LogOffsetsMessage, "ExecuteProgram exit mdi=%d nest=%d", directText_ ? 1 : 0, nestLevel_);
    if (prepared) {
        target_->EndProgram();
        target_->SetExecMode(ExecModeProgram);
    }
    LogZ("### Stop 6");
}

void GCodeParser::FinishTopLevel(bool hasStopLine, bool userMacro, double resumeG)
{
    if (!directText_ || userMacro) {
        if ((hasStopLine && !userMacro) || endState_ == EndSingleStep) {
            // A preparation or a single step: the run continues later, so no end macro.
            lastPosition_ = privateView_->GetPosition();
            attachedView_->SetMotionStart(Point3D::FromAxes(lastPosition_), attachedView_->GetMotionTag());
            savedViewFlags_ = attachedView_->GetFlags();
        } else {
            LogZ("### Stop 1");
            Sync();
            target_->ResetRunFlags();
            lastPosition_ = privateView_->GetPosition();
            const Point3D motionStart = privateView_->GetMotionStart();
            const int32_t motionTag = privateView_->GetMotionTag();
            savedViewFlags_ = attachedView_->GetFlags();
            LogMessage(LogBufferInfo, "Execute completed 2 lastPos=(%f,%f,%f)", lastPosition_[0], lastPosition_[1],
                       lastPosition_[2]);
            const int toolType = TruncateToInt(attachedView_->GetVar(922));
            const double what = (TheGeneralConfig.RetractZ && !IsNoRetractToolType(toolType) ? 1 : 0) +
                                (TheGeneralConfig.SpindleOff ? 2 : 0) + (TheGeneralConfig.CoolantOff ? 4 : 0);
            callArgs_ = {what, static_cast<double>(savedViewFlags_), privateView_->GetZLiftWithinLimits()};
            LogZ("### Stop 2");
            target_->SetExecMode(ExecModeEndMacro);
            const ErrorRecord result = GetErrorRecord();
            try {
                // A standing stop ends the run where the machine stands: no lift, nothing
                // of the stop macro. So does the end at a feed hold whose tool went out, from
                // where the run goes on once the tool is lit again.
                if (MachineFlags() & BackEnd::stateStopStanding)
                    LogMessage(LogUserMessage, "Execute stop macro left out: the machine stopped where it stands");
                else if (MachineFlags() & BackEnd::stateRelightRestart)
                    LogMessage(LogUserMessage, "Execute stop macro left out: the run goes on where the tool went out");
                else
                    RunMacro(endState_ == EndStopped ? "PrgStop" : "PrgEnd");
            } catch (const Error_t& error) {
                // The run's own result stands; a failing end macro only leaves its trace.
                LogMessage(LogBufferWarning, "Execute end macro failed, error=%d", error.GetCode());
                SetErrorRecord(result);
            }
            LogZ("### Stop 3");
            LogMessage(LogBufferInfo, "Execute completed 3 lastPos=(%f,%f,%f)", lastPosition_[0], lastPosition_[1],
                       lastPosition_[2]);
            attachedView_->SetMotionStart(motionStart, motionTag);
        }
        privateView_->SetCurrTransLevel(true, false);
        CommandWord level('G', 69);
        level.subCode = 1;
        SendCmd(level);
        Sync();
    }
    SetMCodeFlag(50, false);
    SetMCodeFlag(51, false);
    SetMCodeFlag(53, false);
    LogZ("### Stop 4");
    Sync();
    SetLetterAndSend('G', resumeG);
    LogZ("### Stop 5");
    LogMessage(LogBufferInfo, "Execute completed 4 lastPos=(%f,%f,%f)", lastPosition_[0], lastPosition_[1],
               lastPosition_[2]);
    actionCode_ = TruncateToInt(resumeG);
    inToolMacro_ = false;
    ReleaseRadiusComp();
    if (ProgramLogFile::IsOpen()) ProgramLogFile::Close();
}

void GCodeParser::HandleRunError(const Error_t& error)
{
    const int32_t code = error.GetCode();
    runFailed_ = true;
    // A question the failed run posted is withdrawn before anything else runs (the stop
    // macro), so that an answer given late is never written into views in use.
    PendingPrompt.Withdraw(GetText());
    // A stop inside a compensated contour keeps the stage for the resume; an active stage
    // is switched off at once, dropping the segment it holds.
    if (radiusComp_ != nullptr && attachedView_ != nullptr && attachedView_->GetMotionTag() != 0)
        keepRadiusComp_ = code == UserBreakError;
    EndRadiusCompAtOnce();
    LogMessage(LogBufferWarning, "Execute catch, error=%d", code);
    const bool recorded = !IsErrorFree();
    int32_t line = 0;
    int32_t column = 0;
    int32_t length = 0;
    if (!recorded) SetErrorLine(GetCurrentLine());
    if (IsBreakCode(code)) {
        LogMessage(LogBufferWarning, "Execute Wait G=%f", attachedView_ ? attachedView_->GetLetterVar('G') : 0.0);
        try {
            WaitForMachine();
        } catch (const Error_t& again) {
            LogMessage(LogBufferWarning, "Execute Wait ended by error=%d", again.GetCode());
        }
        if (target_) target_->SetExecMode(ExecModeStopped);
        // The message and the line offered for resuming name the line the machine was
        // executing, not the line the interpreter had read ahead to; before the machine
        // has executed a line of the run (0), the interpreter's own.
        if (attachedView_ && attachedView_->GetCurrLine() > 0) SetErrorLine(attachedView_->GetCurrLine());
    }
    SetErrorCode(code);
    GetErrorPosition(line, column, length);
    LogMessage(LogBufferInfo, "Execute catch, row=%d", line);
    // EXIT with a text gives its own reason in place of the code's.
    const bool ownReason = code == InterpreterError::ExitWithReason && exitReason_ && !exitReason_->empty();
    message_ = FormatMessage(Translate("%s line %d column %d"), {ownReason ? *exitReason_ : GetErrorText(error),
                                                                 static_cast<int64_t>(line), static_cast<int64_t>(column)});
    endState_ = EndStopped;
}

void GCodeParser::ReportProgress(int32_t line)
{
    ++linesSincePoll_;
    CallBackHook* hook = progressHook_;
    if (!hook) {
        if (target_ != progressTarget_) {
            progressTarget_ = target_;
            progressBackEnd_ = dynamic_cast<BackEnd*>(target_);
        }
        hook = progressBackEnd_;
    }
    if (!hook) return;
    if (line % ProgressEveryLine != 0 && linesSincePoll_ < PollEveryLines) return;
    linesSincePoll_ = 0;
    try {
        hook->Poll(line);
    } catch (const Error_t& error) {
        ThrowError(error);
    }
}

bool GCodeParser::LineHasOnlyN()
{
    const int32_t line = GetCurrentLine();
    bool onlyN = true;
    for (;;) {
        SkipBlanks();
        if (IsEndOfLine()) break;
        // NEXT begins with an N but is a keyword.
        if (CurrentChar() != 'N' || MatchKeyword("NEXT")) {
            onlyN = false;
            break;
        }
        int32_t code = 0;
        int32_t index = -1;
        double value = 0.0;
        if (!ReadToken(code, index, value)) break;
    }
    SeekLine(line);
    return onlyN;
}

// ---- Operations for other parts -------------------------------------------------------

void GCodeParser::MergeFrom(GCodeParser& child)
{
    if (child.privateView_) privateView_->Merge(*child.privateView_);
    // A stage the subprogram created stays with the run; the target pointer comes back.
    if (child.ownedRadiusComp_ && !ownedRadiusComp_) {
        ownedRadiusComp_ = std::move(child.ownedRadiusComp_);
        radiusComp_ = ownedRadiusComp_.get();
    }
    child.ReturnTargetToParent();
    child.privateView_.reset();
    child.attachedView_ = nullptr;
    child.target_ = nullptr;
    child.progressHook_ = nullptr;
    child.radiusComp_ = nullptr;
    const double tolerance = TheMachineConfig.PositionTolerance;
    if ((child.programmedPos_ - programmedPos_).Length() > tolerance) programmedPos_ = child.programmedPos_;
    if ((child.previousPos_ - previousPos_).Length() > tolerance) previousPos_ = child.previousPos_;
    lastSpindleSpeed_ = child.lastSpindleSpeed_;
    toolDefaultS_ = child.toolDefaultS_;
    toolMaxRpm_ = child.toolMaxRpm_;
    offsetsUsed_ |= child.offsetsUsed_;
    penDownPending_ = penDownPending_ || child.penDownPending_;
    finestDecimals_ = std::max(finestDecimals_, child.finestDecimals_);
    movedArcEnd_ = child.movedArcEnd_;
}

void GCodeParser::CheckRadiusCompOff(bool forResume)
{
    const bool on = privateView_->TestFlag(RadiusCompLeftFlag) || privateView_->TestFlag(RadiusCompRightFlag) ||
                    RadiusCompActive();
    if (on) ThrowError(forResume ? InterpreterError::ResumeInRadiusComp : InterpreterError::RadiusCompOn);
}

void GCodeParser::SetMCodeFlag(int32_t m, bool state)
{
    if (m == 50) privateView_->SetFlag(M50Flag, state);
    if (m == 51) privateView_->SetFlag(M51Flag, state);
    if (m == 53) privateView_->SetFlag(DeferredBreakMode, state);
    CommandWord word('M', m);
    word.subCode = state ? 1 : 0;
    SendCmd(word);
}

// ---- Helpers --------------------------------------------------------------------------

void GCodeParser::SendCmd(const CommandWord& word)
{
    target_->AddCmd(word);
}

int32_t GCodeParser::ExecLevel() const
{
    return target_ ? target_->GetExecLevel() : ExecLevelPreview;
}

double GCodeParser::LetterVar(char letter) const
{
    return privateView_->GetLetterVar(letter);
}

bool GCodeParser::HasAxisWord() const
{
    constexpr uint32_t axes = (uint32_t{1} << ('A' - 'A')) | (uint32_t{1} << ('B' - 'A')) |
                              (uint32_t{1} << ('C' - 'A')) | (uint32_t{1} << ('U' - 'A')) |
                              (uint32_t{1} << ('V' - 'A')) | (uint32_t{1} << ('W' - 'A')) |
                              (uint32_t{1} << ('X' - 'A')) | (uint32_t{1} << ('Y' - 'A')) |
                              (uint32_t{1} << ('Z' - 'A'));
    return (lineLetters_ & axes) != 0;
}
