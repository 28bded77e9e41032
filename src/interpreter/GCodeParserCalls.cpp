// M actions, subprograms and macro files of GCodeParser.
//
// This version runs subprograms and macro files (CALL, M98, the cycles and the event
// macros of a program) and sends output assignments. The M actions themselves (spindle,
// coolant, tool change, pauses, torch, pen) and tool selection raise an error that names
// them.

#include "interpreter/GCodeParser.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "core/PathLookup.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "interpreter/MessageFormat.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "runctl/TextControl.h"

#include <cmath>

namespace {

constexpr int32_t LogToolChange = 0x8004;
constexpr int32_t LogSubPrg = 0x8003;
constexpr int32_t LogDetail = 0x24;
constexpr int32_t LogToolVars = 0x22;
constexpr int32_t LogDeferred = 0x13;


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
    NotAvailable(FormatMessage("M%d", {static_cast<int64_t>(m)}), InterpreterError::UnknownMCode);
}

void GCodeParser::SetOutputWord(int32_t output, bool on)
{
    CommandWord word('O', output);
    word.subCode = on ? 1 : 0;
    SendCmd(word);
}

void GCodeParser::UpdateToolLife()
{
    if (privateView_->GetVar(928) == 0.0) return;
    NotAvailable("tool life", InterpreterError::NotSupported);
}

void GCodeParser::DebugToolVars()
{
    if (!IsLogEnabled(LogToolVars)) return;
    LogMessage(LogToolVars, "DebugToolVars view=%s #920=%d #950=%d T=%d", privateView_->GetName().c_str(),
               TruncateToInt(privateView_->GetVar(920)), TruncateToInt(privateView_->GetVar(950)),
               TruncateToInt(privateView_->GetLetterVar('T')));
    LogMessage(LogToolVars, "DebugToolVars target=%s #920=%d #950=%d T=%d", attachedView_->GetName().c_str(),
               TruncateToInt(attachedView_->GetVar(920)), TruncateToInt(attachedView_->GetVar(950)),
               TruncateToInt(attachedView_->GetLetterVar('T')));
}

// ---- Subprograms and macro files ------------------------------------------------------

