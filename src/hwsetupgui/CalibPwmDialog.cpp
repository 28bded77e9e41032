/*
 * Lets the operator try PWM values on the running machine while the limits are edited. Slider
 * positions and limits_ go through PwmPointAt to one point, which UpdateOutput shows and sends.
 * The limit fields are parsed into limits_ before each check and rewritten when the check asks for
 * it, so fields and working copy stay in step. The inversion is the exception to the working
 * copies: it is switched in TheGeneralConfig at once, and the destructor takes it back unless
 * Apply has run. The back end and RealState may be absent, so each use tests for null.
 */
#include "hwsetupgui/CalibPwmDialog.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "coregui/FloatValidator.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 5;
constexpr int PwmOutput = 5;
constexpr int SpindleForwardOutput = 3;
// Flag index in RealState: read for the starting state of the check box, set by OnM3 and cleared
// by OnClose.
constexpr int SpindleOnFlag = 0;
// In device-independent pixels; FromDIP converts it for the display's scaling.
constexpr int SliderMinWidth = 133;

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

// Shared by the displays and the limit fields. OnInsert copies a display's text into a field that
// StringToDouble then parses, so both need the same number form.
wxString NumberText(double value)
{
    return ToWxString(DoubleToString(value, 9, true));
}

// Loads the pointer anew at each call instead of keeping it, so a back end that comes or goes
// while the dialog is open is noticed at the next use. The result can be null.
BackEnd* Machine()
{
    return ActiveBackEnd.load();
}

} // namespace

