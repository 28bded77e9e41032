/*
 * Drives one analog output of the active machine straight from a slider. The setup is in the
 * constructor and its undoing in the destructor, so the output is driven for as long as the object
 * exists, not just while it is shown. Each access loads ActiveBackEnd again and does nothing if it
 * is null, so the dialog also opens without a machine.
 */
#include "hwsetupgui/TestPwmDialog.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "hwsetup/PwmCalibration.h"
#include "core/WxString.h"
#include "machine/BackEnd.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>

namespace {

constexpr int PwmOutput = 5;
constexpr int SliderMinWidth = 133;

// The duty keeps the slider's scale: position 40 is sent as 40.0, not as 0.4.
void SendDuty(double duty)
{
    if (BackEnd* machine = ActiveBackEnd.load()) machine->SetAnalogOutput(PwmOutput, duty);
}

} // namespace

TestPwmDialog::TestPwmDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ToWxString(Translate("Test PWM output")), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    slider_ = new wxSlider(panel, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize,
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL,
                           wxDefaultValidator, "ID_SLIDER1");
    slider_->SetTickFreq(10);
    slider_->SetMinSize(wxSize(FromDIP(SliderMinWidth), -1));
    row->Add(slider_, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(row);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_CANCEL, ToWxString(Translate("Close"))));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    FinishLayout(top, Placement::OnParent);

    slider_->Bind(wxEVT_SLIDER, &TestPwmDialog::OnSliderChanged, this);
    // Kept in a member so that the destructor restores the bias exactly when it was switched off
    // here, even if MachineType changes meanwhile.
    engraver_ = IsEngraverType(TheGeneralConfig.MachineType);
    if (engraver_)
        if (BackEnd* machine = ActiveBackEnd.load()) machine->UpdatePwm(-1.0);
    SendDuty(0.0);
}

TestPwmDialog::~TestPwmDialog()
{
    // The duty goes to 0 before the bias returns. LaserBias is a percentage but UpdatePwm takes a
    // fraction, so 15 is passed as 0.15.
    SendDuty(0.0);
    if (engraver_)
        if (BackEnd* machine = ActiveBackEnd.load()) machine->UpdatePwm(TheGeneralConfig.LaserBias / 100.0);
}

void TestPwmDialog::OnSliderChanged(wxCommandEvent&)
{
    SendDuty(static_cast<double>(slider_->GetValue()));
}