bool GCodeParser::ExecuteSubPrg(const std::string& path, const std::string& file, std::string label, bool warn,
                                bool* loaded)
{
    if (loaded) *loaded = false;
    const std::string fullPath = file.empty() ? path : JoinPath(path, file);
    const bool toolChange = file == "M6.txt" || file == "M66.txt";
    const int machineType = TheGeneralConfig.MachineType;
    const bool jet = (file == "M3.txt" || file == "PrgResume.txt") &&
                     (machineType == MachineTypePlasma || machineType == MachineTypeWaterjet);
    if (toolChange) LogMessage(LogToolChange, "ExecuteSubPrg ToolChange enter");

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
    const double entryF = LetterVar('F');
    if (toolChange && !TheGeneralConfig.ToolChangeInt) SetMCodeFlag(53, true);

    LogMessage(LogSubPrg, "ExecuteSubPrg: %s label=%s", fullPath.c_str(), label.c_str());
    LogMessage(LogToolChange, "ExecuteSubPrg enter #909=%d trans=%d #939=%d", entryOffset,
               privateView_->GetCurrTransNum(), static_cast<int>(entryFlags));
    WaitForMachine();
    DebugToolVars();

    if (nestLevel_ + 1 > MaxNestLevel) ThrowError(InterpreterError::NestingTooDeep);
    GCodeParser child(*this);
    const int32_t callerLine = GetCurrentLine();
    const int first = GetText()->LoadFile(fullPath);
    child.privateView_->SetName(privateView_->GetName() + "/" + (file.empty() ? fullPath : file));
    LogMessage(LogDetail, "subPrg.view=%s", child.privateView_->GetName().c_str());

    bool result = false;
    int32_t failure = 0;
    if (first != 0) {
        if (loaded) *loaded = true;
        LogMessage(LogDetail, "newPos=%d oldPos=%d", first, callerLine);
        child.SeekLine(first);
        for (size_t i = 0; i < callArgs_.size(); ++i)
            child.SetWordAndSend('#', static_cast<int32_t>(i), callArgs_[i]);
        if (!callArgs_.empty()) WaitForMachine();
        const int32_t end = child.ExecuteProgram(label);
        if (end != EndStopped && child.IsErrorFree()) {
            result = true;
            if (end > EndReturn) {
                // M2, M30, EXIT and a single-step stop in the file end the caller too.
                endState_ = end;
                result = end == EndExit;
            }
        } else {
            failure = child.GetErrorCode();
            if (!IsBreakCode(failure)) {
                const char* text = GetText()->GetLine(child.GetCurrentLine());
                Print(FormatMessage(Translate("Error in subprogram/macro: %s"), {file.empty() ? fullPath : file}));
                Print(child.GetMessage());
                Print(text ? text : "");
                failure = InterpreterError::SubprogramFailed;
            }
        }
        SeekLine(callerLine);
    } else if (warn) {
        LogMessage(LogSubPrg, "undefined macro %s", fullPath.c_str());
        Print(FormatMessage(Translate("Warning: undefined macro %s"), {file.empty() ? fullPath : file}));
    }

    LogMessage(LogDetail, "ExecSubPrg 2 %s", fullPath.c_str());
    DebugToolVars();
    if (jet && result) {
        privateView_->SetLetterVar('F', child.LetterVar('F'));
        privateView_->SetLetterVar('S', child.LetterVar('S'));
        LogMessage(LogSubPrg, "ExecuteSubPrg isJetM3 F=%f S=%f", LetterVar('F'), LetterVar('S'));
    }
    if (toolChange) LogMessage(LogToolChange, "ExecuteSubPrg ToolChange exit");
    if (inHomingMacro_ && file == "G74.txt") {
        if (auto* backEnd = dynamic_cast<BackEnd*>(target_)) backEnd->SetHomedAxes(TruncateToInt(child.privateView_->GetVar(0)));
    }
    MergeFrom(child);
    if (toolChange && !result) NotAvailable("the tool reset after a failed tool change", InterpreterError::NotSupported);

    // The caller's modal state comes back.
    const int32_t exitOffset = TruncateToInt(privateView_->GetVar(909));
    LogMessage(LogToolChange, "ExecuteSubPrg exit #909=%d trans=%d #939=%d", exitOffset,
               privateView_->GetCurrTransNum(), static_cast<int>(entryFlags));
    int32_t offset = (!result && entryOffset != 0 && exitOffset == 0) ? entryOffset : exitOffset;
    if (offset < 0 || offset > 6) offset = 0;
    SelectOffset(53 + offset);
    const auto bit = [entryFlags](int n) { return (entryFlags & (uint32_t{1} << n)) != 0; };
    SetToolLengthOffset(bit(ToolLengthOffsetFlag));
    SetUnits(bit(InchFlag));
    SetIncremental(bit(IncrementalFlag));
    privateView_->SetFlag(M50Flag, bit(M50Flag));
    privateView_->SetFlag(M51Flag, bit(M51Flag));
    privateView_->SetFlag(DeferredBreakMode, bit(DeferredBreakMode));
    if (toolChange) privateView_->SetLetterVar('F', entryF);
    const int32_t action = actionCode_;
    ReadbackFromBackEnd();
    actionCode_ = action;
    callArgs_.clear();
    LogMessage(LogDetail, "ExecSubPrg 3 %s", fullPath.c_str());
    DebugToolVars();

    if (failure != 0) ThrowError(failure);

    if (BackEnd* backEnd = ActiveBackEnd.load(); backEnd && (backEnd->GetFlags() & BackEnd::stateDeferredBreak)) {
        LogMessage(LogDeferred, "ExecSubPrg DefBrk %s m53=%d", fullPath.c_str(), bit(DeferredBreakMode) ? 1 : 0);
        const int mode = target_->GetExecMode();
        if (!bit(DeferredBreakMode) && mode != ExecModeStartMacro && mode != ExecModeEndMacro) {
            if (toolChange && result) NotAvailable("the tool reset after a tool change", InterpreterError::NotSupported);
            LogMessage(LogDeferred, "ExecuteSubPrg() deferred Break");
            ThrowError(UserBreakError);
        }
    }
    return result;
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

bool GCodeParser::RunMFinish(int32_t m)
{
    return ExecuteSubPrg(GetMacroDir(), FormatMessage("M%d.txt", {static_cast<int64_t>(m)}), "$finish", true);
}

void GCodeParser::DoCall()
{
    // The file lies in the macro folder, else in the program's folder; a name that would
    // leave them (an absolute path, "..") is refused as a file that is not there.
    if (!IsConfinedRelativePath(callFile_)) {
        LogMessage(LogSubPrg, "CALL %s refused: the file must lie in the macro or the program folder",
                   callFile_.c_str());
        ThrowError(InterpreterError::SubprogramNotFound);
    }
    std::string folder = GetMacroDir();
    if (FindFileInFolder(folder, callFile_).empty()) {
        // A direct text has no folder of its own.
        if (directText_) ThrowError(InterpreterError::SubprogramNotFound);
        folder = FolderOf(GetFileName());
        if (folder.empty()) folder = ".";
    }
    bool loaded = false;
    ExecuteSubPrg(folder, callFile_, label_, false, &loaded);
    if (!loaded) ThrowError(InterpreterError::SubprogramNotFound);
}

void GCodeParser::RunSubprogramOfLine()
{
    label_ = "O" + FormatMessage("%g", {LetterVar('P')});
    callFile_ = GetFileName();
    ExecuteSubPrg(callFile_, "", label_, false);
}

void GCodeParser::NotAvailable(const std::string& operation, int32_t code)
{
    LogMessage(0x8001, "Interpreter: %s is not available in this version", operation.c_str());
    ThrowError(code);
}
