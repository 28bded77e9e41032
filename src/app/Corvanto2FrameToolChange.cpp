// Manual actions of the main window that run command lines: the tool change from the main
// screen (manual change macro, automatic changer or number only, optionally followed by a
// tool-length measurement, on the MDI road of RunMdiCommand), and the axis compensation
// matrix of the "Axis Scale" command.
#include "app/Corvanto2Frame.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "runctl/RunControl.h"
#include "runctl/ToolChangePlan.h"
#include "runctlgui/MatrixDialog.h"
#include "tooltablegui/ToolChangeDialog.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/msgdlg.h>

namespace {

// The number-only change runs M6 in this tool-change mode.
constexpr int NumberOnlyChangeMode = 2;

} // namespace

void Corvanto2Frame::ManualToolChange(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: ToolChange");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::SpecialManualToolChange, false)) return;
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    SuspendInputDevices();
    // The list opens on the active view's current tool.
    ToolChangeDialog dialog(this);
    dialog.SetMeasureLength(TheGeneralConfig.AlwaysG79.Get());
    // A change on an unhomed machine asks as every manual action does.
    if (dialog.ShowModal() == wxID_OK && CheckHoming(true)) {
        // Nothing selected: no tool.
        int tool = 0, place = 0;
        dialog.GetSelection(tool, place);
        // Decided before anything changes: a refused change leaves the tool, the
        // variables and the variable file as they were.
        const ToolChangePlan plan =
            PlanToolChange(dialog.GetMode(), dialog.IsMeasureLength(), state->GetVar(ToolChangerKnownVar) != 0.0);
        if (plan.refused) {
            LogMessage(LogUserMessage, "Toolchange T=%d P=%d refused: tool changer state undefined", tool, place);
            wxMessageBox(_(ToolChangerUndefinedMessage), wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
        } else {
            LogMessage(LogUserMessage, "Toolchange T=%d P=%d", tool, place);
            const HeldTool before = TakeHeldTool(*state);
            state->SetCurrTool(tool, place, 0.0);
            state->SetLetterVar('T', tool);
            state->SetLetterVar('P', place);
            state->StoreStateVars();
            if (plan.numberOnly) {
                RunToolChange();
                state->SetVar(ToolChangerKnownVar, 1.0);
                state->WriteChangedVars();
            }
            view_->ToolChange(tool);
            // The measurement is queued behind a running M66 or M6.
            for (const std::string& command : plan.commands) RunMdiCommand(command);
            // The change goes on as an MDI run, whose end decides (EndToolChange); command
            // lines the guards refused changed nothing.
            if (!plan.commands.empty() && manualMove_ != RunControl::ManualMdi) {
                PutBackTool(before, tool);
            } else {
                if (!plan.commands.empty()) {
                    toolBeforeChange_ = before;
                    toolWanted_ = tool;
                }
                ToolRecord record;
                if (GlobalToolTable.GetTool(record, tool, place)) state->SetCurrTool(tool, place, record.len1);
            }
        }
    }
    ResumeInputDevices();
}

void Corvanto2Frame::EndToolChange(bool completed)
{
    if (!toolBeforeChange_) return;
    const HeldTool before = *toolBeforeChange_;
    toolBeforeChange_.reset();
    if (!completed) PutBackTool(before, toolWanted_);
}

void Corvanto2Frame::PutBackTool(const HeldTool& before, int wanted)
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    LogMessage(LogUserMessage, "Toolchange T=%d did not go through: T=%d kept", wanted, before.number);
    PutBackHeldTool(*state, before);
    view_->ToolChange(before.number);
    Print(RunControl::FillConversions(Translate("Tool change to T%d failed, the tool stays T%d"),
                                      {std::to_string(wanted), std::to_string(before.number)}));
}

void Corvanto2Frame::RunToolChange()
{
    const int saved = TheGeneralConfig.ToolChangeMode.Get();
    TheGeneralConfig.ToolChangeMode = NumberOnlyChangeMode;
    ExecuteCommandLine("M6");
    // The window waits until the machine has run the M6 line to its end.
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->WaitMachineIdle();
    TheGeneralConfig.ToolChangeMode = saved;
}

void Corvanto2Frame::MenuAxisScale(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuAxisScale");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuConfigAxisScale, false)) return;
    SuspendInputDevices();
    {
        MatrixDialog dialog(this);
        Transformation& node = GetConfigTransforms(TheMachineConfig).Compensation();
        dialog.ShowMatrix(node.GetMatrixElement());
        if (dialog.ShowModal() == wxID_OK) {
            const Matrix3D matrix = dialog.ReadMatrix();
            std::array<double, NumMatrixEntries> values{};
            for (int ix = 0; ix < NumMatrixEntries; ++ix) values[static_cast<std::size_t>(ix)] = matrix.GetEntry(ix);
            // Entries near the identity cannot make the chain singular; a refusal is logged
            // by the node.
            if (node.SetMatrixElement(values)) {
                TheMachineConfig.SaveAxes(ParameterTableFile);
                WriteOrTell(ParameterTableFile);
                if (MachineState* state = ActiveMachineState.load()) state->UpdateOffset();
            }
        }
    }
    ResumeInputDevices();
}
