// The frame of the configuration dialog: the notebook and its pages, the buttons, the
// load step, the change tracking with the discard question, and the apply step.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/ParaFile.h"
#include "coregui/DontAnoyMsgBox.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace config_parts;

namespace {

// Build uses one index for both the panel and its caption, so these entries must stay in the order
// of ConfigDialog::Page. Swapping two of them would put a tab's name over another page's controls,
// and a missing one would leave a null caption. They are stored untranslated and go through Tr
// when the tabs are added.
constexpr const char* PageCaptions[ConfigDialog::NumPages] = {
    "General", "Assign Axes", "Axes Config", "Extras",    "Input/Output",
    "Jogspeed", "Special",    "Safety",      "Variables", "Maintenance",
};

// The backup advice's flags: OK, centred.
constexpr long BackupAdviceFlags = wxOK | wxCENTRE;

} // namespace

// The prompter is set before Open, so a question or notice raised from then on has a dialog to
// appear over.
ConfigDialog::ConfigDialog(wxWindow* parent, wxWindowID)
    : DialogBase(parent, Tr("Corvanto II Configuration"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), filled_(true)
{
    Build();
    SetTitle(wxString::Format(Tr("%s Configuration"), ToWxString(ProgramName)));
    change_.prompter = this;
    change_.Open();
}

// The change is never opened here. With filled_ false, ShowValues, ReadValues and ApplyChange
// return at once and ShowModal discards nothing, so none of them touches the unopened change.
ConfigDialog::ConfigDialog(wxWindow* parent, Unfilled)
    : DialogBase(parent, Tr("Corvanto II Configuration"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), filled_(false)
{
    Build();
}

ConfigDialog::~ConfigDialog()
{
    // The chooser stays null until its first use. As a wxWidgets top-level window it is released
    // with Destroy, not with delete.
    if (dirChooser_) dirChooser_->Destroy();
}

void ConfigDialog::Build()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    c_.notebook = new wxNotebook(panel, wxID_ANY);
    // The panels are stored by Page number, so the order of the Build calls below does not set the
    // tab order; the AddPage loop does.
    for (int page = 0; page < NumPages; ++page) c_.pages[page] = new wxPanel(c_.notebook, wxID_ANY);
    BuildGeneralPage(c_.pages[PageGeneral]);
    BuildAssignAxesPage(c_.pages[PageAssignAxes]);
    BuildAxesConfigPage(c_.pages[PageAxesConfig]);
    BuildExtrasPage(c_.pages[PageExtras]);
    BuildInputOutputPage(c_.pages[PageInputOutput]);
    BuildJogspeedPage(c_.pages[PageJogspeed]);
    BuildSpecialPage(c_.pages[PageSpecial]);
    BuildSafetyPage(c_.pages[PageSafety]);
    BuildVariablesPage(c_.pages[PageVariables]);
    BuildMaintenancePage(c_.pages[PageMaintenance]);
    for (int page = 0; page < NumPages; ++page) c_.notebook->AddPage(c_.pages[page], Tr(PageCaptions[page]), false);
    panelSizer->Add(c_.notebook, 1, wxALL | wxEXPAND, Border);
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    // Save carries wxID_OK, the result by which ShowModal tells an applied change from one to
    // discard.
    c_.save = new wxButton(this, wxID_OK, Tr("Save"));
    c_.cancel = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(c_.save);
    buttons->AddButton(c_.cancel);
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);
    // Escape and the close box press Cancel: one question at most.
    Bind(wxEVT_BUTTON, &ConfigDialog::OnCancel, this, wxID_CANCEL);
    FinishLayout(top);
}

int ConfigDialog::ShowModal()
{
    // The question has already been put by OnCancel when this returns. Any result other than
    // wxID_OK counts as leaving without Save.
    const int result = DialogBase::ShowModal();
    if (result != wxID_OK && filled_) change_.Discard();
    return result;
}

// --- The load step and the reading back ---