// The order is controls, bindings, values, first output. The position and size arguments are not
// used.
CalibPwmDialog::CalibPwmDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("PWM Output Calibration"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    const int sliderWidth = FromDIP(SliderMinWidth);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Output setting"));
    wxWindow* box = output->GetStaticBox();
    // Four columns: caption, back arrow, slider, forward arrow. Only the slider column grows.
    auto* sliders = new wxFlexGridSizer(4, 0, 0);
    sliders->AddGrowableCol(2);
    const auto arrow = [&](const wxArtID& art, const char* name) {
        return new wxBitmapButton(box, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_BUTTON), wxDefaultPosition,
                                  wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, name);
    };
    sliders->Add(new wxStaticText(box, wxID_ANY, Tr("Coarse"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
                 0, cell, Border);
    // The index in arrows_ follows GetArrow: 0 and 1 are coarse back and forward, 2 and 3 fine
    // back and forward. For example, fine forward is 2 + 1 = 3.
    arrows_[0] = arrow(wxART_GO_BACK, "ID_BITMAPBUTTON1");
    coarse_ = new wxSlider(box, wxID_ANY, 0, 0, PwmCoarseMax, wxDefaultPosition, wxDefaultSize,
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, "ID_SLIDER1");
    coarse_->SetTickFreq(100);
    arrows_[1] = arrow(wxART_GO_FORWARD, "ID_BITMAPBUTTON2");
    sliders->Add(arrows_[0], 0, cell, Border);
    sliders->Add(coarse_, 1, cell | wxEXPAND, Border);
    sliders->Add(arrows_[1], 0, cell, Border);
    sliders->Add(new wxStaticText(box, wxID_ANY, Tr("Fine"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"), 0,
                 cell, Border);
    arrows_[2] = arrow(wxART_GO_BACK, "ID_BITMAPBUTTON3");
    fine_ = new wxSlider(box, wxID_ANY, 0, PwmFineMin, PwmFineMax, wxDefaultPosition, wxDefaultSize,
                         wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, "ID_SLIDER2");
    fine_->SetTickFreq(20);
    arrows_[3] = arrow(wxART_GO_FORWARD, "ID_BITMAPBUTTON4");
    sliders->Add(arrows_[2], 0, cell, Border);
    sliders->Add(fine_, 1, cell | wxEXPAND, Border);
    sliders->Add(arrows_[3], 0, cell, Border);
    coarse_->SetMinSize(wxSize(sliderWidth, -1));
    fine_->SetMinSize(wxSize(sliderWidth, -1));
    output->Add(sliders, 1, wxEXPAND);

    // Eight cells make one row: three pairs of caption and display, the spacer and the check box.
    // Another display needs two more columns.
    auto* displays = new wxFlexGridSizer(8, 0, 0);
    const auto display = [&](const char* caption, const char* labelName, const char* name) {
        displays->Add(new wxStaticText(box, wxID_ANY, Tr(caption), wxDefaultPosition, wxDefaultSize, 0, labelName), 0,
                      cell, Border);
        auto* text = new wxTextCtrl(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxTE_READONLY | wxTE_RIGHT | wxBORDER_SIMPLE, wxDefaultValidator, name);
        displays->Add(text, 0, cell, Border);
        return text;
    };
    speed_ = display("S", "ID_STATICTEXT9", "ID_TEXTCTRL7");
    duty_ = display("PWM", "ID_STATICTEXT10", "ID_TEXTCTRL9");
    voltage_ = display("Voltage", "ID_STATICTEXT11", "ID_TEXTCTRL8");
    displays->AddSpacer(30);
    m3_ = new wxCheckBox(box, wxID_ANY, Tr("M3 Output"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                         "ID_CHECKBOX1");
    displays->Add(m3_, 0, cell, Border);
    output->Add(displays, 0, wxEXPAND);
    top->Add(output, 3, wxALL | wxEXPAND, Border);

    auto* limits = new wxStaticBoxSizer(wxHORIZONTAL, this, Tr("Limits"));
    wxWindow* limitBox = limits->GetStaticBox();
    // Seven columns, filled row by row in the order of the calls below, so the calls cannot be
    // reordered without moving controls.
    auto* grid = new wxFlexGridSizer(7, 0, 0);
    const auto label = [&](const char* caption, const char* name, const char* tip = nullptr) {
        auto* text = new wxStaticText(limitBox, wxID_ANY, Tr(caption), wxDefaultPosition, wxDefaultSize, 0, name);
        if (tip) text->SetToolTip(Tr(tip));
        grid->Add(text, 0, cell, Border);
    };
    // Stores the control under its Field index, which ReadLimits and ShowLimits rely on.
    // wxTE_PROCESS_ENTER is needed for the wxEVT_TEXT_ENTER bindings further down.
    const auto field = [&](Field f, const char* name, double minimum, double maximum, const char* tip = nullptr) {
        fields_[f] = new wxTextCtrl(limitBox, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator, name);
        SetFloatValidator(fields_[f], minimum, maximum);
        if (tip) fields_[f]->SetToolTip(Tr(tip));
        grid->Add(fields_[f], 0, cell, Border);
    };
    const auto insert = [&](int which, const char* name) {
        insert_[which] = new wxBitmapButton(limitBox, wxID_ANY, wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_BUTTON),
                                            wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, name);
        insert_[which]->SetToolTip(Tr("insert curent value here"));
        grid->Add(insert_[which], 0, cell, Border);
    };
    label("min. S", "ID_STATICTEXT6");
    field(FieldMinS, "ID_TEXTCTRL1", 0, 100000);
    label("min. PWM", "ID_STATICTEXT5", "PWM duty % at min S");
    field(FieldMinDuty, "ID_TEXTCTRL2", 0, 100, "PWM duty % at min S");
    insert(0, "ID_BITMAPBUTTON5");
    // Fills the sixth cell of the first row, so that the check box lands in the seventh, above the
    // voltage field.
    grid->AddSpacer(0);
    inverted_ = new wxCheckBox(limitBox, wxID_ANY, Tr("PWM inverted"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX2");
    grid->Add(inverted_, 0, cell, Border);
    label("max. S", "ID_STATICTEXT4");
    field(FieldMaxS, "ID_TEXTCTRL3", 0, 100000);
    label("max. PWM", "ID_STATICTEXT3", "PWM duty % at max S");
    field(FieldMaxDuty, "ID_TEXTCTRL4", 0, 100, "PWM duty % at max S");
    insert(1, "ID_BITMAPBUTTON6");
    label("max. V", "ID_STATICTEXT8", "full scale voltage");
    field(FieldMaxVolt, "ID_TEXTCTRL6", 1, 400, "full scale voltage");
    limits->Add(grid, 1, wxEXPAND);
    top->Add(limits, 2, wxALL | wxEXPAND, Border);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString()));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);

    coarse_->Bind(wxEVT_SLIDER, &CalibPwmDialog::OnSlider, this);
    fine_->Bind(wxEVT_SLIDER, &CalibPwmDialog::OnSlider, this);
    // The arguments of OnArrow are the slider (0 coarse, 1 fine) and the step.
    arrows_[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnArrow(0, -1); });
    arrows_[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnArrow(0, 1); });
    arrows_[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnArrow(1, -1); });
    arrows_[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnArrow(1, 1); });
    m3_->Bind(wxEVT_CHECKBOX, &CalibPwmDialog::OnM3, this);
    inverted_->Bind(wxEVT_CHECKBOX, &CalibPwmDialog::OnInverted, this);
    // Enter checks the pair that was edited. A value typed without Enter is picked up later,
    // because sliders, arrows, insert buttons and Apply all read the five fields again.
    for (Field f : {FieldMinS, FieldMinDuty})
        fields_[f]->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CheckMinLimits(); });
    for (Field f : {FieldMaxS, FieldMaxDuty})
        fields_[f]->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CheckMaxLimits(); });
    // The voltage has no partner to be ordered against, so it is only read; the output is
    // refreshed because the shown voltage depends on it.
    fields_[FieldMaxVolt]->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        ReadLimits();
        UpdateOutput();
    });
    insert_[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInsert(false); });
    insert_[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInsert(true); });
    Bind(wxEVT_CLOSE_WINDOW, &CalibPwmDialog::OnClose, this);

    // Working copies; the configuration changes only in Apply.
    limits_ = RepairPwmLimits({TheGeneralConfig.MinS, TheGeneralConfig.MaxS, TheGeneralConfig.MinPwmDuty,
                               TheGeneralConfig.MaxPwmDuty, TheGeneralConfig.MaxPwmVolt});
    // Kept from construction, so that the destructor sets the laser bias exactly when the
    // constructor has switched it off.
    engraver_ = IsEngraverType(TheGeneralConfig.MachineType);
    invertedBefore_ = TheGeneralConfig.InvertPwm;
    inverted_->SetValue(invertedBefore_);
    // SetValue raises no check box event, so taking over the state does not switch the output.
    m3_->SetValue(RealState && RealState->TestFlag(SpindleOnFlag));
    // The fields must be filled before any handler runs, since ReadLimits takes its values from
    // them.
    ShowLimits();
    // Opening the dialog already sends a duty, that of the point with both sliders at 0.
    UpdateOutput();
    if (engraver_)
        if (BackEnd* machine = Machine()) machine->UpdatePwm(-1.0);
    FinishLayout(top, Placement::OnParent);
}

