// The diagnosis page's input and output lists: filled from the signal mapping, their
// check marks refreshed by the poll for the rows in view, and a click on an output's box
// switches that output. GUI thread.

#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "hwsetupgui/TestPwmDialog.h"
#include "io/IoMapping.h"
#include "io/SignalNames.h"
#include "machine/BackEnd.h"
#include "runctl/IoPanelRows.h"
#include "users/UserManagement.h"

#include <wx/checklst.h>

#include <algorithm>
#include <cstdint>

using namespace FrameIds;

namespace {

constexpr int PwmOutput = 5;
constexpr int MachinePlasma = 5;
constexpr int AlarmInput1 = 2;
constexpr int AlarmInput2 = 3;

void FillList(wxCheckListBox* list, const std::vector<IoPanelRow>& rows)
{
    if (!list) return;
    list->Clear();
    for (const IoPanelRow& row : rows)
        list->Append(wxString::FromUTF8(row.text), reinterpret_cast<void*>(static_cast<std::intptr_t>(row.signal)));
}

int RowSignal(wxCheckListBox* list, unsigned row)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(list->GetClientData(row)));
}

// Sets the check marks of the rows in view from `state` (signal number to on).
template <typename State>
void RefreshRows(wxCheckListBox* list, State state)
{
    if (!list || list->IsEmpty()) return;
    const int count = static_cast<int>(list->GetCount());
    const int first = std::max(0, list->GetTopItem());
    const int last = std::min(count - 1, first + std::max(1, list->GetCountPerPage()));
    for (int row = first; row <= last; ++row) {
        const bool on = state(RowSignal(list, static_cast<unsigned>(row)));
        if (list->IsChecked(static_cast<unsigned>(row)) != on) list->Check(static_cast<unsigned>(row), on);
    }
}

} // namespace

void Corvanto2Frame::UpdateIoList()
{
    IoPanelOptions options;
    options.hideWheelSignals = TheMachineConfig.WheelHideIo.Get();
    options.plasmaWithThcLimits = TheGeneralConfig.MachineType.Get() == MachinePlasma && TheGeneralConfig.ThcUseLimits.Get();
    FillList(dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX1)), BuildOutputRows(TheIoMapping, options));
    FillList(dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX2)), BuildInputRows(TheIoMapping, options));
    // The alarm lamps' names: the lamps have no text of their own, so they show them as
    // tool tips.
    wxString alarm1 = wxString::FromUTF8(Translate("Alarm 1"));
    wxString alarm2 = wxString::FromUTF8(Translate("Alarm 2"));
    if (InputSignal* signal = TheIoMapping.GetInput(AlarmInput1))
        alarm1 += " " + wxString::FromUTF8(GetInputSignalName(*signal, nullptr));
    if (InputSignal* signal = TheIoMapping.GetInput(AlarmInput2))
        alarm2 += " " + wxString::FromUTF8(GetInputSignalName(*signal, nullptr));
    guiHandler_->SetDisplayText(GUI_Handler::AlarmLamp1, alarm1);
    guiHandler_->SetDisplayText(GUI_Handler::AlarmLamp2, alarm2);
}

void Corvanto2Frame::RefreshIoLamps()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    RefreshRows(dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX2)),
                [backEnd](int signal) { return backEnd->GetInput(signal); });
    RefreshRows(dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX1)),
                [backEnd](int signal) { return backEnd->GetOutput(signal); });
}

void Corvanto2Frame::OnOutputToggled(wxCommandEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: OutputToggled");
    auto* list = dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX1));
    const int row = event.GetInt();
    if (!list || row < 0 || row >= static_cast<int>(list->GetCount())) return;
    // The list is enabled only for a user with the right; a click reaching here anyway
    // is checked again and told.
    if (!CheckUserRight(SECURITY::ActionOutputsChangeOutputs, false)) return;
    const unsigned index = static_cast<unsigned>(row);
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->ForceOutput(RowSignal(list, index), list->IsChecked(index));
}

void Corvanto2Frame::OnPwmDoubleClick(wxCommandEvent& event)
{
    auto* list = dynamic_cast<wxCheckListBox*>(FindWindow(ID_CHECKLISTBOX1));
    const int row = event.GetInt();
    if (!list || row < 0 || row >= static_cast<int>(list->GetCount())) return;
    if (RowSignal(list, static_cast<unsigned>(row)) != PwmOutput) return;
    // The test drives the output as a change of outputs does, so it asks the same right;
    // and it would force the spindle's duty to 0 under a running program.
    if (!CheckUserRight(SECURITY::ActionOutputsChangeOutputs, false)) return;
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    LogMessage(LogUserMessage, "UserAction: PwmDoubleClick");
    {
        TestPwmDialog dialog(this, wxID_ANY);
        // Over the middle of the list.
        const wxPoint at = list->GetPosition() + (list->GetSize() - dialog.GetSize()) / 2;
        dialog.Move(list->GetParent()->ClientToScreen(at));
        dialog.ShowModal();
    }
    ResumeInputDevices();
}
