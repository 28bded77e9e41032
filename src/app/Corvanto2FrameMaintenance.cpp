// The main window's operating-time counters (with the reset of the user time), the
// maintenance reminder and the maintenance mode. GUI thread.

#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "coregui/OpenManual.h"
#include "hwsetupgui/MaintenanceDialog.h"
#include "hwsetup/MaintenanceRequest.h"
#include "machine/BackEnd.h"
#include "runctl/RunControl.h"
#include "users/MachineTimer.h"
#include "users/UserManagement.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

using namespace FrameIds;

namespace {

// The GUI element of the maintenance-mode button.
constexpr int MaintenanceElement = 47;

} // namespace

void Corvanto2Frame::TickMachineTimer()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!machineTimer_ || !backEnd) return;
    machineTimer_->Tick(backEnd->IsBusy());
    ShowRunTimes();
    // The machine's travel since the last tick counts towards the lubrication, whose pulse
    // the machine gives when it is due.
    machineTimer_->AddTravel(backEnd->TakeTravelDistance());
    if (machineTimer_->IsLubeRequired()) backEnd->StartLubrication();
}

void Corvanto2Frame::ShowRunTimes()
{
    if (!machineTimer_) return;
    // Every second, also while the window is idle: the fields are looked for and their texts
    // made only when a counter moved on (that was a third of what an idle window cost), and a
    // field is written only when its text changed (a rewrite lays it out and draws it again).
    const std::pair seconds{machineTimer_->TotalRunSeconds(), machineTimer_->UserRunSeconds()};
    if (shownRunSeconds_ == seconds) return;
    shownRunSeconds_ = seconds;
    const auto show = [this](wxWindowID id, const std::string& time) {
        auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(id));
        const wxString text = wxString::FromUTF8(time);
        if (field && field->GetValue() != text) field->ChangeValue(text);
    };
    show(ID_TEXTCTRL3, machineTimer_->GetTotalRunTime());
    show(ID_TEXTCTRL2, machineTimer_->GetUserRunTime());
}

void Corvanto2Frame::OnResetUserTimer(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: ResetUserTimer");
    if (!CheckUserRight(SECURITY::SpecialResetTimer, false) || !machineTimer_) return;
    machineTimer_->ClearUserRunTime();
    ShowRunTimes();
}

void Corvanto2Frame::ShowMaintenanceReminder()
{
    if (!machineTimer_ || !machineTimer_->IsMaintenanceRequired()) return;
    const bool showPdf = TheGeneralConfig.MaintDsiplayPdf.Get();
    wxMessageDialog box(this, wxString::FromUTF8(machineTimer_->GetMaintenanceText()),
                        wxString::FromUTF8(Translate("Maintenance required")), wxYES_NO | wxCENTRE);
    box.SetYesNoLabels(wxString::FromUTF8(Translate(showPdf ? "Display instructions" : "Maintenance done")),
                       wxString::FromUTF8(Translate("Remind me later")));
    if (box.ShowModal() != wxID_YES) return;
    machineTimer_->ClearMaintenance();
    if (!showPdf) return;
    const std::string pdf = TheGeneralConfig.MaintPdfName.Get();
    LogMessage(LogUserMessage, "Open PDF: %s", pdf.c_str());
    OpenManual(pdf);
}

void Corvanto2Frame::OnMaintenanceMode(bool enter)
{
    SuspendInputDevices();
    // The right is checked aloud: a user without it hears why.
    const bool confirmed = MaintenanceRequest::Decide(
        enter, [] { return CheckUserRight(SECURITY::Maintenance, false); },
        [this] {
            MaintenanceDialog dialog(this);
            return dialog.ShowModal() == wxID_OK && dialog.IsConfirmed();
        });
    SetMaintenanceMode(confirmed);
    EnableJogging();
    ResumeInputDevices();
}

void Corvanto2Frame::SetMaintenanceMode(bool on)
{
    guiHandler_->SetChecked(MaintenanceElement, on);
    if (on == runControl_->IsMaintenanceMode()) return;
    runControl_->SetMaintenanceModeFlag(on);
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetMaintenanceMode(on);
}
