/*
 * Builds the dialog that asks how the F and S words are to be taken, and hands the answer on as a
 * ConstruCamChoice. The constructor lays out two radio groups with one number field each and
 * presets them. RunConstruCamOptions shows a new dialog modally and, after OK, has ReadChoice copy
 * the controls into the caller's record; ReadValues has tidied both texts by then.
 * InstallConstruCamOptionsDialog registers RunConstruCamOptions as the function to call.
 */
#include "importgui/ImportConstruCam.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "coregui/FloatValidator.h"
#include "coregui/myTextCtrl.h"
#include "import/ImportDinIso.h"
#include "importgui/ImportText.h"

#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr double SecondsPerMinute = 60.0;

} // namespace

ImportConstruCam::ImportConstruCam(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("ConstruCam Import Filter"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    const auto radio = [](wxWindow* parent, const char* text, const char* name, long style) {
        return new wxRadioButton(parent, wxID_ANY, ImportTr(text), wxDefaultPosition, wxDefaultSize, style,
                                 wxDefaultValidator, name);
    };
    // The field comes in as a reference to the member pointer, so the row creates the control and
    // leaves it in feed or speed for ReadValues and ReadChoice.
    const auto numberRow = [](wxStaticBoxSizer* box, wxTextCtrl*& field, const char* name, double value,
                              const char* unit, double minimum, double maximum) {
        wxWindow* parent = box->GetStaticBox();
        field = new myTextCtrl(parent, wxID_ANY, ToWxString(DoubleToString(value, 9, true)), wxDefaultPosition,
                               wxDefaultSize, wxTE_RIGHT, wxDefaultValidator, name);
        SetFloatValidator(field, minimum, maximum);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(field, 1, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        row->Add(new wxStaticText(parent, wxID_ANY, ImportTr(unit)), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        box->Add(row, 0, wxEXPAND);
    };

    auto* feedBox = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Feedrate"));
    wxWindow* fb = feedBox->GetStaticBox();
    // wxRB_GROUP starts the group and the next two buttons join it, so that only one of the three
    // can be on.
    leaveF = radio(fb, "Leave F unchanged", "ID_RADIOBUTTON1", wxRB_GROUP);
    convertF = radio(fb, "Replace F in mm/s by mm/min", "ID_RADIOBUTTON2", 0);
    constantF = radio(fb, "Ignore F, set constant feed", "ID_RADIOBUTTON3", 0);
    for (wxRadioButton* r : {leaveF, convertF, constantF}) feedBox->Add(r, 0, wxALL, Border);
    convertF->SetValue(true);
    // The upper limit turns the machine's velocity per second into a feed per minute: a
    // MaxAxisVelocity of 50 allows up to 60 * 50 = 3000 mm/min.
    numberRow(feedBox, feed, "ID_TEXTCTRL1", TheGeneralConfig.DefaultFeed.Get(), "mm/min", 1.0,
              SecondsPerMinute * TheMachineConfig.MaxAxisVelocity.Get());

    auto* speedBox = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Spindle Speed"));
    wxWindow* sb = speedBox->GetStaticBox();
    leaveS = radio(sb, "Leave S unchanged", "ID_RADIOBUTTON4", wxRB_GROUP);
    constantS = radio(sb, "Ignore S, set constant speed", "ID_RADIOBUTTON5", 0);
    for (wxRadioButton* r : {leaveS, constantS}) speedBox->Add(r, 0, wxALL, Border);
    leaveS->SetValue(true);
    numberRow(speedBox, speed, "ID_TEXTCTRL2", TheGeneralConfig.DefaultRPM.Get(), "1/min",
              TheGeneralConfig.MinS.Get(), TheGeneralConfig.MaxS.Get());

    auto* inside = new wxBoxSizer(wxVERTICAL);
    inside->Add(feedBox, 0, wxALL | wxEXPAND, Border);
    inside->Add(speedBox, 0, wxALL | wxEXPAND, Border);
    panel->SetSizer(inside);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    FinishLayout(top, Placement::OnParent);
}

ImportConstruCam::~ImportConstruCam() = default;

void ImportConstruCam::ReadValues()
{
    // As on leaving the fields: a text that is no number is not taken as a constant of 0.
    TidyFieldText(feed);
    TidyFieldText(speed);
}

// Leaving F has no flag of its own: replaceFeed and constantFeed are then both false, and the
// radio group keeps them from both being true. In the same way constantSpeed is false when S is
// left. The texts are copied whichever button is on.
void ImportConstruCam::ReadChoice(ConstruCamChoice& choice) const
{
    choice.replaceFeed = convertF->GetValue();
    choice.constantFeed = constantF->GetValue();
    choice.constantSpeed = constantS->GetValue();
    choice.feedText = feed->GetValue().utf8_string();
    choice.speedText = speed->GetValue().utf8_string();
}

namespace {

// On Cancel the choice stays as the caller passed it, and the result false says so.
bool RunConstruCamOptions(wxWindow* parent, ConstruCamChoice& choice)
{
    ImportConstruCam dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    dialog.ReadChoice(choice);
    return true;
}

} // namespace

void InstallConstruCamOptionsDialog() { SetConstruCamOptionsDialog(&RunConstruCamOptions); }
