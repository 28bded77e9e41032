#pragma once

// The "Macros" dialog: every macro of the macro table (MacroTable) with its description
// in a list, an editor for the selected macro's file, and the macro and icon folders.
// "Edit Macro" (or a double click on a row) opens the macro's file in the G-code editor;
// its "Save" writes the file at once (atomically) into the folder the macro path field
// names at that moment and refreshes the row. The dialog's own "Save" stores both folders
// in the general configuration and writes "ParameterTable.txt"; "Cancel" stores neither,
// but macros already saved stay saved.
//
// The main window creates it for each use from its Macros menu command, shows it
// modally, reads IsReloadRequested (the loaded program is read again when a macro
// changed) and destroys it. GUI thread only.

#include "coregui/DialogBase.h"

#include <wx/listctrl.h>

#include <string>

class myTextCtrl;
class wxButton;
class wxDirDialog;

// The list of the macro table: columns "Name" and "Description", one row per entry.
class MacroListCtrl : public wxListCtrl {
public:
    MacroListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1");

    // All rows and columns anew: the two columns and the rows of the whole table.
    void Fill();
    // The selected row's "Name"; false when no row (or an index off the list) is selected.
    bool GetSelectedName(std::string& name) const;

    int GetSelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index) { selected_ = index; }

private:
    int selected_ = -1;
};

class MacroDialog : public DialogBase {
public:
    MacroDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // True once a macro file was saved from the editor while the dialog was open,
    // whichever button then closed the dialog.
    bool IsReloadRequested() const { return reloadRequested_; }

    // Opens the selected macro's file in the G-code editor (nothing without a selection).
    void EditMacro();

    MacroListCtrl* GetList() const { return list_; }
    wxButton* GetEditButton() const { return edit_; }
    myTextCtrl* GetMacroPathField() const { return macroPath_; }
    myTextCtrl* GetIconPathField() const { return iconPath_; }

private:
    void ApplyChange() override;
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void Browse(myTextCtrl* field, const wxString& message);

    MacroListCtrl* list_ = nullptr;
    wxButton* edit_ = nullptr;
    myTextCtrl* macroPath_ = nullptr;
    myTextCtrl* iconPath_ = nullptr;
    wxDirDialog* chooser_ = nullptr;
    bool reloadRequested_ = false;
};
