// The "Jogspeed" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/textdlg.h>

using namespace config_parts;

namespace {

using V = ConfigJogValues;

// Indexed by hotkey number, so the order must match V::Hotkey. A missing text would still compile
// and leave a null pointer at the end of the table. The texts stay English here and are translated
// when Label builds the page.
constexpr const char* HotkeyCaptions[V::NumHotkeys] = {"Linear fast speed", "Linear slow speed", "Rotary fast speed",
                                                       "Rotary slow speed"};
// Speed and step size alternate, so the boxes come in pairs: 0 and 1 for the fast linear speed and
// its step, 2 and 3 for the slow one, and so on up to 7. The index is cast to V::WheelBox in
// RefreshJogChoices and must keep that enumeration's order.
constexpr const char* WheelCaptions[V::NumWheelBoxes] = {"Linear fast speed", "Step size", "Linear slow speed",
                                                         "Step size",         "Rotary fast speed", "Step size",
                                                         "Rotary slow speed", "Step size"};

// Keeps the order of the texts, so that an index selected in a control is also the index in the
// vector the model supplied.
wxArrayString Entries(const std::vector<std::string>& texts)
{
    wxArrayString entries;
    for (const std::string& text : texts) entries.Add(ToWxString(text));
    return entries;
}

} // namespace

