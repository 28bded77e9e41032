// M actions, subprograms and macro files of GCodeParser: spindle, coolant, tool change,
// pauses, torch, pen and the M switches; CALL, M98, the macro files behind G and M codes
// and the event macros; output assignments.

#include "interpreter/GCodeParser.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "core/PathLookup.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "interpreter/MessageFormat.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/ToolRecord.h"
#include "machine/ToolPathView.h"
#include "runctl/TextControl.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {


std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Restores a flag when the macro run ends, however it ends.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

// ---- M actions ------------------------------------------------------------------------

void GCodeParser::ExecuteM(int32_t m)
{
    CommandWord word('M', m);
    callArgs_.clear();
    // The spindle ramp follows the spindle override of the machine the program runs on.
    double overrideFactor = 1.0;
    if (auto* backEnd = dynamic_cast<BackEnd*>(target_)) overrideFactor = backEnd->GetSpindleOverride() / 100.0;
    const auto spindleArgs = [&] {
        callArgs_ = {lastSpindleSpeed_, TheGeneralConfig.SpindleDelay.Get(),
                     TheGeneralConfig.SpindleRamp.Get() * overrideFactor};
    };
    const auto coolantArgs = [&] { callArgs_ = {0.0, TheGeneralConfig.CoolantDelay.Get()}; };

    switch (m) {
    case 0:
    case 1:
        // The question of the breakpoint; the pause itself belongs to the machine and the
        // run control.
        PrepareBreakpointPrompt();
        break;
    case 2:
    case 10:
    case 11:
    case 14:
    case 15:
    case 30:
    case 41:
    case 42:
    case 43:
    case 44:
    case 60:
    case 61: break;
    case 3:
    case 4: {
        const int on = m == 3 ? SpindleCwFlag : SpindleCcwFlag;
        // Started from standstill (or reversed), the macro sees no previous speed.
        if (!privateView_->TestFlag(on)) lastSpindleSpeed_ = 0.0;
        privateView_->SetFlag(on);
        privateView_->ClearFlag(m == 3 ? SpindleCcwFlag : SpindleCwFlag);
        spindleArgs();
        break;
    }
    case 5:
        privateView_->ClearFlag(SpindleCwFlag);
        privateView_->ClearFlag(SpindleCcwFlag);
        spindleArgs();
        break;
    case 6:
    case 66:
        if (m == 6 && TheGeneralConfig.ToolChangeMode == 0) m = 66;
        if (BeginToolChange(word)) return;
        break;
    case 7:
    case 8:
        privateView_->SetFlag(m == 7 ? CoolantM7Flag : CoolantM8Flag);
        privateView_->ClearFlag(m == 7 ? CoolantM8Flag : CoolantM7Flag);
        coolantArgs();
        break;
    case 9:
        privateView_->ClearFlag(CoolantM8Flag);
        privateView_->ClearFlag(CoolantM7Flag);
        coolantArgs();
        break;
    case 46: {
        privateView_->SetFlag(TorchOnFlag);
        word.argument = HasLetter('P') ? LetterVar('P') : privateView_->GetVar(981);
        // The torch-height window: the Z soft limits, narrowed by I and J where they lie
        // inside.
        const double lower = privateView_->GetLowerLimit(2);
        const double upper = privateView_->GetUpperLimit(2);
        word.extra1 = lower;
        if (HasLetter('I') && LetterVar('I') > lower && LetterVar('I') < upper) word.extra1 = LetterVar('I');
        word.extra2 = upper;
        if (HasLetter('J') && LetterVar('J') > word.extra1 && LetterVar('J') < upper) word.extra2 = LetterVar('J');
        break;
    }
    case 47: privateView_->ClearFlag(TorchOnFlag); break;
    case 50:
    case 51:
    case 53:
        if (!HasLetter('P')) ThrowError(InterpreterError::PArgumentMissing);
        word.subCode = LetterVar('P') == 0.0 ? 1 : 0;
        break;
    default: ThrowError(InterpreterError::UnknownMCode);
    }

    switch (m) {
    case 15:
        LogMessage(LogTrajectoryMessage, "ExecuteM Pen up");
        privateView_->ClearFlag(PenDownFlag);
        [[fallthrough]];
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        SendCmd(word);
        RunCodeMacro('M', m);
        lastSpindleSpeed_ = LetterVar('S');
        if (m == 3 && TheGeneralConfig.MachineType == MachineTypePlasma) {
            // The torch start after the macro.
            word.code = 'm';
            SendCmd(word);
        }
        break;
    case 14:
        // The pen goes down with the next cut; an F goes to the machine as P.
        penDownPending_ = true;
        if (HasLetter('F')) SetLetterAndSend('P', LetterVar('F'));
        break;
    case 6:
    case 66:
        if (skipLines_) break;
        SendCmd(word);
        RunCodeMacro('M', m);
        TrySetTool(TruncateToInt(privateView_->GetVar(920)), ToolRecord::AnyPlace, true, true);
        break;
    case 10:
    case 11:
    case 41:
    case 42:
    case 43:
    case 44:
    case 60:
    case 61:
        // A macro takes the place of the plain word.
        if (!RunCodeMacro('M', m)) SendCmd(word);
        break;
    case 50:
    case 51:
    case 53:
        privateView_->SetFlag(m == 50 ? M50Flag : m == 51 ? M51Flag : DeferredBreakMode, word.subCode != 0);
        SendCmd(word);
        break;
    case 0:
    case 1:
        SendCmd(word);
        RelightAfterWait();
        break;
    default: SendCmd(word); break;
    }
}

