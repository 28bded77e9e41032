/*
 * A virtual report list: wxListCtrl holds only the number of rows and asks the OnGetItem methods
 * for the text and picture of a cell when it needs them, which they take from rows_. SetColumns
 * must come before Refill, because the columns decide which fields rows_ is built with. List
 * events keep the selected row in selectedRow_, and GetSelectedTool translates it to a tool's
 * number and place.
 */
#include "tooltablegui/ToolRowList.h"

#include "machine/ToolTable.h"

#include <algorithm>
#include <array>

// The report, virtual and single-selection flags are added to whatever style the caller passes;
// the class depends on them, as it answers cell requests itself and remembers one row.
ToolRowList::ToolRowList(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, position, size, style | wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL, validator, name)
{
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        selectedRow_ = static_cast<int>(event.GetIndex());
        event.Skip();
    });
    Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
        selectedRow_ = -1;
        event.Skip();
    });
}

void ToolRowList::SetColumns(const std::vector<Column>& columns)
{
    DeleteAllColumns();
    columns_ = columns;
    for (size_t c = 0; c < columns_.size(); ++c)
        InsertColumn(static_cast<long>(c), columns_[c].title, wxLIST_FORMAT_LEFT, columns_[c].width);
}

void ToolRowList::Refill(const ToolTable& table, int sortColumn, bool usedOnly, bool noToolRow, bool widenNumbers)
{
    std::vector<ToolField> fields;
    fields.reserve(columns_.size());
    // Same order as the columns, so a list column's index is also the column index in rows_.
    for (const Column& c : columns_) fields.push_back(c.field);
    rows_.Build(table, fields, sortColumn, usedOnly, noToolRow);
    SetItemCount(rows_.GetCount());
    if (widenNumbers) {
        // Searched by field, so the number column may stand anywhere; a list without one keeps its
        // widths.
        const auto number = std::find_if(columns_.begin(), columns_.end(),
                                         [](const Column& c) { return c.field == ToolField::Number; });
        if (number != columns_.end()) {
            const int column = static_cast<int>(number - columns_.begin());
            const int widest = MeasureNumbers(column);
            const int du = widest > NumberColumnWidthDu ? widest : NumberColumnWidthDu;
            SetColumnWidth(column, ConvertDialogToPixels(wxSize(du, 0)).x);
        }
    }
    // The row count may be unchanged while the contents differ, so a repaint is requested
    // explicitly.
    Refresh();
}

int ToolRowList::MeasureNumbers(int column)
{
    // The texts are decimal numbers: each character is measured once.
    std::array<int, 128> widths{};
    // -1 marks a character not measured yet. A text such as "1204" is the sum of its four
    // character widths, which spares a text measurement per row in long tables.
    widths.fill(-1);
    int widest = 0;
    for (int row = 0; row < rows_.GetCount(); ++row) {
        int width = 0;
        for (const char c : rows_.GetText(row, column)) {
            const auto code = static_cast<unsigned char>(c);
            // Bytes from 128 up belong to multi-byte UTF-8 characters and have no entry in the
            // array.
            if (code >= widths.size()) {
                width += GetTextExtent(wxString::FromUTF8(rows_.GetText(row, column))).x;
                break;
            }
            int& w = widths[code];
            if (w < 0) w = GetTextExtent(wxString(static_cast<char>(code))).x;
            width += w;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

bool ToolRowList::GetSelectedTool(int& number, int& place) const
{
    // A remembered index can lie beyond the end after a refill with fewer rows. On false, number
    // and place are left untouched, which callers use by presetting them to 0.
    if (selectedRow_ < 0 || selectedRow_ >= rows_.GetCount()) return false;
    number = rows_.GetNumber(selectedRow_);
    place = rows_.GetPlace(selectedRow_);
    return true;
}

void ToolRowList::HighlightRow(int row)
{
    if (row < 0 || row >= rows_.GetCount()) return;
    // selectedRow_ is not set here; it follows through the selection event this call raises.
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

wxString ToolRowList::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= rows_.GetCount() || column < 0 || column >= rows_.GetColumnCount()) return {};
    return wxString::FromUTF8(rows_.GetText(static_cast<int>(item), static_cast<int>(column)));
}

int ToolRowList::OnGetItemImage(long item) const { return OnGetItemColumnImage(item, 0); }

int ToolRowList::OnGetItemColumnImage(long item, long column) const
{
    // Only column 0 carries a picture; -1 tells wx to draw none.
    if (column != 0 || item < 0 || item >= rows_.GetCount()) return -1;
    return rows_.GetPicture(static_cast<int>(item));
}
