/*
 * Puts one form over two directions, writing a parameter package and reading one, with export_
 * deciding how the file check, the chooser and the folder button behave. RunExport or RunImport
 * sets that flag, adapts labels and visible rows, then shows the form modally in a loop until the
 * work succeeds or the operator cancels. The ticks live in boxes_: handlers change that state and
 * ShowBoxes copies it to the widgets. CheckPackageFile is the gate for OK and runs after typing,
 * after browsing and at the start of each run.
 */
#include "usersgui/ParaFileDialog.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "coregui/myTextCtrl.h"
#include "users/PackageIcon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

constexpr int BrowseButtonWidth = 40;
const char* const PackageWildcard = "*.ini";

// Program strings hold UTF-8. The plain wxString conversion would go through the current locale
// and could garble a path with an umlaut; FieldPath is the way back.
wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

ParaFileDialog::ParaFileDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, wxEmptyString, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    // Gives import_ its confirmation callback as well as the switched-off setting, so an import
    // has both even if the caller never calls this.
    SetTakesGuiSettings(false);
    auto* top = new wxBoxSizer(wxVERTICAL);

    // The part boxes and "select all".
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* partsBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Include parameter types"));
    // Index i means the same part in Boxes(), partBoxes_ and boxes_, so the three must keep one
    // order. Window names count from 1: index 0 is ID_CHECKBOX1.
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i) {
        const auto& box = PackagePartBoxes::Boxes()[i];
        partBoxes_[i] = new wxCheckBox(partsBox->GetStaticBox(), wxID_ANY, wxGetTranslation(box.caption),
                                       wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                       wxString::Format("ID_CHECKBOX%zu", i + 1));
        partsBox->Add(partBoxes_[i], 0, wxALL, 3);
        partBoxes_[i]->Bind(wxEVT_CHECKBOX, &ParaFileDialog::OnPartToggled, this);
    }
    // The third state can be set only by code, since the style that lets the user click into it is
    // not given. Without wxCHK_3STATE ShowBoxes could not show "undetermined".
    selectAll_ = new wxCheckBox(partsBox->GetStaticBox(), wxID_ANY, _("select all"), wxDefaultPosition,
                                wxDefaultSize, wxCHK_3STATE, wxDefaultValidator, "ID_CHECKBOX14");
    partsBox->Add(selectAll_, 0, wxALL, 3);
    selectAll_->Bind(wxEVT_CHECKBOX, &ParaFileDialog::OnSelectAll, this);
    panel->SetSizer(partsBox);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);

    // The file row.
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(new wxStaticText(this, wxID_ANY, _("File"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    fileField_ = new myTextCtrl(this, wxID_ANY, Utf8(TheGuiParameters.ExportParaPath), wxDefaultPosition,
                                ConvertDialogToPixels(wxSize(180, -1)), wxTE_RIGHT | wxTE_PROCESS_ENTER,
                                wxDefaultValidator, "ID_TEXTCTRL1");
    fileRow->Add(fileField_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    browse_ = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(BrowseButtonWidth, -1), 0,
                           wxDefaultValidator, "ID_BUTTON1");
    fileRow->Add(browse_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(fileRow, 0, wxEXPAND);

    // The folder buttons.
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    restore_ = new wxButton(this, wxID_ANY, _("Restore"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "ID_BUTTON2");
    // Restore belongs to the import alone: RunImport shows it, RunExport hides it.
    restore_->Hide();
    folderRow->Add(restore_, 1, wxALL, 5);
    defaults_ = new wxButton(this, wxID_ANY, _("Defaults..."), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON3");
    folderRow->Add(defaults_, 1, wxALL, 5);
    top->Add(folderRow, 0, wxEXPAND);

    // The desktop icon.
    iconBox_ = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Create a desktop icon for this configuration"));
    iconName_ = new myTextCtrl(iconBox_->GetStaticBox(), wxID_ANY, "myConfig", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL2");
    iconBox_->Add(iconName_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    createIcon_ = new wxButton(iconBox_->GetStaticBox(), wxID_ANY, _("Create icon"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON4");
    iconBox_->Add(createIcon_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(iconBox_, 0, wxALL | wxEXPAND, 5);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    // The button sizer creates the OK button, so it can be looked up only from here on.
    // CheckPackageFile uses ok_ without a null test, so this must precede the first check.
    ok_ = wxDynamicCast(FindWindow(wxID_OK), wxButton);

    // Both choosers are built once and reused by every Browse; the destructor destroys them.
    importFile_ = new wxFileDialog(this, _("Select file to import"), wxEmptyString, wxEmptyString, PackageWildcard,
                                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    exportFile_ = new wxFileDialog(this, _("Enter filename for export"), wxEmptyString, wxEmptyString,
                                   PackageWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    fileField_->Bind(wxEVT_TEXT_ENTER, &ParaFileDialog::OnFileEnter, this);
    // A typed path is checked as it is typed, as one chosen with "..." is.
    fileField_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { CheckPackageFile(); });
    browse_->Bind(wxEVT_BUTTON, &ParaFileDialog::OnBrowse, this);
    restore_->Bind(wxEVT_BUTTON, &ParaFileDialog::OnRestore, this);
    defaults_->Bind(wxEVT_BUTTON, &ParaFileDialog::OnDefaults, this);
    createIcon_->Bind(wxEVT_BUTTON, &ParaFileDialog::OnCreateIcon, this);

    ShowBoxes();
    // Built with the icon box hidden; the export shows it.
    top->Hide(iconBox_);
    FinishLayout(top);
}

ParaFileDialog::~ParaFileDialog()
{
    importFile_->Destroy();
    exportFile_->Destroy();
}

void ParaFileDialog::SetTakesGuiSettings(bool take)
{
    // Replaces the whole import object, and the results of an earlier run go with it. Call this
    // before RunImport, not between the run and the reading of NeedsReconnect and the other
    // queries. The callback captures the dialog as parent of the question, so the import object
    // must not outlive it.
    import_ = ParameterImport(ParameterImport::Live{take, [this] {
        return wxMessageBox(_("The file to import includes hardware module addresses.\nLoading them will disconnect "
                              "the current modules. Are\nyou sure you want to do that?\n(Choosing NO will keep the "
                              "connected modules)"),
                            _("Import Parameters"), wxYES_NO | wxCENTRE, this) == wxYES;
    }});
}

std::string ParaFileDialog::FieldPath() const
{
    return fileField_->GetValue().utf8_string();
}

// ---- Part boxes --------------------------------------------------------------------------

void ParaFileDialog::ShowBoxes()
{
    // Copies in one direction only, from boxes_ to the widgets. SetValue and Set3StateValue send
    // no wxEVT_CHECKBOX, so the handlers can call this without being entered again.
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i) {
        partBoxes_[i]->Enable(boxes_.IsEnabled(i));
        partBoxes_[i]->SetValue(boxes_.IsTicked(i));
    }
    switch (boxes_.GetSelectAll()) {
    case PackagePartBoxes::SelectAll::Cleared: selectAll_->Set3StateValue(wxCHK_UNCHECKED); break;
    case PackagePartBoxes::SelectAll::Ticked: selectAll_->Set3StateValue(wxCHK_CHECKED); break;
    case PackagePartBoxes::SelectAll::Undetermined: selectAll_->Set3StateValue(wxCHK_UNDETERMINED); break;
    }
}

void ParaFileDialog::SetAvailableParts(int mask)
{
    boxes_.SetAvailableParts(mask);
    ShowBoxes();
}

void ParaFileDialog::UpdateSelectAll()
{
    boxes_.UpdateSelectAll();
    ShowBoxes();
}

void ParaFileDialog::OnPartToggled(wxCommandEvent& event)
{
    // All part boxes share this handler, so the sender is found by comparing pointers. Everything
    // is shown again afterwards because one tick can also change the state of "select all".
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (event.GetEventObject() == partBoxes_[i]) boxes_.SetTicked(i, partBoxes_[i]->GetValue());
    ShowBoxes();
}

void ParaFileDialog::OnSelectAll(wxCommandEvent&)
{
    // The click's effect on the widget is not read: boxes_ works out the new state from its own,
    // and ShowBoxes then overwrites what the click left in the box.
    boxes_.OnSelectAll();
    ShowBoxes();
}

// ---- The file ----------------------------------------------------------------------------

void ParaFileDialog::CheckPackageFile()
{
    // Tests the name first, then what the direction needs. An export asks only whether the path
    // can be written and leaves the ticks alone; an import lets the file decide which parts are
    // offered. This runs at every typed character, so OK can go on and off while a path is being
    // entered.
    const std::string path = FieldPath();
    if (!IsPackageFileName(path)) {
        ok_->Enable(false);
        return;
    }
    if (export_) {
        ok_->Enable(CanExportPackageTo(path));
        return;
    }
    // No value and 0 are different answers: without a value the boxes stay as they were, while 0
    // is passed on to them. OK is disabled in both cases.
    const std::optional<int> offered = OfferedPackageParts(path);
    if (!offered) {
        ok_->Enable(false);
        return;
    }
    SetAvailableParts(*offered);
    ok_->Enable(*offered != 0);
}

void ParaFileDialog::OnFileEnter(wxCommandEvent&)
{
    // Enter checks the file; it does not confirm the dialog.
    CheckPackageFile();
}

void ParaFileDialog::Browse(bool presetWithField)
{
    wxFileDialog& dialog = export_ ? *exportFile_ : *importFile_;
    // Must come before the folder test below, because SetPath also sets the chooser's folder. An
    // empty field, or a path whose folder is gone, then falls back to the documents folder.
    if (presetWithField) dialog.SetPath(fileField_->GetValue());
    // Without a folder of its own the chooser would open in the program's working folder
    // (its resources): it opens in the user's documents.
    if (dialog.GetDirectory().empty() || !wxDirExists(dialog.GetDirectory()))
        dialog.SetDirectory(wxStandardPaths::Get().GetDocumentsDir());
    // ChangeValue sends no wxEVT_TEXT, so the new path is not checked by the binding on the field;
    // the call below does it, and after a cancelled chooser too.
    if (dialog.ShowModal() == wxID_OK) fileField_->ChangeValue(dialog.GetPath());
    CheckPackageFile();
}

void ParaFileDialog::OnBrowse(wxCommandEvent&)
{
    Browse(true);
}

void ParaFileDialog::OnDefaults(wxCommandEvent&)
{
    // The same button serves both directions: an export starts in the backup folder, an import in
    // the folder of predefined sets.
    if (export_) {
        const std::string folder = GetBackupDir();
        exportFile_->SetDirectory(Utf8(folder));
        LogMessage(LogUserMessage, "exportPath=%s", folder.c_str());
    } else {
        const std::string folder = GetDefaultsDir();
        importFile_->SetDirectory(Utf8(folder));
        LogMessage(LogUserMessage, "importPath=%s", folder.c_str());
    }
    // No preset here: the field's path would put its own folder over the one just set.
    Browse(false);
}

void ParaFileDialog::OnRestore(wxCommandEvent&)
{
    const std::string folder = GetBackupDir();
    importFile_->SetPath(Utf8(folder));
    LogMessage(LogUserMessage, "importPath=%s", folder.c_str());
    Browse(false);
}

// ---- Desktop icon --------------------------------------------------------------------------

void ParaFileDialog::OnCreateIcon(wxCommandEvent&)
{
    const wxString warning =
        _("You are about to create a desktop icon for a special\nconfiguration. This means that for every future "
          "restart\nof the software all parameters with the checkmarks set\nwill be overwritten with the current "
          "values. This can\nlead to serious crashes if, for example, offsets and\ntools are saved in the "
          "icon.\nSaving parameters to a desktop icon is only useful\nto reset parameters to a known state or to "
          "switch\nbetween multiple machine configurations.\nDO NOT use it to create a simple shortcut. "
          "Please\nuse a simple file link to the executable in this case.\nDo you want to proceed anyway?");
    if (wxMessageBox(warning, _("Desktop-Icon warning"), wxYES_NO | wxCENTRE, this) != wxYES) return;
    wxBusyCursor busy;
    // The name can come back changed, so it is written to the field for the operator to see which
    // one is used. An empty result ends the attempt before anything is created.
    const std::string name = PackageIconName(iconName_->GetValue().utf8_string());
    iconName_->ChangeValue(Utf8(name));
    if (name.empty()) {
        wxMessageBox(_("Please provide a name for the icon"), _("Save Desktop Icon"), wxOK | wxCENTRE, this);
        iconName_->SetFocus();
        return;
    }
    std::string problem;
    // The icon takes the parts ticked at this moment and does not use the file field. The dialog
    // stays open afterwards, so an export can still follow. The reason for a failure goes to the
    // log; the operator sees a general message.
    const PackageIconResult result =
        CreatePackageIcon(name, GetSelectedParts(), GetExecutablePath(), GetProgramDir(), &problem);
    if (result != PackageIconResult::Created) LogMessage(LogUserMessage, "CreateIcon: %s", problem.c_str());
    wxMessageBox(result == PackageIconResult::Created ? _("Icon file created successfully")
                                                       : _("Could not create icon file."),
                 _("Save Desktop Icon"), wxOK | wxCENTRE, this);
}

// ---- Runs --------------------------------------------------------------------------------

bool ParaFileDialog::RunExport(int partMask)
{
    // Set before anything else, as CheckPackageFile and Browse branch on it.
    export_ = true;
    restore_->Hide();
    GetSizer()->Show(iconBox_);
    SetTitle(_("Export Parameters"));
    defaults_->SetLabel(_("Backup..."));
    ok_->SetLabel(_("Save"));
    // Module addresses cannot be taken from the simulated machine.
    if (TheGeneralConfig.GetFlag0()) partMask &= ~ModuleAddresses;
    // The parts have to be offered explicitly here, because the check of an export path does not
    // touch the boxes.
    SetAvailableParts(partMask);
    CheckPackageFile();
    // The old minimum was measured with the icon box hidden. It is dropped, the window is fitted
    // to the taller form, and that size becomes the new minimum.
    SetMinSize(wxDefaultSize);
    Fit();
    SetMinSize(GetSize());
    CentreOnParent();
    for (;;) {
        if (ShowModal() != wxID_OK) return false;
        const std::string path = FieldPath();
        // Stored before the attempt, so the path is kept even if the export fails and the operator
        // then cancels. The next dialog starts with it.
        TheGuiParameters.ExportParaPath = path;
        const int selected = GetSelectedParts();
        std::string problem;
        if (ExportParameters(path, selected, &problem)) {
            // Only the complete mask counts. With one part unticked the flag keeps its value; it
            // is not cleared.
            if (selected == AllParameterParts) TheGuiParameters.FullBackupDone = true;
            return true;
        }
        // Shown again for another path or selection; the message list says why.
        Print(problem);
    }
}

bool ParaFileDialog::RunImport()
{
    export_ = false;
    restore_->Show();
    GetSizer()->Hide(iconBox_);
    SetTitle(_("Import Parameters"));
    defaults_->SetLabel(_("Defaults..."));
    ok_->SetLabel(_("Open"));
    // The field already holds the last package path, so a file that is still there offers its
    // parts without any typing.
    CheckPackageFile();
    Layout();
    for (;;) {
        if (ShowModal() != wxID_OK) return false;
        const std::string path = FieldPath();
        // Both directions share this setting: the file imported now is the path the next export
        // suggests.
        TheGuiParameters.ExportParaPath = path;
        // A false result shows the form again with the path still in the field, for another try or
        // a cancel.
        if (import_.ImportParameters(path, GetSelectedParts())) return true;
    }
}
