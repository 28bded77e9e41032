#include "runctl/CommandLines.h"

#include "core/Logging.h"
#include "runctl/MacroTable.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"

CommandLines::CommandLines(RunControl& run, PrgExecState& state, CommandLineHost& host)
    : run_(run), state_(state), host_(host)
{
}

std::string CommandLines::UserMacroCall(int n)
{
    return "CALL \"" + GetMacroFileName(MacroTable::FirstUser + n - 1) + ".txt\"";
}

void CommandLines::ExecuteCommandLine(const std::string& text)
{
    // A length measurement needs a tool changer whose state is known.
    if (text == "G79" && host_.GetVar(ToolChangerStateVar) == 0.0) return;
    host_.RunText(text);
}

void CommandLines::RunMdiCommand(const std::string& text)
{
    if (run_.GetManualMode() == RunControl::ManualMdi) {
        run_.QueueMdi(text);
        return;
    }
    // A text sent while a program runs would be ignored by the busy machine and would
    // leave the program's state wrapped in an MDI run that never ends.
    if (state_.IsRunning()) {
        LogMessage(LogUserMessage, "MDI line refused: a program runs");
        host_.ReportMachineRunning();
        return;
    }
    if (text.compare(0, 3, "G74") != 0 && !host_.CheckHoming(true)) return;
    if (!host_.CheckMachineReady(false, false)) return;
    run_.BeginMdiRun(host_.GetCurrentPosition());
    host_.ResetOffsetChanged();
    host_.EnableJogging();
    host_.SetStartChecked(true);
    mdiStartOffset_ = host_.GetCurrTransNum();
    ExecuteCommandLine(text);
}

void CommandLines::StopMdiCommand()
{
    run_.ClearMdiQueue();
    if (run_.GetManualMode() == RunControl::ManualMdi) host_.StopJog();
}

void CommandLines::RunUserMacro(int n)
{
    if (n < 1 || n > MacroTable::UserCount) return;
    if (run_.GetManualMode() != RunControl::ManualNone || state_.IsRunning()) return;
    LogMessage(LogUserMessage, "UserAction: invoke UserMacro #%d", n);
    if (!host_.CheckRight(RightStartMacros, false)) return;
    if (!host_.CheckHoming(true) || !host_.CheckMachineReady(true, false)) return;
    host_.EnableMacroButtons(false, true);
    RunMdiCommand(UserMacroCall(n));
    // Refused by the command's own guards (maintenance mode): the buttons as before.
    if (run_.GetManualMode() != RunControl::ManualMdi) OnMdiRunEnded();
}

void CommandLines::StopUserMacro()
{
    if (run_.GetManualMode() == RunControl::ManualNone) return;
    LogMessage(LogUserMessage, "UserMacro stopped");
    run_.ClearMdiQueue();
    host_.StopJog();
    // An MDI run is wrapped around the program's state: the poll unwraps it once the
    // machine is idle, and sets the mode back then.
    if (run_.GetManualMode() == RunControl::ManualMdi) return;
    run_.SetManualMode(RunControl::ManualNone);
    host_.EnableJogging();
    OnMdiRunEnded();
}

void CommandLines::OnUserMacroSelected(int index)
{
    selectedMacro_ = index;
    host_.EnableMacroButtons(host_.CheckRight(RightStartMacros, true), false);
}

void CommandLines::OnUserMacroDeselected()
{
    selectedMacro_ = -1;
    host_.EnableMacroButtons(false, false);
}

void CommandLines::OnUserMacroActivated(int index)
{
    if (!host_.CheckRight(RightStartMacros, true)) return;
    selectedMacro_ = index;
    RunSelectedUserMacro();
}

void CommandLines::RunSelectedUserMacro()
{
    if (selectedMacro_ >= 0) RunUserMacro(selectedMacro_ + 1);
}

void CommandLines::OnMdiRunEnded()
{
    host_.EnableMacroButtons(selectedMacro_ >= 0 && host_.CheckRight(RightStartMacros, true), false);
}