// Places six groups in a grid of three columns and three rows. The large handwheel group fills the
// right column over all rows, and the hotkeys take the two lower rows on the left. The controls
// get their real contents later, from ShowJogspeed.
void ConfigDialog::BuildJogspeedPage(wxPanel* page)
{
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* grid = new wxGridBagSizer(0, 0);
    const auto group = [&](const char* caption) { return new wxStaticBoxSizer(wxVERTICAL, page, Tr(caption)); };
    // Hands the two buttons back through the reference parameters, so that the speed and step
    // groups share one layout but keep separate members in c_.
    const auto addDelete = [&](wxStaticBoxSizer* box, wxButton*& add, wxButton*& remove) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        add = new wxButton(page, wxID_ANY, Tr("Add"));
        remove = new wxButton(page, wxID_ANY, Tr("Delete"));
        row->Add(add, 1, wxALL, Border);
        row->Add(remove, 1, wxALL, Border);
        box->Add(row, 0, wxEXPAND);
    };

    auto* speed = group("Speed");
    // The size is given in dialog units, which follow the font, so the list keeps its proportions
    // when the font or its scaling changes.
    c_.speedList = new wxListBox(page, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(150, 70)));
    speed->Add(c_.speedList, 1, wxALL | wxEXPAND, Border);
    c_.includeRapid = new wxCheckBox(page, wxID_ANY, Tr("include rapid"));
    speed->Add(c_.includeRapid, 0, wxALL, Border);
    addDelete(speed, c_.addSpeed, c_.deleteSpeed);
    grid->Add(speed, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxEXPAND, Border);

    auto* step = group("Step size");
    c_.stepList = new wxListBox(page, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(120, 70)));
    step->Add(c_.stepList, 1, wxALL | wxEXPAND, Border);
    step->AddSpacer(Border);
    addDelete(step, c_.addStep, c_.deleteStep);
    grid->Add(step, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxEXPAND, Border);

    auto* wheel = group("Handwheel");
    auto* wheelGrid = new wxFlexGridSizer(0, 2, 0, 0);
    // The boxes take the group's width, so that "8000.0 mm/min" shows whole.
    wheelGrid->AddGrowableCol(1);
    for (int b = 0; b < V::NumWheelBoxes; ++b) {
        wheelGrid->Add(Label(page, WheelCaptions[b]), 0, cell, Border);
        // Made without the read-only style, so the user can pick an entry or type a value.
        // ReadJogspeed therefore looks at both the selection and the text. The entries are filled
        // in by RefreshJogChoices.
        c_.wheelBoxes[b] = new wxComboBox(page, wxID_ANY);
        wheelGrid->Add(c_.wheelBoxes[b], 0, cell | wxEXPAND, Border);
    }
    wheel->Add(wheelGrid, 0, wxEXPAND);
    // wxRB_GROUP starts a new group that the velocity button joins. With that one disabled,
    // position mode is the only choice; ShowJogspeed sets it, and ReadJogspeed has nothing to read
    // from the pair.
    c_.positionMode = new wxRadioButton(page, wxID_ANY, Tr("Position mode, allow delayed following"),
                                        wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    c_.velocityMode = new wxRadioButton(page, wxID_ANY, Tr("Velocity mode, ignore overturning"));
    c_.velocityMode->Disable();
    wheel->Add(c_.positionMode, 0, wxALL, Border);
    wheel->Add(c_.velocityMode, 0, wxALL, Border);
    auto* sliders = new wxFlexGridSizer(0, 3, 0, 0);
    sliders->AddGrowableCol(1);
    // Adds one row of caption, slider and value text. Note the order of arguments: wxSlider takes
    // the position before the minimum and maximum, while this helper takes it after them.
    const auto slider = [&](const char* caption, wxSlider*& target, wxStaticText*& label, int minimum, int maximum,
                            int position, const std::string& text) {
        sliders->Add(Label(page, caption), 0, cell, Border);
        target = new wxSlider(page, wxID_ANY, position, minimum, maximum);
        sliders->Add(target, 1, cell | wxEXPAND, Border);
        label = new wxStaticText(page, wxID_ANY, ToWxString(text));
        sliders->Add(label, 0, cell, Border);
    };
    slider("Reduce Acceleration", c_.accSlider, c_.accLabel, V::AccSliderMin, V::AccSliderMax, 10, V::AccLabel(10));
    slider("Smoothing filter", c_.filterSlider, c_.filterLabel, V::FilterSliderMin, V::FilterSliderMax, 0,
           V::FilterLabel(10));
    wheel->Add(sliders, 0, wxEXPAND);
    grid->Add(wheel, wxGBPosition(0, 2), wxGBSpan(3, 1), wxALL | wxEXPAND, Border);

    auto* hotkeys = group("Hotkeys");
    auto* hotkeyGrid = new wxFlexGridSizer(0, 2, 0, 0);
    hotkeyGrid->AddGrowableCol(1);
    for (int h = 0; h < V::NumHotkeys; ++h) {
        hotkeyGrid->Add(Label(page, HotkeyCaptions[h]), 0, cell, Border);
        c_.hotkeys[h] = new wxChoice(page, wxID_ANY);
        hotkeyGrid->Add(c_.hotkeys[h], 0, cell | wxEXPAND, Border);
        // The number h is captured by value. Captured by reference, it would refer to a loop
        // variable that is gone when the event arrives.
        c_.hotkeys[h]->Bind(wxEVT_CHOICE, [this, h](wxCommandEvent&) { OnHotkeyChosen(h); });
    }
    hotkeys->Add(hotkeyGrid, 0, wxEXPAND);
    grid->Add(hotkeys, wxGBPosition(1, 0), wxGBSpan(2, 1), wxALL | wxEXPAND, Border);

    auto* options = group("Options");
    c_.saveJogSettings = new wxCheckBox(page, wxID_ANY, Tr("Save Jog settings on exit"));
    options->Add(c_.saveJogSettings, 0, wxALL, Border);
    grid->Add(options, wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxEXPAND, Border);

    auto* wheelOptions = group("Handwheel");
    const auto box = [&](wxCheckBox*& target, const char* caption) {
        target = new wxCheckBox(page, wxID_ANY, Tr(caption));
        wheelOptions->Add(target, 0, wxALL, Border);
    };
    box(c_.pitch4Steps, "Locking wheel, 1 pitch = 4 steps");
    box(c_.fovrOnStart, "Auto activate feed override on program start");
    box(c_.enableAlways, "Enable button always required");
    box(c_.hideIo, "Hide IOs from Diagnosis tab");
    grid->Add(wheelOptions, wxGBPosition(2, 1), wxDefaultSpan, wxALL | wxEXPAND, Border);
    page->SetSizer(grid);

    // Selecting a row changes nothing in the model; it only decides whether Delete is enabled.
    c_.speedList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    c_.stepList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    c_.addSpeed->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddJogEntry(true); });
    c_.addStep->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddJogEntry(false); });
    c_.deleteSpeed->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteJogEntry(true); });
    c_.deleteStep->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteJogEntry(false); });
    c_.includeRapid->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnIncludeRapid, this);
    // Only the text beside the slider follows the movement. The position itself goes into the
    // model when ReadJogspeed runs.
    c_.accSlider->Bind(wxEVT_SLIDER,
                       [this](wxCommandEvent&) { c_.accLabel->SetLabel(ToWxString(V::AccLabel(c_.accSlider->GetValue()))); });
    c_.filterSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        c_.filterLabel->SetLabel(ToWxString(V::FilterLabel(c_.filterSlider->GetValue())));
    });
    for (wxCheckBox* b : {c_.saveJogSettings, c_.pitch4Steps, c_.fovrOnStart, c_.enableAlways, c_.hideIo})
        b->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
}

