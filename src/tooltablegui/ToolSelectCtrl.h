#pragma once

// The six-column tool list of the tool change and the tool selection: the "no tool" row
// first ("no tool (T0, ejected)", number 0), then every tool of the tool table with its
// type picture, number, place, name, first diameter and first length. It opens on the
// machine's current tool: the row of the record the active machine view's tool and place
// find in the table (ToolTable::FindIndex), the "no tool" row for tool 0 or a tool that
// is not in the table. The tool change sorts it by a clicked column (the "no tool" row
// stays first); the tool selection keeps the table's order. GUI thread only.

#include "tooltablegui/ToolRowList.h"

class ToolSelectCtrl : public ToolRowList {
public:
    // Column widths: in dialog units (the tool change) or in pixels (the tool selection).
    enum class Widths { DialogUnits, Pixels };

    ToolSelectCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                   const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr,
                   Widths widths = Widths::DialogUnits);
    ~ToolSelectCtrl() override = default;

    // Builds the rows again, ordered by the sort column (or in the table's order while it
    // is negative), and highlights the remembered row: the "no tool" row while none (or
    // it) is remembered.
    void Refill();

    int GetSortColumn() const { return sortColumn_; }
    void SetSortColumn(int column) { sortColumn_ = column; }

private:
    int sortColumn_ = 1;
    bool pixelWidths_ = false;
};