// Undoes what the dialog changed outside itself, whichever way it was ended. After Apply the new
// inversion stays.
CalibPwmDialog::~CalibPwmDialog()
{
    // A toggle that was not saved would drive the spindle inverted and be written by the
    // next save of the configuration.
    if (!applied_) TheGeneralConfig.InvertPwm = invertedBefore_;
    // LaserBias is scaled down by 100, so 25 is passed as 0.25; dividing by 100.0 keeps the
    // fraction.
    if (engraver_)
        if (BackEnd* machine = Machine()) machine->UpdatePwm(TheGeneralConfig.LaserBias / 100.0);
}

// Overwrites all five working values with what the fields hold. Nothing is checked here; ordering
// is left to the callers.
void CalibPwmDialog::ReadLimits()
{
    limits_.minS = StringToDouble(fields_[FieldMinS]->GetValue().utf8_string());
    limits_.minDuty = StringToDouble(fields_[FieldMinDuty]->GetValue().utf8_string());
    limits_.maxS = StringToDouble(fields_[FieldMaxS]->GetValue().utf8_string());
    limits_.maxDuty = StringToDouble(fields_[FieldMaxDuty]->GetValue().utf8_string());
    limits_.maxVolt = StringToDouble(fields_[FieldMaxVolt]->GetValue().utf8_string());
}

// ChangeValue, unlike SetValue, raises no text event.
void CalibPwmDialog::ShowLimits()
{
    fields_[FieldMinS]->ChangeValue(NumberText(limits_.minS));
    fields_[FieldMinDuty]->ChangeValue(NumberText(limits_.minDuty));
    fields_[FieldMaxS]->ChangeValue(NumberText(limits_.maxS));
    fields_[FieldMaxDuty]->ChangeValue(NumberText(limits_.maxDuty));
    fields_[FieldMaxVolt]->ChangeValue(NumberText(limits_.maxVolt));
}

