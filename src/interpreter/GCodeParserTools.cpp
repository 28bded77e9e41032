// Tool selection of GCodeParser: choosing a tool from the tool table with the variables
// and substitutions it brings, the tool change of M6 and M66, storing tool variables and
// use time back into the table.

#include "interpreter/GCodeParser.h"

#include "core/GeneralConfig.h"
#include "core/GuiThread.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/RunTimeCounter.h"
#include "machine/ToolPathView.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

namespace {

// Saves "ToolTable.txt"; a failure is told to the operator (the table stays changed in
// memory and the next save writes it). The file is the window thread's: a run on a
// machine's worker hands the save over, and it writes the table as it stands then.
void WriteToolTable()
{
    RunOnGuiThread([] { TellIfNotSaved(GlobalToolTable.Write(ToolTableFile), ToolTableFile); });
}

} // namespace

bool GCodeParser::TrySetTool(int32_t number, int32_t place, bool loadUseTime, bool setLetters)
{
    LogMessage(LogAlwaysInfo, "TrySetTool() T=%d", number);
    ToolRecord tool;
    if (!GlobalToolTable.GetTool(tool, number, place)) return false;
    WaitForMachine();
    SetLetterAndSend('T', number);

    const int machineType = TheGeneralConfig.MachineType;
    SetTangentialTool(IsTangentialTool(machineType, tool.type));
    if (setLetters) {
        if (!IsTangentialTool() && machineType != MachineTypePlasma) SetLetterAndSend('P', tool.numP);
        // A D in the line stands for the tool's diameter this time, in the program's
        // units. (An L in a line is always an L command, never a length.)
        if (HasLetter('D') && !TheGeneralConfig.IgnoreD)
            tool.dia1 = LetterVar('D') * unitFactor_;
        else
            SetLetterAndSend('D', tool.dia1);
        SetLetterAndSend('L', tool.len1);
    }

    privateView_->SetCurrTool(tool.numT, tool.numP, tool.len1);
    LoadToolVars(tool, loadUseTime);
    privateView_->SetToolOffset(tool.offset, tool.altZaxis);
    privateView_->EnableToolOffset(privateView_->GetCurrTransNum() >= 1);
    ShowToolGeometry(tool.direction);

    toolMaxRpm_ = tool.maxRpm;
    target_->SetMaxRpm(toolMaxRpm_);
    GlobalToolTable.MarkUsed(number);

    // A tool left out of the job skips its lines on the machine (the preview draws them).
    skipLines_ = ExecLevel() >= ExecLevelSimulated && GlobalToolTable.GetOverrideEnabled(number);
    useToolS_ = true;
    useToolF_ = true;
    if (TheGeneralConfig.DoReplaceF)
        SetLetterAndSend('F', TheGeneralConfig.ReplaceFby);
    else if (GlobalToolTable.GetOverrideF(number))
        SetLetterAndSend('F', tool.defaultF);
    else
        useToolF_ = false;
    toolDefaultS_ = tool.defaultS;
    if (TheGeneralConfig.DoReplaceS)
        SetLetterAndSend('S', TheGeneralConfig.ReplaceSby);
    else if (GlobalToolTable.GetOverrideS(number))
        SetLetterAndSend('S', toolDefaultS_);
    else
        useToolS_ = false;
    DebugToolVars();
    return true;
}

void GCodeParser::LoadToolVars(const ToolRecord& tool, bool loadUseTime)
{
    SetWordAndSend('#', 920, tool.numT);
    SetWordAndSend('#', 921, tool.numP);
    SetWordAndSend('#', 922, tool.type);
    SetWordAndSend('#', 923, tool.dia1);
    SetWordAndSend('#', 924, tool.dia2);
    SetWordAndSend('#', 925, tool.len1);
    SetWordAndSend('#', 926, tool.len2);
    SetWordAndSend('#', 927, tool.maxRpm);
    SetWordAndSend('#', 928, tool.maxLife);
    if (loadUseTime) {
        SetWordAndSend('#', 929, tool.useTime);
        // The counter behind #929 counts for the real machine's tool; a preview or the
        // simulation leaves it alone.
        if (ExecLevel() >= ExecLevelReal) SetRunTimeBase(tool.useTime);
    }
    SetWordAndSend('#', 942, tool.defaultS);
    SetWordAndSend('#', 943, tool.defaultF);
    SetWordAndSend('#', 944, tool.pressure);
    SetWordAndSend('#', 945, tool.offset.x);
    SetWordAndSend('#', 946, tool.offset.y);
    SetWordAndSend('#', 947, tool.offset.z);
    if (ExecLevel() > ExecLevelSimulated) privateView_->WriteChangedVars();
}

