/*
 * Builds a small form and recomputes the resolution whenever a distance changes. The values travel
 * as text: the handler reads the three input fields, passes them to RecalculateResolution and
 * shows the text it returns. The two resolution fields are read-only and left empty here, so the
 * caller must fill them through the getters before showing the dialog.
 */
#include "hwsetupgui/StepCalcDlg.h"

#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/FloatValidator.h"
#include "hwsetup/StepCalculation.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 5;
// Upper limit for both distances, in mm like the unit shown beside the fields.
constexpr double MaxDistance = 1000000.0;

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

} // namespace

// The position and size arguments have no effect; placement is settled by the last two calls.
StepCalcDlg::StepCalcDlg(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Simple Step Calculator"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* grid = new wxGridBagSizer(0, 0);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    grid->Add(new wxStaticText(this, wxID_ANY,
                               Tr("Move the axis a defined distance, for example 100 mm, using jog keys\nor the MDI. "
                                  "Measure the actual distance traveled by the respective\naxis. Enter both values in "
                                  "the corresponding fields. The corrected\nresulution (steps per unit) is then "
                                  "recalculated and displayed.")),
              wxGBPosition(0, 0), wxGBSpan(1, 3), cell, Border);
    grid->Add(new wxStaticText(this, wxID_ANY,
                               Tr("Caution: The values determined are reference values and are only\nas accurate as "
                                  "your measuring method and your drive components.\nIt may be required to compensate "
                                  "backlash and spindle or rack/pinion\npitch errors to get the optimum accuracy.")),
              wxGBPosition(1, 0), wxGBSpan(1, 3), cell, Border);
    // Puts caption, field and unit into columns 0, 1 and 2 of one row. Grid rows 0 and 1 hold the
    // notes, which span all three columns, so the fields start at row 2.
    const auto row = [&](int at, const char* caption, const char* unit, long style) {
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(caption)), wxGBPosition(at, 0), wxDefaultSpan, cell, Border);
        auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | style);
        grid->Add(field, wxGBPosition(at, 1), wxDefaultSpan, cell | wxALIGN_CENTER_HORIZONTAL, Border);
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(unit)), wxGBPosition(at, 2), wxDefaultSpan, cell, Border);
        return field;
    };
    current_ = row(2, "Current (old) resolution:", "steps/mm", wxTE_READONLY);
    commanded_ = row(3, "Commanded distance:", "mm", 0);
    measured_ = row(4, "Measured distance:", "mm", 0);
    recalculated_ = row(5, "Recalculated (new) resolution:", "steps/mm", wxTE_READONLY);
    // Equal starting distances give a ratio of 1, which fits a recalculated field that starts out
    // with the current resolution. ChangeValue raises no text event, so no calculation runs while
    // the current field is still empty.
    for (wxTextCtrl* distance : {commanded_, measured_}) {
        SetFloatValidator(distance, 0.0, MaxDistance);
        distance->ChangeValue(Tr("100.0"));
        distance->Bind(wxEVT_TEXT, &StepCalcDlg::OnDistanceChanged, this);
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save new value")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);
    FinishLayout(top, Placement::OnParent);
    RememberPlacement(StepCalculatorSizeId);
}

// Runs on each change of the text, so RecalculateResolution also receives empty and half-typed
// entries. With a current resolution of 200, a commanded distance of 100 and a measured one of 98,
// the result is 100 / 98 x 200, about 204.08 steps/mm: the axis moved too short and needs more
// steps.
void StepCalcDlg::OnDistanceChanged(wxCommandEvent&)
{
    recalculated_->ChangeValue(ToWxString(RecalculateResolution(current_->GetValue().utf8_string(),
                                                                commanded_->GetValue().utf8_string(),
                                                                measured_->GetValue().utf8_string())));
}