void GCodeParser::SetOutputWord(int32_t output, bool on)
{
    CommandWord word('O', output);
    word.subCode = on ? 1 : 0;
    SendCmd(word);
}

void GCodeParser::DebugToolVars()
{
    if (!IsLogEnabled(LogBufferWarning)) return;
    LogMessage(LogBufferWarning, "DebugToolVars view=%s #920=%d #950=%d T=%d", privateView_->GetName().c_str(),
               TruncateToInt(privateView_->GetVar(920)), TruncateToInt(privateView_->GetVar(950)),
               TruncateToInt(privateView_->GetLetterVar('T')));
    LogMessage(LogBufferWarning, "DebugToolVars target=%s #920=%d #950=%d T=%d", attachedView_->GetName().c_str(),
               TruncateToInt(attachedView_->GetVar(920)), TruncateToInt(attachedView_->GetVar(950)),
               TruncateToInt(attachedView_->GetLetterVar('T')));
}

// ---- Subprograms and macro files ------------------------------------------------------

bool GCodeParser::ExecuteSubPrg(const std::string& path, const std::string& file, std::string label, bool warn,
                                bool* loaded, const OpenedFile* opened)
{
    if (loaded) *loaded = false;
    const std::string fullPath = file.empty() ? path : JoinPath(path, file);
    const bool toolChange = file == "M6.txt" || file == "M66.txt";
    const int machineType = TheGeneralConfig.MachineType;
    const bool jet = (file == "M3.txt" || file == "PrgResume.txt") &&
                     (machineType == MachineTypePlasma || machineType == MachineTypeWaterjet);
    if (toolChange) LogMessage(LogAlwaysInfo, "ExecuteSubPrg ToolChange enter");

    if (label == "$mode") {
        label = ExecLevel() < ExecLevelReal ? "Simulation" : "%";
    } else if (label == "$finish") {
        // The second part of a spindle macro runs on the real machine only.
        if (ExecLevel() < ExecLevelReal) return false;
        label = "Finish";
    }

    const uint32_t entryFlags = privateView_->GetFlags();
    SetWordAndSend('#', 939, static_cast<double>(entryFlags));
    const int32_t entryOffset = TruncateToInt(privateView_->GetVar(909));
    // What a macro file does with the words and the offset is its own: the program's
    // words, and the offset it stands in (a G92 shift included), come back after it.
    std::array<double, LastWordVar - FirstWordVar + 1> entryWords{};
    for (int n = FirstWordVar; n <= LastWordVar; ++n)
        entryWords[static_cast<size_t>(n - FirstWordVar)] = privateView_->GetVar(n);
    const int32_t entryTrans = privateView_->GetCurrTransNum();
    const AxisVector entryTotalOffset = privateView_->GetCurrentTransformation().GetTotalOffset();
    const double entryF = LetterVar('F');
    if (toolChange && !TheGeneralConfig.ToolChangeInt) SetMCodeFlag(53, true);

    LogMessage(LogAlwaysMessage, "ExecuteSubPrg: %s label=%s", fullPath.c_str(), label.c_str());
    LogMessage(LogAlwaysInfo, "ExecuteSubPrg enter #909=%d trans=%d #939=%d", entryOffset,
               privateView_->GetCurrTransNum(), static_cast<int>(entryFlags));
    WaitForMachine();
    DebugToolVars();

    if (nestLevel_ + 1 > MaxNestLevel) ThrowError(InterpreterError::NestingTooDeep);
    GCodeParser child(*this);
    // The child's view starts from the stored offset, without a G92 shift.
    const AxisVector childStartOffset = child.privateView_->GetCurrentTransformation().GetTotalOffset();
    const int32_t callerLine = GetCurrentLine();
    const int first =
        opened ? GetText()->LoadOpenFile(fullPath, opened->fd, opened->error) : GetText()->LoadFile(fullPath);
    child.privateView_->SetName(privateView_->GetName() + "/" + (file.empty() ? fullPath : file));
    LogMessage(LogBufferInfo, "subPrg.view=%s", child.privateView_->GetName().c_str());

    bool result = false;
    int32_t failure = 0;
    if (first != 0) {
        if (loaded) *loaded = true;
        LogMessage(LogBufferInfo, "newPos=%d oldPos=%d", first, callerLine);
        child.SeekLine(first);
        for (size_t i = 0; i < callArgs_.size(); ++i)
            child.SetWordAndSend('#', static_cast<int32_t>(i), callArgs_[i]);
        if (!callArgs_.empty()) WaitForMachine();
        // A preview counts the soft-limit errors of the whole run, the file's included:
        // only the run's first one is reported.
        const uint32_t limitErrors = previewErrorCount_;
        child.previewErrorCount_ = limitErrors;
        const int32_t end = child.ExecuteProgram(label);
        // Counted errors end a run as stopped; a file that only had those ran through.
        const bool limitsTolerated = !child.runFailed_ && child.previewErrorCount_ > 0;
        if (child.previewErrorCount_ > limitErrors) TakeToleratedLimitErrors(child, limitErrors);
        // A move of a macro that leaves the travel is the calling line's: its error is the
        // line's own, not a fault of the file.
        const int32_t childCode = child.GetErrorCode();
        const bool limitError = warn && child.runFailed_ && child.limitErrorOnLine_ &&
                                (childCode == InterpreterError::OutOfRange ||
                                 childCode == InterpreterError::KeepoutCollision);
        if (limitsTolerated) {
            result = true;
        } else if (end != EndStopped && child.IsErrorFree()) {
            result = true;
            if (end > EndReturn) {
                // M2, M30, EXIT and a single-step stop in the file end the caller too.
                endState_ = end;
                result = end == EndExit;
            }
        } else if (limitError) {
            failure = childCode;
            limitErrorOnLine_ = true;
        } else {
            failure = child.GetErrorCode();
            if (!IsBreakCode(failure)) {
                const char* text = GetText()->GetLine(child.GetCurrentLine());
                Print(FormatMessage(Translate("Error in subprogram/macro: %s"), {file.empty() ? fullPath : file}));
                Print(child.GetMessage());
                PrintProgramText(text ? text : "");
                // The innermost file that failed tells the cause.
                if (failure == InterpreterError::SubprogramFailed && child.fileFailure_.code != 0) {
                    fileFailure_ = child.fileFailure_;
                } else {
                    int32_t length = 0;
                    fileFailure_.code = failure;
                    fileFailure_.file = file.empty() ? fullPath : file;
                    child.GetErrorPosition(fileFailure_.line, fileFailure_.column, length);
                }
                failure = InterpreterError::SubprogramFailed;
            }
        }
        SeekLine(callerLine);
    } else if (warn) {
        LogMessage(LogAlwaysMessage, "undefined macro %s", fullPath.c_str());
        Print(FormatMessage(Translate("Warning: undefined macro %s"), {file.empty() ? fullPath : file}));
    }

    LogMessage(LogBufferInfo, "ExecSubPrg 2 %s", fullPath.c_str());
    DebugToolVars();
    // The jet's macro sets the feed and speed the cut goes on with.
    const double jetF = child.LetterVar('F');
    const double jetS = child.LetterVar('S');
    if (jet && result) LogMessage(LogAlwaysMessage, "ExecuteSubPrg isJetM3 F=%f S=%f", jetF, jetS);
    if (toolChange) LogMessage(LogAlwaysInfo, "ExecuteSubPrg ToolChange exit");
    if (inHomingMacro_ && file == "G74.txt") {
        if (auto* backEnd = dynamic_cast<BackEnd*>(target_)) backEnd->SetHomedAxes(TruncateToInt(child.privateView_->GetVar(0)));
    }
    MergeFrom(child);
    if (toolChange && !result && first != 0) {
        // The macro did not complete the change: back to the tool the last completed
        // change left (with a known changer state), else to none.
        const int32_t tool = privateView_->GetVar(940) != 0.0 ? TruncateToInt(privateView_->GetVar(950)) : 0;
        ResetToolAfterMacro(tool);
        ShowToolChange(tool);
    }

    // The caller's modal state comes back.
    const int32_t exitOffset = TruncateToInt(privateView_->GetVar(909));
    LogMessage(LogAlwaysInfo, "ExecuteSubPrg exit #909=%d trans=%d #939=%d", exitOffset,
               privateView_->GetCurrTransNum(), static_cast<int>(entryFlags));
    int32_t offset = (!result && entryOffset != 0 && exitOffset == 0) ? entryOffset : exitOffset;
    if (offset < 0 || offset > 6) offset = 0;
    // A file that left the offset as it found it keeps it: selecting it again would load
    // the stored offset and drop the program's G92 shift.
    const auto same = [](const AxisVector& a, const AxisVector& b) {
        return (a - b).Length() < TheMachineConfig.PositionTolerance;
    };
    const AxisVector exitTotalOffset = privateView_->GetCurrentTransformation().GetTotalOffset();
    const bool offsetKept = warn && offset == entryOffset && privateView_->GetCurrTransNum() == entryTrans &&
                            (same(exitTotalOffset, entryTotalOffset) || same(exitTotalOffset, childStartOffset));
    if (offsetKept) {
        // The machine's view holds the offset the program stands in.
        Sync();
        offsetBit_ = offset;
    } else {
        SelectOffset(53 + offset);
    }
    const auto bit = [entryFlags](int n) { return (entryFlags & (uint32_t{1} << n)) != 0; };
    // Switching the tool length offset recomputes the offset from the stored one too.
    if (!offsetKept || privateView_->TestFlag(ToolLengthOffsetFlag) != bit(ToolLengthOffsetFlag))
        SetToolLengthOffset(bit(ToolLengthOffsetFlag));
    SetUnits(bit(InchFlag));
    SetIncremental(bit(IncrementalFlag));
    privateView_->SetFlag(M50Flag, bit(M50Flag));
    privateView_->SetFlag(M51Flag, bit(M51Flag));
    privateView_->SetFlag(DeferredBreakMode, bit(DeferredBreakMode));
    if (toolChange) privateView_->SetLetterVar('F', entryF);
    if (warn) RestoreWords(entryWords);
    if (jet && result) {
        privateView_->SetLetterVar('F', jetF);
        privateView_->SetLetterVar('S', jetS);
    }
    const int32_t action = actionCode_;
    ReadbackFromBackEnd();
    actionCode_ = action;
    callArgs_.clear();
    LogMessage(LogBufferInfo, "ExecSubPrg 3 %s", fullPath.c_str());
    DebugToolVars();

    if (failure != 0) ThrowError(failure);

    if (MachineFlags() & BackEnd::stateDeferredBreak) {
        LogMessage(LogUserMessage, "ExecSubPrg DefBrk %s m53=%d", fullPath.c_str(), bit(DeferredBreakMode) ? 1 : 0);
        const int mode = target_->GetExecMode();
        if (!bit(DeferredBreakMode) && mode != ExecModeStartMacro && mode != ExecModeEndMacro) {
            if (toolChange && result) ResetToolAfterMacro(TruncateToInt(privateView_->GetVar(920)));
            LogMessage(LogUserMessage, "ExecuteSubPrg() deferred Break");
            ThrowError(UserBreakError);
        }
    }
    return result;
}