void GCodeParser::StoreToolVars()
{
    ToolRecord tool;
    GlobalToolTable.GetTool(tool, TruncateToInt(privateView_->GetVar(920)), TruncateToInt(privateView_->GetVar(921)));
    tool.type = TruncateToInt(privateView_->GetVar(922));
    tool.dia1 = privateView_->GetVar(923);
    tool.dia2 = privateView_->GetVar(924);
    tool.len1 = privateView_->GetVar(925);
    tool.len2 = privateView_->GetVar(926);
    tool.maxRpm = privateView_->GetVar(927);
    tool.maxLife = privateView_->GetVar(928);
    tool.useTime = privateView_->GetVar(929);
    tool.defaultS = privateView_->GetVar(942);
    tool.defaultF = privateView_->GetVar(943);
    tool.pressure = privateView_->GetVar(944);
    tool.offset = Point3D(privateView_->GetVar(945), privateView_->GetVar(946), privateView_->GetVar(947));

    SetLetterAndSend('P', tool.numP);
    SetLetterAndSend('D', tool.dia1);
    SetLetterAndSend('L', tool.len1);
    privateView_->SetCurrTool(tool.numT, tool.numP, tool.len1);
    GlobalToolTable.InsertOrReplace(tool);
    WriteToolTable();
    SendCmd(CommandWord('M', 6));
}

void GCodeParser::ResetToolAfterMacro(int32_t number)
{
    TrySetTool(number, ToolRecord::AnyPlace, false, true);
    SendCmd(CommandWord('M', 6));
    SetWordAndSend('#', 920, number);
    SetWordAndSend('#', 950, number);
}

bool GCodeParser::BeginToolChange(const CommandWord& word)
{
    CheckRadiusCompOff(false);
    const int32_t number = TruncateToInt(LetterVar('T'));
    if (number != privateView_->GetCurrTool()) UpdateToolLife();
    const bool found = TrySetTool(number, ToolRecord::AnyPlace, true, true);
    const int mode = TheGeneralConfig.ToolChangeMode;
    if (!found && mode != 2) ThrowError(InterpreterError::ToolNotFound);
    if (mode == 2) {
        // The number alone changes: no macro runs and T stays as programmed.
        SetWordAndSend('#', 950, privateView_->GetCurrTool());
        SendCmd(word);
        return true;
    }
    SetLetterAndSend('T', privateView_->GetCurrTool());
    return false;
}

void GCodeParser::ReselectTool()
{
    const int32_t number = privateView_->GetCurrTool();
    if (TrySetTool(number, privateView_->GetCurrToolPlace(), false, true)) return;
    if (!TrySetTool(number, ToolRecord::AnyPlace, false, true)) ThrowError(InterpreterError::ToolNotFound);
}

void GCodeParser::UpdateToolLife()
{
    // #929 reads the one run-time counter, which counts for the real machine's tool: only
    // a run on that machine has a use time to store.
    if (ExecLevel() < ExecLevelReal) return;
    const double maxLife = privateView_->GetVar(928);
    if (maxLife == 0.0) return;
    // Tool 0 is no tool: it has no use time (and GetTool gives an empty record for it).
    const int32_t number = privateView_->GetCurrTool();
    ToolRecord tool;
    if (number == 0 || !GlobalToolTable.GetTool(tool, number, privateView_->GetCurrToolPlace())) return;
    const double used = privateView_->GetVar(929);
    if (tool.useTime == used) return;
    LogMessage(LogUserMessage, "ToolLife=%0.2fmin used=%0.2fmin", maxLife, used);
    tool.useTime = used;
    GlobalToolTable.InsertOrReplace(tool);
    WriteToolTable();
}
