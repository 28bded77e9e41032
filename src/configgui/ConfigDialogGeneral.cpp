// The "General" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "core/GuiParameters.h"
#include "core/MachineTypes.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

using namespace config_parts;

// Lays out two halves side by side: on the left pairs of label and control with the nested grid of
// options, on the right the tool change and update settings. The list of languages stays empty
// here and is filled by ShowGeneral, while the fixed lists get their entries at once.
void ConfigDialog::BuildGeneralPage(wxPanel* page)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxFlexGridSizer(0, 2, 0, 0);
    // The column of the controls takes up spare width, the column of the labels does not.
    left->AddGrowableCol(1);
    const wxSize choiceWidth(ConvertDialogToPixels(wxSize(100, -1)).x, -1);
    left->Add(Label(page, "Language"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    c_.language = new wxChoice(page, wxID_ANY, wxDefaultPosition, choiceWidth);
    left->Add(c_.language, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    left->Add(Label(page, "Machine Type"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    c_.machineType = new wxChoice(page, wxID_ANY, wxDefaultPosition, choiceWidth);
    // Entries are appended in the order of the type numbers, so the index of an entry is the
    // machine type. SelectedMachineType relies on this.
    for (int type = 0; type < GetNumMachineTypes(); ++type) c_.machineType->Append(ToWxString(GetMachineTypeName(type)));
    left->Add(c_.machineType, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    left->Add(Label(page, "Comment"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    c_.description = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition,
                                    ConvertDialogToPixels(wxSize(200, 50)), wxTE_MULTILINE);
    c_.description->SetToolTip(Tr("enter machine description here"));
    // The number fields of the Extras page are registered through Watch; this plain text control
    // is put into the list directly.
    watched_.push_back(c_.description);
    left->Add(c_.description, 1, wxALL | wxEXPAND, Border);

    left->Add(Label(page, "Options"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    auto* options = new wxGridBagSizer(0, 0);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    options->Add(Label(page, "Display Units"), wxGBPosition(0, 0), wxDefaultSpan, cell, Border);
    c_.displayUnits = MakeChoice(page, ConfigGeneralValues::DisplayUnitEntries);
    options->Add(c_.displayUnits, wxGBPosition(0, 1), wxDefaultSpan, cell, Border);
    options->Add(Label(page, "Automatic reload"), wxGBPosition(1, 0), wxDefaultSpan, cell, Border);
    c_.watchMode = MakeChoice(page, ConfigGeneralValues::WatchModeEntries);
    // The choice spans columns 1 and 2, like the path below it, which leaves column 3 for the
    // button that picks the folder.
    options->Add(c_.watchMode, wxGBPosition(1, 1), wxGBSpan(1, 2), cell, Border);
    options->Add(Label(page, "watch path"), wxGBPosition(2, 0), wxDefaultSpan, cell | wxALIGN_RIGHT, Border);
    // Read-only, so the path changes only through the folder dialog of OnSelectWatchDir or when
    // ShowGeneral loads it.
    c_.watchPath = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    options->Add(c_.watchPath, wxGBPosition(2, 1), wxGBSpan(1, 2), cell | wxEXPAND, Border);
    c_.watchChoose = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    options->Add(c_.watchChoose, wxGBPosition(2, 3), wxDefaultSpan, cell, Border);
    c_.loadLastJob = new wxCheckBox(page, wxID_ANY, Tr("Reload last job at startup"));
    options->Add(c_.loadLastJob, wxGBPosition(3, 0), wxGBSpan(1, 2), cell, Border);
    c_.stopOnError = new wxCheckBox(page, wxID_ANY, Tr("Stop preview at first error"));
    options->Add(c_.stopOnError, wxGBPosition(4, 0), wxGBSpan(1, 2), cell, Border);
    c_.ignoreZPreview = new wxCheckBox(page, wxID_ANY, Tr("Ignore Z range during preview"));
    options->Add(c_.ignoreZPreview, wxGBPosition(5, 0), wxGBSpan(1, 2), cell, Border);
    // The long label covers columns 0 and 1, so its choice goes into column 2. The next row is
    // built the same way.
    options->Add(Label(page, "Restore coordinate transformation from last session"), wxGBPosition(6, 0),
                 wxGBSpan(1, 2), cell, Border);
    c_.restoreTransformation = MakeChoice(page, ConfigGeneralValues::RestoreEntries);
    options->Add(c_.restoreTransformation, wxGBPosition(6, 2), wxDefaultSpan, cell | wxALIGN_CENTER_HORIZONTAL,
                 Border);
    options->Add(Label(page, "Restore surface mapping from last session"), wxGBPosition(7, 0), wxGBSpan(1, 2), cell,
                 Border);
    c_.restoreSurfaceMapping = MakeChoice(page, ConfigGeneralValues::RestoreEntries);
    options->Add(c_.restoreSurfaceMapping, wxGBPosition(7, 2), wxDefaultSpan, cell | wxALIGN_CENTER_HORIZONTAL,
                 Border);
    left->Add(options, 1, wxALL | wxEXPAND, Border);
    row->Add(left, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    // Takes up the spare width and so pushes the right half to the edge of the page.
    row->AddStretchSpacer(1);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* tools = new wxGridBagSizer(0, 0);
    tools->Add(Label(page, "Tool change"), wxGBPosition(0, 0), wxDefaultSpan, cell, Border);
    c_.toolChange = MakeChoice(page, ConfigGeneralValues::ToolChangeEntries);
    c_.toolChange->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(60, -1)).x, -1));
    tools->Add(c_.toolChange, wxGBPosition(0, 1), wxDefaultSpan, cell, Border);
    c_.alwaysG79 = new wxCheckBox(page, wxID_ANY, Tr("Always measure tool length after manual toolchange"));
    tools->Add(c_.alwaysG79, wxGBPosition(1, 0), wxGBSpan(1, 2), cell, Border);
    c_.toolChangeInterruptible = new wxCheckBox(page, wxID_ANY, Tr("Tool change is interruptible"));
    tools->Add(c_.toolChangeInterruptible, wxGBPosition(2, 0), wxGBSpan(1, 2), cell, Border);
    tools->Add(Label(page, "G53 behaviour"), wxGBPosition(3, 0), wxDefaultSpan, cell, Border);
    c_.g53Mode = MakeChoice(page, ConfigGeneralValues::G53Entries);
    c_.g53Mode->SetToolTip(
        Tr("Modal means G53 stays active until a G54..G59 is invoked (compatible with older Corvanto versions).\n"
           "Non-modal means G53 is effective only for the current line of code (compatible with the RS274 "
           "standard)."));
    tools->Add(c_.g53Mode, wxGBPosition(3, 1), wxDefaultSpan, cell, Border);
    right->Add(tools, 0, wxALL, Border);
    right->Add(Label(page, "Software-Updates"), 0, wxALL, Border);
    auto* updates = new wxBoxSizer(wxHORIZONTAL);
    updates->Add(Label(page, "Update behavior:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    c_.updateType = MakeChoice(page, ConfigGeneralValues::UpdateEntries);
    updates->Add(c_.updateType, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    right->Add(updates, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    row->Add(right, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    page->SetSizer(row);

    // Language and machine type have handlers of their own because a change there affects more
    // than the modified mark.
    c_.language->Bind(wxEVT_CHOICE, &ConfigDialog::OnLanguageChanged, this);
    c_.machineType->Bind(wxEVT_CHOICE, &ConfigDialog::OnMachineTypeChanged, this);
    for (wxCheckBox* box : {c_.stopOnError, c_.ignoreZPreview, c_.loadLastJob})
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
    for (wxChoice* choice : {c_.restoreTransformation, c_.restoreSurfaceMapping, c_.toolChange})
        choice->Bind(wxEVT_CHOICE, &ConfigDialog::OnValueChanged, this);
    c_.watchChoose->Bind(wxEVT_BUTTON, &ConfigDialog::OnSelectWatchDir, this);
    // This choice and the update type can bring up a warning, so they do not use the common
    // OnValueChanged.
    c_.g53Mode->Bind(wxEVT_CHOICE, &ConfigDialog::OnG53ModeChanged, this);
    c_.updateType->Bind(wxEVT_CHOICE, &ConfigDialog::OnUpdateTypeChanged, this);
}

// Copies the working values into the controls. The setters used directly here for texts, check
// boxes and selections send no change events, so loading does not run the handlers of this page.
void ConfigDialog::ShowGeneral()
{
    const ConfigGeneralValues& v = change_.general;
    // Emptied first, since a second call would otherwise append every language again.
    c_.language->Clear();
    for (const std::string& name : v.languages) c_.language->Append(ToWxString(name));
    // The selection is an index into v.languages, so it can be set only after the names have been
    // appended in their order.
    c_.language->SetSelection(v.language);
    ShowChoice(c_.machineType, v.machineType);
    // Remembers the loaded type before the axis assignment is refreshed, at a point where the
    // control already shows the same type.
    previousMachineType_ = v.machineType.Store();
    // Passes true for loading, while OnMachineTypeChanged passes false for a choice made by the
    // user.
    RefreshAxisAssignment(true);
    // ChangeValue leaves the control unmodified, so a loaded description does not look like an
    // edit.
    c_.description->ChangeValue(ToWxString(v.description));
    c_.stopOnError->SetValue(v.stopOnError);
    c_.ignoreZPreview->SetValue(v.ignoreZPreview);
    c_.loadLastJob->SetValue(v.loadLastJob);
    ShowChoice(c_.restoreTransformation, v.restoreTransformation);
    ShowChoice(c_.restoreSurfaceMapping, v.restoreSurfaceMapping);
    ShowChoice(c_.toolChange, v.toolChangeMode);
    c_.alwaysG79->SetValue(v.alwaysG79);
    c_.toolChangeInterruptible->SetValue(v.toolChangeInterruptible);
    ShowChoice(c_.g53Mode, v.g53Mode);
    ShowChoice(c_.displayUnits, v.displayUnits);
    ShowChoice(c_.watchMode, v.watchMode);
    c_.watchPath->ChangeValue(ToWxString(v.watchFolder));
    ShowChoice(c_.updateType, v.updateType);
}

// The way back from ShowGeneral: the working values take over the state of the controls. Until
// this runs, change_.general still holds the old machine type, even if another one is selected on
// the page.
void ConfigDialog::ReadGeneral()
{
    ConfigGeneralValues& v = change_.general;
    // An index into the same list that ShowGeneral filled, or -1 if nothing is selected.
    v.language = c_.language->GetSelection();
    ReadChoice(c_.machineType, v.machineType);
    v.description = c_.description->GetValue().utf8_string();
    v.stopOnError = c_.stopOnError->GetValue();
    v.ignoreZPreview = c_.ignoreZPreview->GetValue();
    v.loadLastJob = c_.loadLastJob->GetValue();
    ReadChoice(c_.restoreTransformation, v.restoreTransformation);
    ReadChoice(c_.restoreSurfaceMapping, v.restoreSurfaceMapping);
    ReadChoice(c_.toolChange, v.toolChangeMode);
    v.alwaysG79 = c_.alwaysG79->GetValue();
    v.toolChangeInterruptible = c_.toolChangeInterruptible->GetValue();
    ReadChoice(c_.g53Mode, v.g53Mode);
    ReadChoice(c_.displayUnits, v.displayUnits);
    ReadChoice(c_.watchMode, v.watchMode);
    v.watchFolder = c_.watchPath->GetValue().utf8_string();
    ReadChoice(c_.updateType, v.updateType);
}

// Gives the type as it stands on the page, which can be newer than the one in change_.general.
// With entry 2 selected the result is 2; with no selection GetSelection returns -1 and the stored
// type is used instead.
int ConfigDialog::SelectedMachineType() const
{
    const int selection = c_.machineType->GetSelection();
    return selection >= 0 ? selection : change_.general.machineType.Store();
}

void ConfigDialog::OnLanguageChanged(wxCommandEvent&)
{
    // The language is passed on at once and does not wait for ReadGeneral.
    change_.SelectLanguage(c_.language->GetSelection());
    modified_ = true;
}

// Only the axis assignment is refreshed. The new type is not stored here, so code that needs it
// before ReadGeneral has to ask SelectedMachineType.
void ConfigDialog::OnMachineTypeChanged(wxCommandEvent&)
{
    RefreshAxisAssignment(false);
    modified_ = true;
}

// Lets the user pick the watched folder. The start folder is worked out from the path on show and
// the NC file path of the program parameters.
void ConfigDialog::OnSelectWatchDir(wxCommandEvent&)
{
    const std::string start = ConfigGeneralValues::WatchChooserStart(c_.watchPath->GetValue().utf8_string(),
                                                                     TheGuiParameters.NcFilePath);
    // Created at the first use and kept for later ones. As a child window of this dialog it is
    // destroyed together with it.
    if (!dirChooser_)
        dirChooser_ = new wxDirDialog(this, Tr("Select directory"), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Set on every call, since the kept chooser would otherwise open at the folder of its last
    // use.
    dirChooser_->SetPath(ToWxString(start));
    // Cancelling leaves both the path and modified_ as they were.
    if (dirChooser_->ShowModal() != wxID_OK) return;
    // The chosen directory goes through WatchFolderOfChoice first, so the text shown, which
    // ReadGeneral later stores, is the result of that call and not the raw path.
    c_.watchPath->ChangeValue(ToWxString(ConfigGeneralValues::WatchFolderOfChoice(dirChooser_->GetPath().utf8_string())));
    modified_ = true;
}

// The warning is for information only: it has just an OK button, and the new mode stays selected.
// The automatic mode needs no warning, but it counts as a change as well.
void ConfigDialog::OnG53ModeChanged(wxCommandEvent&)
{
    // Compares the position in the list with a constant, so the order of G53Entries and
    // G53Automatic must stay in step.
    if (c_.g53Mode->GetSelection() != ConfigGeneralValues::G53Automatic)
        wxMessageBox(Tr("Changing the G53 behaviour mode affects\nall macros. Make sure you have installed\nmacros that "
                        "are compatible with the selected\nmode and software version!"),
                     Tr("Warning"), wxOK, nullptr);
    modified_ = true;
}

// Warns only when the beta entry is chosen; for other entries the handler returns at once. The
// message offers nothing but OK, so it does not undo the choice, and ReadGeneral picks up whatever
// is selected.
void ConfigDialog::OnUpdateTypeChanged(wxCommandEvent&)
{
    // As with the G53 modes, the constant must match the position of the entry in UpdateEntries.
    if (c_.updateType->GetSelection() != ConfigGeneralValues::UpdateBeta) return;
    wxMessageDialog warning(
        this,
        Tr("Beta-Releases offer early access to experimantal versions\nof the software that have not been fully "
           "tested.\nUse this releases with great care and be prepared for\nunexpected results. Especially, DO NOT "
           "USE them for\nproduction under time pressure or when mistakes can\ncause serious injuries or loss of "
           "expensive tools or\nworkpieces.\n\nUse at your own risk. Any liability and claims for\ndamages are "
           "excluded. Support for Beta releases is optional.\n"),
        Tr("Warning - Beta-Test"), wxOK | wxICON_EXCLAMATION);
    warning.ShowModal();
}