void GCodeParser::RestoreWords(const std::array<double, LastWordVar - FirstWordVar + 1>& words)
{
    // The machine's view took the file's words as they were sent: it gets the program's
    // back where they differ.
    for (int n = FirstWordVar; n <= LastWordVar; ++n) {
        const double value = words[static_cast<size_t>(n - FirstWordVar)];
        if (privateView_->GetVar(n) == value) continue;
        privateView_->SetVar(n, value);
        CommandWord word('#', n);
        word.argument = value;
        SendCmd(word);
    }
}

void GCodeParser::TakeToleratedLimitErrors(const GCodeParser& child, uint32_t before)
{
    // The file went on after soft-limit errors a preview tolerates: they count for the
    // run, and when they are its first, the calling line is the one marked.
    previewErrorCount_ = child.previewErrorCount_;
    limitErrorOnLine_ = true;
    if (before == 0) {
        RecordPreviewError(Error_t(child.GetErrorCode()));
        previewErrorFlags_ = child.previewErrorFlags_;
    }
}

bool GCodeParser::RunCodeMacro(char letter, int32_t number)
{
    FlagScope tool(inToolMacro_, (letter == 'G' && number == 79) || (letter == 'M' && number == 6));
    FlagScope homing(inHomingMacro_, letter == 'G' && (number == 74 || number == 52));
    return RunMacro(FormatMessage("%c%d", {letter, static_cast<int64_t>(number)}));
}