void ConfigDialog::ShowValues()
{
    // ShowAssignAxes must run before ShowAxesConfig, because it initialises axisSelector_, which
    // works on the "Select Axis" control of that page.
    if (!filled_) return;
    ShowGeneral();
    ShowAssignAxes();
    ShowAxesConfig();
    ShowExtras();
    ShowInputOutput();
    ShowJogspeed();
    ShowSpecial();
    ShowSafety();
    ShowVariables();
    ShowMaintenance();
    // Setting the fields raised their change events: what counts starts now.
    for (wxTextCtrl* field : watched_) field->DiscardEdits();
    modified_ = false;
}

// "Axes Config" has no Read method, as TakeBackAxis takes the shown record instead. "Input/Output"
// has none either, since its lists are edited on the live mapping.
void ConfigDialog::ReadValues()
{
    if (!filled_) return;
    ReadGeneral();
    ReadAssignAxes();
    TakeBackAxis();
    ReadExtras();
    ReadJogspeed();
    ReadSpecial();
    ReadSafety();
    ReadVariables();
    ReadMaintenance();
}

void ConfigDialog::ApplyChange()
{
    if (filled_) ApplyChanges();
}

void ConfigDialog::ApplyChanges()
{
    // A table that could not be written has been told; a language that could not be saved
    // gets no notice that it has been changed.
    const std::vector<std::string> unsaved = change_.Apply();
    // Apply returns the names of the tables it could not write. Only the parameter table decides
    // here, so a failure of another table does not hold back the language notice.
    const bool languageSaved =
        std::find(unsaved.begin(), unsaved.end(), ParameterTableFile.GetName()) == unsaved.end();
    if (change_.IsLanguageChanged() && languageSaved)
        wxMessageBox(Tr("The language has been changed. However, text in\nopen windows won't be updated until the "
                        "next\nrestart of the software."),
                     Tr("Language selection"), wxOK, nullptr);
    ShowDontAnoyMsgBox(Tr("After changing the machine parameters it's strongly\nrecommended to make a Backup of the "
                          "settings.\nPlease go to Menu -> File -> Export settings...)\nIf you have problems, please "
                          "read the manual.\n(see Menu - Help - User manual or Online help)"),
                       Tr("Important"), BackupSettingsMsgId, BackupAdviceFlags, this);
    ConfigChange::KeepBackupAdvice();
    modified_ = false;
}

// --- Change tracking and the discard question ---

void ConfigDialog::OnValueChanged(wxCommandEvent& event)
{
    // Skip lets the control's event travel on to other handlers after the dialog has noted the
    // change.
    event.Skip();
    modified_ = true;
}

void ConfigDialog::Watch(const NumberField& field)
{
    watched_.push_back(field.GetCtrl());
}

// Typed edits are found by polling, not by events: each watched field keeps its own edit mark
// until DiscardEdits. This step can raise modified_ but never lowers it. Through TakeBackAxis it
// also writes the shown axis into its record, so even IsModified can alter the change object.
void ConfigDialog::UpdateModifiedFlag()
{
    if (filled_) TakeBackAxis();
    for (wxTextCtrl* field : watched_)
        if (field->IsModified()) modified_ = true;
}

bool ConfigDialog::IsModified()
{
    UpdateModifiedFlag();
    return modified_;
}

// Returns true when the dialog may close. On Yes both the flag and the fields' edit marks are
// cleared, since either one left standing would bring the question up again. On No everything
// stays marked, so the next Cancel asks anew.
bool ConfigDialog::ConfirmDiscard()
{
    if (!IsModified()) return true;
    const int answer = wxMessageBox(Tr("Configuration was modified\nAre you sure you want to discard the changes?"),
                                    Tr("Save Configuration"), wxYES_NO, this);
    if (answer != wxYES) return false;
    modified_ = false;
    for (wxTextCtrl* field : watched_) field->DiscardEdits();
    return true;
}

// An event that is not skipped ends here, which is what keeps the dialog open after No.
void ConfigDialog::OnCancel(wxCommandEvent& event)
{
    // Going on ends the dialog with wxID_CANCEL (the toolkit's handling of the button).
    if (ConfirmDiscard()) event.Skip();
}

bool ConfigDialog::Ask(const std::string& caption, const std::string& text)
{
    return wxMessageBox(ToWxString(text), ToWxString(caption), wxYES_NO, this) == wxYES;
}

void ConfigDialog::Tell(const std::string& caption, const std::string& text)
{
    wxMessageBox(ToWxString(text), ToWxString(caption), wxOK, this);
}
