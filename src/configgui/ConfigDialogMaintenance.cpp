// The "Maintenance" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"

#include <wx/panel.h>
#include <wx/statbox.h>

using namespace config_parts;

// Builds the two groups of intervals one above the other and then binds the events. The binding
// comes last because it reaches into controls that the interval helper creates.
void ConfigDialog::BuildMaintenancePage(wxPanel* page)
{
    using V = ConfigMaintenanceValues;
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    // Adds one grid row of tick box, number field and unit. The same index picks the box, the
    // field and its range, so the three cannot get mixed up between rows.
    const auto interval = [&](wxSizer* grid, V::Interval i, const char* label, const char* unit) {
        c_.intervalBoxes[i] = new wxCheckBox(page, wxID_ANY, Tr(label));
        grid->Add(c_.intervalBoxes[i], 0, cell, Border);
        // MakeNumber both creates the control and attaches it to the field, so GetCtrl is of use
        // only after this call. Without wxTE_PROCESS_ENTER the control would not send the Enter
        // events bound below.
        grid->Add(MakeNumber(page, c_.intervalFields[i], V::IntervalRanges[i], wxTE_PROCESS_ENTER), 0,
                  cell | wxALIGN_CENTER_HORIZONTAL, Border);
        grid->Add(Label(page, unit), 0, cell, Border);
    };

    auto* top = new wxFlexGridSizer(0, 1, 0, 0);
    top->AddGrowableCol(0);
    auto* maintenance = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Maintenance Interval"));
    auto* intervals = new wxFlexGridSizer(0, 3, 0, 0);
    interval(intervals, V::MaintHours, "operating hours", "h");
    interval(intervals, V::MaintDays, "total elapsed time", "days");
    maintenance->Add(intervals, 0, wxALL, 1);
    auto* pdf = new wxBoxSizer(wxHORIZONTAL);
    c_.pdfBox = new wxCheckBox(page, wxID_ANY, Tr("Display PDF file"));
    pdf->Add(c_.pdfBox, 0, cell, Border);
    // Only the width is converted from dialog units. The height of -1 is passed on unscaled, as it
    // means the default height.
    c_.pdfName = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition,
                                wxSize(ConvertDialogToPixels(wxSize(150, -1)).x, -1), wxTE_PROCESS_ENTER);
    pdf->Add(c_.pdfName, 1, cell, Border);
    maintenance->Add(pdf, 0, wxALL | wxEXPAND, 1);
    top->Add(maintenance, 1, wxALL | wxEXPAND, Border);

    auto* lube = new wxStaticBoxSizer(wxHORIZONTAL, page, Tr("Lubrication Interval"));
    auto* lubeGrid = new wxFlexGridSizer(0, 3, 0, 0);
    interval(lubeGrid, V::LubeOperating, "operating time", "min");
    interval(lubeGrid, V::LubeElapsed, "total elapsed time", "min");
    interval(lubeGrid, V::LubeDistance, "travel distance", "m");
    lubeGrid->Add(Label(page, "Pulse duration"), 0, cell, Border);
    lubeGrid->Add(MakeNumber(page, c_.pulse, V::PulseRange, wxTE_PROCESS_ENTER), 0, cell | wxALIGN_CENTER_HORIZONTAL,
                  Border);
    lubeGrid->Add(Label(page, "s"), 0, cell, Border);
    lube->Add(lubeGrid, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    top->Add(lube, 1, wxALL | wxEXPAND, Border);
    page->SetSizer(top);

    // Every change on this page, typed or clicked, counts.
    for (size_t i = 0; i < V::NumIntervals; ++i) {
        c_.intervalBoxes[i]->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
        wxTextCtrl* field = c_.intervalFields[i].GetCtrl();
        field->Bind(wxEVT_TEXT, &ConfigDialog::OnValueChanged, this);
        // The index is captured by value, as the loop is over when Enter is pressed.
        field->Bind(wxEVT_TEXT_ENTER, [this, i](wxCommandEvent&) { OnIntervalEnter(static_cast<int>(i)); });
    }
    c_.pdfBox->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
    c_.pdfName->Bind(wxEVT_TEXT, &ConfigDialog::OnValueChanged, this);
    c_.pdfName->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnPdfEnter, this);
    c_.pulse.GetCtrl()->Bind(wxEVT_TEXT, &ConfigDialog::OnValueChanged, this);
    // Enter in the pulse field does nothing (it does not save the dialog).
    c_.pulse.GetCtrl()->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
}

// Copies the stored values into the controls. A number is shown whether or not its interval is
// ticked, so an interval that is switched off keeps its value.
void ConfigDialog::ShowMaintenance()
{
    const ConfigMaintenanceValues& v = change_.maintenance;
    for (size_t i = 0; i < v.intervals.size(); ++i) {
        c_.intervalFields[i].SetValue(v.intervals[i].value);
        c_.intervalBoxes[i]->SetValue(v.intervals[i].ticked);
    }
    // ChangeValue raises no text event, unlike SetValue, so showing the stored name does not reach
    // OnValueChanged and count as a change.
    c_.pdfName->ChangeValue(ToWxString(v.pdfName));
    c_.pdfBox->SetValue(v.pdfTicked);
    c_.pulse.SetValue(v.pulseSeconds);
}

// The reverse of ShowMaintenance. Number and tick are read independently; an unticked interval
// still stores what its field holds.
void ConfigDialog::ReadMaintenance()
{
    ConfigMaintenanceValues& v = change_.maintenance;
    for (size_t i = 0; i < v.intervals.size(); ++i) {
        v.intervals[i].value = c_.intervalFields[i].GetValue();
        v.intervals[i].ticked = c_.intervalBoxes[i]->GetValue();
    }
    v.pdfName = c_.pdfName->GetValue().utf8_string();
    v.pdfTicked = c_.pdfBox->GetValue();
    v.pulseSeconds = c_.pulse.GetValue();
}

// Pressing Enter in an interval field lets the value decide the tick, through TickedByEntry.
// Typing alone leaves the tick as it is and only marks the dialog as modified.
void ConfigDialog::OnIntervalEnter(int interval)
{
    const size_t i = static_cast<size_t>(interval);
    c_.intervalBoxes[i]->SetValue(ConfigMaintenanceValues::TickedByEntry(c_.intervalFields[i].GetValue()));
    // Setting a check box by code raises no event, so the change has to be noted here.
    modified_ = true;
}

// The same rule for the PDF name: on Enter, TickedByEntry decides from the text whether the box is
// ticked.
void ConfigDialog::OnPdfEnter(wxCommandEvent&)
{
    c_.pdfBox->SetValue(ConfigMaintenanceValues::TickedByEntry(c_.pdfName->GetValue().utf8_string()));
    modified_ = true;
}