bool GCodeParser::RunMacro(const std::string& name)
{
    return ExecuteSubPrg(GetMacroDir(), name + ".txt", "$mode", true);
}

void GCodeParser::RelightAfterWait()
{
    if (!(MachineFlags() & BackEnd::stateToolOut)) return;
    LogMessage(LogUserMessage, "The tool went out while the program waited: the resume macro lights it again");
    if (FindResumeMacro().empty()) ThrowError(InterpreterError::ResumeMacroMissing);
    const double flags = static_cast<double>(privateView_->GetFlags());
    callArgs_ = {flags, flags, 1.0};
    const int mode = target_->GetExecMode();
    target_->SetExecMode(ExecModeStartMacro);
    RunMacro("PrgResume");
    callArgs_.clear();
    target_->SetExecMode(mode);
}

std::string GCodeParser::FindResumeMacro()
{
    return FindFileInFolder(GetMacroDir(), ResumeMacroFile);
}

bool GCodeParser::LoadResumeMacro()
{
    // On disk now: a macro taken away since an earlier run is missing, even though that
    // run's copy is still in the text.
    if (FindResumeMacro().empty()) return false;
    return GetText()->LoadFile(JoinPath(GetMacroDir(), ResumeMacroFile)) != 0;
}

bool GCodeParser::RunMFinish(int32_t m)
{
    return ExecuteSubPrg(GetMacroDir(), FormatMessage("M%d.txt", {static_cast<int64_t>(m)}), "$finish", true);
}

