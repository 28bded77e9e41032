#pragma once

// "Tool List" ("Material List" on plasma and water-jet cutters): the operator's view of the
// global tool table. It lists every tool (ToolListCtrl), sorted by the column last
// clicked and, with "used tools only", restricted to the tools the loaded program uses;
// "Add", "Edit" (also a double click) and "Remove" change the table through the tool
// editor (the rules in ToolListEdit.h); three buttons export the table as CSV
// (ToolCsvExport.h) through one save dialog that asks before replacing a file; "Move ATC
// to tool", shown when the macro "M61.txt" is in the macro folder, puts the selected
// tool's place (its number at place 0) into #0 of the active machine view and has the
// main window run "M61".
//
// The dialog changes the table in memory only and writes no table file: the main window
// saves the table after "Save" (OK) and reads it back from its file when the dialog was
// cancelled after a change (IsModified). GUI thread only.

#include "coregui/DialogBase.h"
#include "machine/ToolCsvExport.h"

#include <functional>
#include <string>

class ToolListCtrl;
struct ToolRecord;
class wxButton;
class wxCheckBox;
class wxFileDialog;

class ToolListDialog : public DialogBase {
public:
    using CommandRunner = std::function<void(const std::string& line)>;

    ToolListDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~ToolListDialog() override;

    // The "used tools only" filter, set before the dialog is shown.
    void SetUsedToolsOnly(bool usedOnly);
    // The table was changed (a tool added, edited or removed).
    bool IsModified() const { return modified_; }
    // Runs a line as the main window's MDI command; without one "Move ATC to tool" sets #0
    // and runs nothing.
    void SetCommandRunner(CommandRunner runner) { runCommand_ = std::move(runner); }

    // The tool editor on `tool`; true and the edited record after OK.
    bool EditTool(ToolRecord& tool);
    // Asks for a file and writes the table there in the column set of the mode.
    void ExportCsv(ToolCsvMode mode);

    // For the tests.
    ToolListCtrl* GetList() const { return list_; }
    wxCheckBox* GetUsedOnlyBox() const { return usedOnly_; }
    wxButton* GetEditButton() const { return edit_; }
    wxButton* GetAddButton() const { return add_; }
    wxButton* GetRemoveButton() const { return remove_; }
    wxButton* GetMoveAtcButton() const { return moveAtc_; }
    wxFileDialog* GetExportDialog() const { return exportDialog_; }

private:
    void OnEdit();
    void OnAdd();
    void OnRemove();
    void OnMoveAtc();
    void EnableRowButtons(bool enable);

    ToolListCtrl* list_ = nullptr;
    wxCheckBox* usedOnly_ = nullptr;
    wxButton* edit_ = nullptr;
    wxButton* add_ = nullptr;
    wxButton* remove_ = nullptr;
    wxButton* moveAtc_ = nullptr;
    wxFileDialog* exportDialog_ = nullptr;
    CommandRunner runCommand_;
    int toolKind_ = 0;
    bool modified_ = false;
};