// Works from limits_, not from the fields, so a caller that wants fresh entries must read them
// first. The duty is in percent and is sent even when it has not changed, which OnInverted relies
// on.
void CalibPwmDialog::UpdateOutput()
{
    const PwmPoint point = PwmPointAt(limits_, coarse_->GetValue(), fine_->GetValue());
    speed_->ChangeValue(NumberText(point.speed));
    duty_->ChangeValue(NumberText(point.duty));
    voltage_->ChangeValue(NumberText(point.voltage));
    if (BackEnd* machine = Machine()) machine->SetAnalogOutput(PwmOutput, point.duty);
}

// The fields are rewritten only when the check returns true; otherwise the text stays as typed, so
// an accepted 7.50 is not reformatted.
void CalibPwmDialog::CheckMinLimits()
{
    ReadLimits();
    if (CheckPwmMinLimits(limits_)) ShowLimits();
}

void CalibPwmDialog::CheckMaxLimits()
{
    ReadLimits();
    if (CheckPwmMaxLimits(limits_)) ShowLimits();
}

void CalibPwmDialog::OnSlider(wxCommandEvent& event)
{
    // A coarse move starts the fine setting again from 0. SetValue raises no slider event, so this
    // does not call the handler again.
    if (event.GetEventObject() == coarse_) fine_->SetValue(0);
    CheckMaxLimits();
    UpdateOutput();
}

// Moves one slider by a single step. Since SetValue raises no slider event, OnSlider does not run
// and a coarse step leaves the fine slider where it is.
void CalibPwmDialog::OnArrow(int slider, int step)
{
    wxSlider* target = slider == 0 ? coarse_ : fine_;
    const int value = target->GetValue() + step;
    // A step beyond the range is dropped: coarse at 0 with step -1 gives -1 and stays at 0. The
    // limits are still read and the duty is sent again.
    if (value >= target->GetMin() && value <= target->GetMax()) target->SetValue(value);
    CheckMaxLimits();
    UpdateOutput();
}

// Flag and output are set independently, each only if its object exists.
void CalibPwmDialog::OnM3(wxCommandEvent&)
{
    const bool on = m3_->GetValue();
    if (RealState) RealState->SetFlag(SpindleOnFlag, on);
    if (BackEnd* machine = Machine()) machine->SetOutput(SpindleForwardOutput, on);
}

void CalibPwmDialog::OnInverted(wxCommandEvent&)
{
    // Must come before UpdateOutput, so that the duty is sent again with the new inversion in
    // force.
    TheGeneralConfig.InvertPwm = inverted_->GetValue();
    UpdateOutput();
}

// Takes over the duty only; the S limit beside it stays. With 37.5 on the display and maximum
// true, "max. PWM" becomes 37.5, and the check then reads it back from the field, so the text has
// to be set first.
void CalibPwmDialog::OnInsert(bool maximum)
{
    fields_[maximum ? FieldMaxDuty : FieldMinDuty]->ChangeValue(duty_->GetValue());
    if (maximum) CheckMaxLimits();
    else CheckMinLimits();
}

void CalibPwmDialog::OnClose(wxCloseEvent& event)
{
    // The spindle stops with the window, and the display says so.
    if (BackEnd* machine = Machine()) machine->SetOutput(SpindleForwardOutput, false);
    if (RealState) RealState->ClearFlag(SpindleOnFlag);
    // The dialog's own close handling ends the modal loop with Cancel.
    event.Skip();
}

// No handler of this class calls it; the Save button only carries wxID_OK.
void CalibPwmDialog::Apply()
{
    // Reads the fields once more, so entries typed without Enter are stored too.
    CheckMaxLimits();
    TheGeneralConfig.MinS = limits_.minS;
    TheGeneralConfig.MaxS = limits_.maxS;
    TheGeneralConfig.MinPwmDuty = limits_.minDuty;
    TheGeneralConfig.MaxPwmDuty = limits_.maxDuty;
    TheGeneralConfig.MaxPwmVolt = limits_.maxVolt;
    TheGeneralConfig.InvertPwm = inverted_->GetValue();
    // Keeps the destructor from putting the old inversion back.
    applied_ = true;
    // Save hands the new values to ParameterTableFile and so has to come before the write.
    TheGeneralConfig.Save(ParameterTableFile, true);
    WriteOrTell(ParameterTableFile);
}
