// The tool management commands of the main window: "Tools..." with the tool list, and the
// trajectory settings of the program page's tool section.
#include "app/Corvanto2Frame.h"

#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "tooltablegui/ToolListDialog.h"
#include "tooltablegui/TrajectoryDialog.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

void Corvanto2Frame::OnMenuTools(wxCommandEvent&) { MenuTools(false); }

void Corvanto2Frame::MenuTools(bool usedToolsOnly)
{
    LogMessage(LogUserMessage, "UserAction: MenuTools");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuConfigTools, false)) return;
    SuspendInputDevices();
    {
        ToolListDialog dialog(this);
        dialog.SetCommandRunner([this](const std::string& line) { RunMdiCommand(line); });
        dialog.SetUsedToolsOnly(usedToolsOnly);
        if (dialog.ShowModal() == wxID_OK) {
            // The file holds this table alone: keys of removed records go with it.
            ToolTableFile.ClearLines();
            if (!GlobalToolTable.Write(ToolTableFile)) Print(FailedWriteText(ToolTableFile));
            view_->UpdateToolList();
            // The preview draws the tools as they are now (their colours, sizes, numbers).
            if (dialog.IsModified()) RebuildToolpath(false);
            if (MachineState* state = ActiveMachineState.load()) {
                view_->ToolChange(state->GetCurrTool());
                state->SetLetterVar('T', state->GetCurrTool());
                state->SetLetterVar('P', state->GetCurrToolPlace());
            }
            // A changed tool in the spindle takes effect.
            RunToolChange();
        } else if (dialog.IsModified()) {
            GlobalToolTable.Read(ToolTableFile);
            RebuildToolpath(false);
        }
    }
    ResumeInputDevices();
}

void Corvanto2Frame::OnTrajectoryButton(wxCommandEvent&)
{
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    {
        // The dialog stores its settings itself on OK; what follows runs after Cancel too.
        TrajectoryDialog dialog(this);
        dialog.ShowModal();
        ApplyFSReplacement();
        if (dialog.IsModified()) RebuildToolpath(false);
        dialog.ApplyToolVisibility();
    }
    ResumeInputDevices();
}