// Copies the model into the controls. The lists and choices are refilled through the same helpers
// the handlers use, so the page looks the same after loading as after an edit.
void ConfigDialog::ShowJogspeed()
{
    const V& v = change_.jog;
    FillJogLists();
    c_.includeRapid->SetValue(v.rapid);
    RefreshJogChoices();
    c_.saveJogSettings->SetValue(v.saveJogSettings);
    c_.positionMode->SetValue(true);
    c_.pitch4Steps->SetValue(v.pitch4Steps);
    c_.fovrOnStart->SetValue(v.fovrOnStart);
    c_.enableAlways->SetValue(v.enableAlways);
    c_.hideIo->SetValue(v.hideIo);
    c_.accSlider->SetValue(v.accSlider);
    // Made from the position the slider reports, not from the stored number, so that text and
    // slider agree.
    c_.accLabel->SetLabel(ToWxString(V::AccLabel(c_.accSlider->GetValue())));
    c_.filterSlider->SetValue(v.filterSlider);
    c_.filterLabel->SetLabel(ToWxString(V::FilterLabel(c_.filterSlider->GetValue())));
}

// Copies the controls back into the model. The speed and step tables are missing here because
// AddJogEntry and DeleteJogEntry write them to the model directly.
void ConfigDialog::ReadJogspeed()
{
    V& v = change_.jog;
    v.rapid = c_.includeRapid->GetValue();
    // Stores the index of the chosen entry, not its speed, and -1 when none is chosen. The index
    // has meaning only with the current speed entries, which is why changes to the speeds are
    // followed by ClampHotkeys and CheckHotkeySpeeds.
    for (int h = 0; h < V::NumHotkeys; ++h) v.hotkeys[h] = c_.hotkeys[h]->GetSelection();
    v.saveJogSettings = c_.saveJogSettings->GetValue();
    // ReadWheelBox gets the selection, the typed text and the value held so far, because a box may
    // show text that is none of its entries, with a selection of -1.
    for (int b = 0; b < V::NumWheelBoxes; ++b)
        v.wheel[b] = V::ReadWheelBox(c_.wheelBoxes[b]->GetSelection(), c_.wheelBoxes[b]->GetValue().utf8_string(),
                                     v.wheel[b]);
    v.pitch4Steps = c_.pitch4Steps->GetValue();
    v.fovrOnStart = c_.fovrOnStart->GetValue();
    v.enableAlways = c_.enableAlways->GetValue();
    v.hideIo = c_.hideIo->GetValue();
    v.accSlider = c_.accSlider->GetValue();
    v.filterSlider = c_.filterSlider->GetValue();
}

// Set replaces all rows and drops the selection, so the buttons must be updated afterwards. Both
// Delete buttons are then disabled until a row is selected again.
void ConfigDialog::FillJogLists()
{
    c_.speedList->Set(Entries(change_.jog.SpeedRows()));
    c_.stepList->Set(Entries(change_.jog.StepRows()));
    UpdateJogButtons();
}

// Add is open while the table has room: with NumEntries - 1 values it is still enabled, with
// NumEntries it is not. Delete needs a filled table and a selected row, as GetSelection returns -1
// for none.
void ConfigDialog::UpdateJogButtons()
{
    const int speeds = V::Count(change_.jog.speeds);
    const int steps = V::Count(change_.jog.steps);
    c_.addSpeed->Enable(speeds < V::NumEntries);
    c_.addStep->Enable(steps < V::NumEntries);
    c_.deleteSpeed->Enable(speeds > 0 && c_.speedList->GetSelection() >= 0);
    c_.deleteStep->Enable(steps > 0 && c_.stepList->GetSelection() >= 0);
}

