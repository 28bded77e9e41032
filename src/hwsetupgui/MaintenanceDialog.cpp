/*
 * Shows a danger warning and lets OK be pressed only while the check box is ticked. The
 * constructor builds the texts and starts with the box clear and OK disabled; from then on
 * OnConfirmChanged keeps the button in step with the box. The dialog switches no mode itself, it
 * only reports the tick through IsConfirmed.
 */
#include "hwsetupgui/MaintenanceDialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/ImageFile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int HeadingPoints = 14;

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

} // namespace

MaintenanceDialog::MaintenanceDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Maintenance Mode"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this);
    // Row 0 holds the picture and the heading side by side. Rows 1 to 3 span both columns, so the
    // long texts do not widen the picture's column alone.
    auto* grid = new wxGridBagSizer(0, 0);

    grid->Add(new wxStaticBitmap(panel, wxID_ANY, AttentionPicture()), wxGBPosition(0, 0), wxDefaultSpan,
              wxALIGN_CENTER);
    auto* heading = new wxStaticText(panel, wxID_ANY, Tr("Warning, Danger!"));
    wxFont font = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT);
    // The size and weight below can only be set on a valid font, so the default GUI font steps in
    // when the system font is not available.
    if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(HeadingPoints);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    heading->SetFont(font);
    grid->Add(heading, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, Border);
    grid->Add(new wxStaticText(panel, wxID_ANY,
                               Tr("You are about to enter the maintenance mode. This mode allows\nsome limited "
                                  "operation of the machine while the safety door is open.\nThis is meant for "
                                  "recovery from faults only, which would otherwise\nbe impossible with the door "
                                  "locked. Switching on outputs or moving \nthe axes must be done with great "
                                  "caution and at your own risk.\nAbuse of the maintenance mode could lead to "
                                  "severe injuries or\neven death!")),
              wxGBPosition(1, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER_VERTICAL, Border);
    confirm_ = new wxCheckBox(panel, wxID_ANY, Tr("I have read and understood this"));
    grid->Add(confirm_, wxGBPosition(2, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER, Border);
    grid->Add(new wxStaticText(panel, wxID_ANY,
                               Tr("Maintenance mode is only available while being logged in as \nadministrator. To "
                                  "continue with normal operation and execution \nof CNC programs you have to leave "
                                  "maintenance mode, first.")),
              wxGBPosition(3, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER_VERTICAL, Border);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    ok_ = new wxButton(this, wxID_OK);
    buttons->AddButton(ok_);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);

    // Nothing is confirmed yet: OK waits for the tick.
    confirm_->SetValue(false);
    // Setting the box from code raises no check box event, so OnConfirmChanged does not run here
    // and the button has to be disabled directly.
    ok_->Disable();
    confirm_->Bind(wxEVT_CHECKBOX, &MaintenanceDialog::OnConfirmChanged, this);
    FinishLayout(top, Placement::OnParent);
}

bool MaintenanceDialog::IsConfirmed() const
{
    // Reads the control itself, so the dialog object must still exist. The tick survives a cancel,
    // so true does not tell that OK was pressed; that is in the result of ShowModal.
    return confirm_->GetValue();
}

void MaintenanceDialog::OnConfirmChanged(wxCommandEvent&)
{
    // Works in both directions: taking the tick away locks OK again.
    ok_->Enable(confirm_->GetValue());
}