void GCodeParser::DoCall()
{
    // The file lies in the macro folder, else in the program's folder; a name that would
    // leave them (an absolute path, "..") is refused as a file that is not there.
    if (!IsConfinedRelativePath(callFile_)) {
        LogMessage(LogAlwaysMessage, "CALL %s refused: the file must lie in the macro or the program folder",
                   callFile_.c_str());
        ThrowError(InterpreterError::SubprogramNotFound);
    }
    // Each folder is held while the name is found and opened in it; the program's is the
    // one it was loaded from, whatever bears its name now.
    const std::string macroFolder = GetMacroDir();
    const auto macros = std::make_shared<const HeldFolder>(macroFolder);
    std::shared_ptr<const HeldFolder> held = macros;
    std::string folder = macroFolder;
    std::string found = macros->FindBeneath(callFile_);
    if (found.empty()) {
        held = directText_ ? nullptr : GetProgramFolder();
        if (!held) ThrowError(InterpreterError::SubprogramNotFound);
        folder = ProgramFolder();
        found = held->FindBeneath(callFile_);
    }
    // What is read is what the kernel found below the folder: a symbolic link may not
    // lead out of it.
    OpenedFile opened;
    if (!found.empty()) {
        opened.fd = held->OpenBeneath(found, O_RDONLY | O_NONBLOCK);
        opened.error = errno;
        if (opened.fd < 0 && (opened.error == EXDEV || opened.error == ELOOP)) {
            LogMessage(LogAlwaysMessage, "CALL %s refused: the file it names lies outside %s", callFile_.c_str(),
                       folder.c_str());
            ThrowError(InterpreterError::SubprogramNotFound);
        }
    } else {
        opened.error = ENOENT;
    }
    struct Closing {
        int fd;
        ~Closing()
        {
            if (fd >= 0) ::close(fd);
        }
    } closing{opened.fd};
    bool loaded = false;
    ExecuteSubPrg(folder, callFile_, label_, false, &loaded, &opened);
    if (!loaded) ThrowError(InterpreterError::SubprogramNotFound);
}

std::string GCodeParser::ProgramFolder() const
{
    if (directText_) return std::string();
    const std::string folder = FolderOf(GetFileName());
    return folder.empty() ? std::string(".") : folder;
}

void GCodeParser::RunSubprogramOfLine()
{
    label_ = "O" + FormatMessage("%g", {LetterVar('P')});
    callFile_ = GetFileName();
    // A number the program does not hold is the calling line's error, not one of a file
    // that never ran.
    if (!FileHoldsLabel(label_)) ThrowError(ParseError::LabelNotFound);
    ExecuteSubPrg(callFile_, "", label_, false);
}