void ConfigDialog::ShowHotkeys()
{
    for (int h = 0; h < V::NumHotkeys; ++h) {
        // The argument is true from V::FastRot on, so linear and rotary hotkeys ask for their
        // entries separately. This relies on the rotary hotkeys coming last in the enumeration.
        c_.hotkeys[h]->Set(Entries(change_.jog.SpeedEntries(h >= V::FastRot)));
        // Refilling the choice dropped its selection, so it is set again from the model. Setting
        // it by code raises no choice event, so OnHotkeyChosen is not called from here.
        c_.hotkeys[h]->SetSelection(change_.jog.HotkeySelection(static_cast<V::Hotkey>(h)));
    }
}

// Redraws whatever depends on the tables. The hotkeys are clamped before they are shown, so that
// the selections come from the clamped values. The handwheel boxes are filled from change_.jog,
// not from what they show at the moment.
void ConfigDialog::RefreshJogChoices()
{
    change_.jog.ClampHotkeys();
    ShowHotkeys();
    for (int b = 0; b < V::NumWheelBoxes; ++b) {
        const V::WheelBoxView view = change_.jog.ShowWheel(static_cast<V::WheelBox>(b));
        wxComboBox* box = c_.wheelBoxes[b];
        box->Set(Entries(view.entries));
        // A selection of 0 or more names an entry of the list just set. A negative one means the
        // value is not among them, and it is shown as free text; ChangeValue does this without
        // raising a text event.
        if (view.selection >= 0)
            box->SetSelection(view.selection);
        else
            box->ChangeValue(ToWxString(view.text));
    }
}

// Adds a speed for true, a step size for false. Both follow the same path, differing in table and
// captions, but only a new speed makes the hotkeys and handwheel boxes refill.
void ConfigDialog::AddJogEntry(bool speed)
{
    V& v = change_.jog;
    V::Table& table = speed ? v.speeds : v.steps;
    // Checked before the prompt, so that nobody types a value for which there is no room.
    if (V::Count(table) >= V::NumEntries) return;
    wxTextEntryDialog entry(this, Tr(speed ? "Enter jog speed in mm/min" : "Enter jog step in mm"),
                            Tr(speed ? "Jog Speeds" : "Jog Step Sizes"), wxString(), wxOK | wxCANCEL | wxCENTRE);
    double value = 0;
    // The text is parsed only after OK. Input that ParseEntry turns down leaves the table as it
    // was.
    if (entry.ShowModal() == wxID_OK && V::ParseEntry(entry.GetValue().utf8_string(), value)) {
        // The rows are redrawn only when Insert reports that it took the value.
        if (V::Insert(table, value)) FillJogLists();
        // The handwheel's step boxes keep their entries until the next refill.
        if (speed) RefreshJogChoices();
    }
    modified_ = true;
}

// Removes the selected row from the table of speeds (true) or step sizes (false). The list row is
// used directly as table index, so both must keep the same order.
void ConfigDialog::DeleteJogEntry(bool speed)
{
    V& v = change_.jog;
    V::Table& table = speed ? v.speeds : v.steps;
    const int row = (speed ? c_.speedList : c_.stepList)->GetSelection();
    // Covers no selection (-1) and a row beyond the table: with 3 values, only rows 0 to 2 pass.
    if (row < 0 || row >= V::Count(table)) return;
    V::Remove(table, row);
    FillJogLists();
    modified_ = true;
    // Step sizes end here, since the hotkeys choose among speeds only.
    if (!speed) return;
    RefreshJogChoices();
    // The check runs on the shortened table after clamping. The hotkeys are then shown a second
    // time, so that the page has them as the check leaves them.
    v.CheckHotkeySpeeds();
    ShowHotkeys();
}

void ConfigDialog::OnHotkeyChosen(int hotkey)
{
    const int entry = c_.hotkeys[hotkey]->GetSelection();
    // Nothing is selected, so there is no entry to hand to the model.
    if (entry < 0) return;
    change_.jog.ChooseHotkey(static_cast<V::Hotkey>(hotkey), entry);
    // Redraws every hotkey, not just the one clicked, so the page follows whatever ChooseHotkey
    // leaves in the model.
    ShowHotkeys();
    modified_ = true;
}

void ConfigDialog::OnIncludeRapid(wxCommandEvent&)
{
    // The model must have the new setting first, because the refills below take their rows and
    // entries from change_.jog. The rest is the same sequence as after deleting a speed: refill,
    // clamp, check, show again.
    change_.jog.rapid = c_.includeRapid->GetValue();
    FillJogLists();
    RefreshJogChoices();
    change_.jog.CheckHotkeySpeeds();
    ShowHotkeys();
    modified_ = true;
}
