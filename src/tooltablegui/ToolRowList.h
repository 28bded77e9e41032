#pragma once

// The list control of the tool lists: a report view with single selection that shows the
// rows of ToolRows (the type's picture in the first column, then the texts) and remembers
// the row last reported selected. It is a virtual list: a refill builds the rows' texts
// once and the control asks only for those it shows, so a table of thousands of tools is
// sorted and shown again at once. The tool list, the tool change list and the tool
// selection list configure it with their columns.
//
// The row last reported selected (GetSelectedRow) follows the list's item-selected and
// item-deselected events only; a refill leaves it as it is, and the highlight stays on
// the same row position, which may then hold another tool.
//
// GUI thread only.

#include "machine/ToolRows.h"

#include <wx/listctrl.h>

#include <vector>

class ToolTable;

class ToolRowList : public wxListCtrl {
public:
    // The width of the number column before a refill widens it, in dialog units.
    static constexpr int NumberColumnWidthDu = 28;

    struct Column {
        wxString title;
        ToolField field;
        int width; // pixels
    };

    ToolRowList(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);
    ~ToolRowList() override = default;

    // The columns, replacing those shown.
    void SetColumns(const std::vector<Column>& columns);
    // Builds the rows from `table` (ToolRows::Build) and shows them. With `widenNumbers`
    // the number column becomes as many dialog units wide as its widest text measures in
    // pixels, when that is more than NumberColumnWidthDu.
    void Refill(const ToolTable& table, int sortColumn, bool usedOnly, bool noToolRow, bool widenNumbers);

    // The row last reported selected, -1 for none.
    int GetSelectedRow() const { return selectedRow_; }
    void SetSelectedRow(int row) { selectedRow_ = row; }
    // The number and place of that row; false (both untouched) without one.
    bool GetSelectedTool(int& number, int& place) const;
    // Gives a row the selected state and scrolls it into view.
    void HighlightRow(int row);

    const ToolRows& GetRows() const { return rows_; }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;

private:
    // The widest text of the number column in pixels.
    int MeasureNumbers(int column);

    std::vector<Column> columns_;
    ToolRows rows_;
    int selectedRow_ = -1;
};
