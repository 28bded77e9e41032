#pragma once

// The list of the tool list dialog: every tool of the tool table with its type picture,
// number, place, name and ten values (captioned for the machine's tool kind; on plasma and
// water-jet cutters value 7 is the material's text), ordered by the column last clicked
// (ToolRows), optionally only the tools the loaded program uses. GUI thread only.

#include "tooltablegui/ToolRowList.h"

class ToolListCtrl : public ToolRowList {
public:
    static constexpr int NumColumns = 14;

    ToolListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);
    ~ToolListCtrl() override = default;

    // Builds the rows from the global tool table again.
    void Refill();

    int GetSortColumn() const { return sortColumn_; }
    void SetSortColumn(int column) { sortColumn_ = column; }
    bool IsUsedOnly() const { return usedOnly_; }
    void SetUsedOnly(bool usedOnly) { usedOnly_ = usedOnly; }
    int GetToolKind() const { return toolKind_; }

private:
    int sortColumn_ = 1;
    bool usedOnly_ = false;
    int toolKind_ = 0;
};
