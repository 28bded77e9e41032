#pragma once

// "Select Tool": picks a tool of the tool table, or "no tool", for a tool-number field of
// another dialog (the drawing-import dialogs). The list (ToolSelectCtrl, in the table's
// order) opens on the machine's current tool; after "Use selected" (OK) the caller reads
// the chosen row's number and place. The dialog changes nothing. GUI thread only.

#include "coregui/DialogBase.h"

class ToolSelectCtrl;

class SelectToolDialog : public DialogBase {
public:
    SelectToolDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~SelectToolDialog() override;

    // The number and place of the selected row ("no tool": 0 and 0); false, both
    // untouched, when no row is selected.
    bool GetSelection(int& number, int& place) const;

    ToolSelectCtrl* GetList() const { return list_; }

private:
    ToolSelectCtrl* list_ = nullptr;
};
