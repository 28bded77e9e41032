#pragma once

// The parameter export and import dialog behind "File > Export settings" and "File >
// Import settings": one form for both directions. The operator picks the package file
// (typed, or through "..."), ticks the parts to carry, can jump to the backup folder or
// to the folder of predefined sets, and, exporting, can pin the ticked parts to a desktop
// icon that starts the program with them (every start through it resets those parts).
//
// The main window builds one for a command, runs RunExport or RunImport (each shows the
// form until the export or import succeeded or the operator cancelled), reads the import
// queries and destroys it. The rules behind the form (the part boxes and "select all",
// the file check, the icon's name) are the engine's (PackagePartBoxes, PackageIcon); the
// dialog mirrors them into its widgets. Every OK stores the file field's text as the last
// package path ("ExportParaPath"); an export of every part sets "FullBackupDone".
//
// GUI thread only.

#include "coregui/DialogBase.h"
#include "users/PackagePartBoxes.h"
#include "users/ParameterPackage.h"

#include <array>
#include <string>

class wxButton;
class wxCheckBox;
class wxFileDialog;
class wxStaticBoxSizer;
class wxTextCtrl;

class ParaFileDialog : public DialogBase {
public:
    ParaFileDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~ParaFileDialog() override;

    // Whether an import takes the GUI settings into the live program (the main window does
    // while its tool-path view exists); off when built.
    void SetTakesGuiSettings(bool take);

    // Shows the export form with the parts of the mask offered (the module addresses not
    // in demo mode) until a package was written or the operator cancelled; true when one
    // was written.
    bool RunExport(int partMask);
    // Shows the import form until the chosen parts were imported or the operator
    // cancelled; true when imported.
    bool RunImport();

    // What the import took.
    bool NeedsGuiRefresh() const { return import_.NeedsGuiRefresh(); }
    bool OffsetsImported() const { return import_.OffsetsImported(); }
    bool NeedsReconnect() const { return import_.NeedsReconnect(); }
    bool MacrosImported() const { return import_.MacrosImported(); }
    bool ToolsImported() const { return import_.ToolsImported(); }
    bool VariablesImported() const { return import_.VariablesImported(); }
    const ParameterImport& GetImport() const { return import_; }

    // The boxes' state (the engine's) and the check of the file field, which also enables
    // OK; the form shows them.
    void SetAvailableParts(int mask);
    int GetSelectedParts() const { return boxes_.GetSelectedParts(); }
    int CountSelectedParts() const { return boxes_.CountSelectedParts(); }
    void UpdateSelectAll();
    void CheckPackageFile();

    // The form, for tests and the window's screenshots.
    wxCheckBox* GetPartBox(size_t index) const { return partBoxes_[index]; }
    wxCheckBox* GetSelectAllBox() const { return selectAll_; }
    wxTextCtrl* GetFileField() const { return fileField_; }
    wxButton* GetBrowseButton() const { return browse_; }
    wxButton* GetRestoreButton() const { return restore_; }
    wxButton* GetDefaultsButton() const { return defaults_; }
    wxTextCtrl* GetIconNameField() const { return iconName_; }
    wxButton* GetCreateIconButton() const { return createIcon_; }
    wxButton* GetOkButton() const { return ok_; }
    wxFileDialog& GetImportFileDialog() const { return *importFile_; }
    wxFileDialog& GetExportFileDialog() const { return *exportFile_; }
    bool IsExport() const { return export_; }

private:
    void OnPartToggled(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnFileEnter(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnRestore(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);
    void OnCreateIcon(wxCommandEvent& event);

    // The boxes' state into the form.
    void ShowBoxes();
    // Shows the file dialog of the direction (preset with the field's text unless
    // `presetWithField` is false) and takes its path after OK; re-checks either way.
    void Browse(bool presetWithField);
    std::string FieldPath() const;

    PackagePartBoxes boxes_;
    ParameterImport import_;
    std::array<wxCheckBox*, PackagePartBoxes::Count> partBoxes_{};
    wxCheckBox* selectAll_ = nullptr;
    wxTextCtrl* fileField_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* restore_ = nullptr;
    wxButton* defaults_ = nullptr;
    wxStaticBoxSizer* iconBox_ = nullptr;
    wxTextCtrl* iconName_ = nullptr;
    wxButton* createIcon_ = nullptr;
    wxButton* ok_ = nullptr;
    wxFileDialog* importFile_ = nullptr;
    wxFileDialog* exportFile_ = nullptr;
    bool export_ = false;
};
