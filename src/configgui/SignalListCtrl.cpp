/*
 * Serves report lists from rows that belong to a page object: the base class looks up each cell in
 * the row vector when it is asked for, and two small subclasses choose the rows and the column
 * table. A list has no columns or rows until Rebuild runs, and Rebuild must run again after the
 * number of rows changes, since the item count is only set there.
 */
#include "configgui/SignalListCtrl.h"

#include "configgui/ConfigDialogParts.h"

#include <iterator>

using namespace config_parts;

SignalListCtrl::SignalListCtrl(wxWindow* parent, const std::vector<SignalRow>& rows,
                               const ConfigSignalPage::Column* columns, int numColumns, bool withPolarity)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL),
      rows_(rows), columns_(columns), numColumns_(numColumns), withPolarity_(withPolarity)
{
}

void SignalListCtrl::Rebuild(bool moduleColumn, int rememberedRow)
{
    // The module column is the last of the table, so hiding it means showing one column less.
    const int wanted = moduleColumn ? numColumns_ : numColumns_ - 1;
    if (wanted != shownColumns_) {
        DeleteAllColumns();
        for (int c = 0; c < wanted; ++c)
            InsertColumn(c, Tr(columns_[c].caption), wxLIST_FORMAT_LEFT,
                         GetParent()->ConvertDialogToPixels(wxSize(columns_[c].widthDu, 0)).x);
        shownColumns_ = wanted;
    }
    SetItemCount(static_cast<long>(rows_.size()));
    Refresh();
    if (rememberedRow > 0 && rememberedRow < static_cast<int>(rows_.size())) EnsureVisible(rememberedRow);
}

wxString SignalListCtrl::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= static_cast<long>(rows_.size())) return {};
    const SignalRow& row = rows_[static_cast<size_t>(item)];
    // Lists without polarity skip case 2: their column 2 becomes 3 (description) and column 3
    // becomes 4 (module).
    if (!withPolarity_ && column >= 2) ++column;
    switch (column) {
    case 0: return ToWxString(row.signal);
    case 1: return ToWxString(row.pin);
    case 2: return ToWxString(row.polarity);
    case 3: return ToWxString(row.description);
    case 4: return ToWxString(row.module);
    default: return {};
    }
}

InputListCtrl::InputListCtrl(wxWindow* parent, const ConfigSignalPage& page)
    : SignalListCtrl(parent, page.GetInputRows(), ConfigSignalPage::InputColumns,
                     static_cast<int>(std::size(ConfigSignalPage::InputColumns)), true)
{
}

OutputListCtrl::OutputListCtrl(wxWindow* parent, const ConfigSignalPage& page)
    : SignalListCtrl(parent, page.GetOutputRows(), ConfigSignalPage::OutputColumns,
                     static_cast<int>(std::size(ConfigSignalPage::OutputColumns)), false)
{
}
