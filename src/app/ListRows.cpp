#include "app/ListRows.h"

#include "app/MainWindowRules.h"

#include <wx/checklst.h>
#include <wx/listctrl.h>

#include <algorithm>

void GetVisibleLines(wxWindow* list, int& first, int& last)
{
    // The scroll position in rows is the top row (GTK's lists have no window scroll bar
    // of their own to ask).
    int rows = 0;
    int top = 0;
    if (auto* control = dynamic_cast<wxListCtrl*>(list)) {
        rows = control->GetItemCount();
        top = static_cast<int>(control->GetTopItem());
    } else if (auto* box = dynamic_cast<wxListBox*>(list)) {
        rows = static_cast<int>(box->GetCount());
        top = box->GetTopItem();
    }
    const MainWindowRules::RowRange range = MainWindowRules::VisibleRows(
        std::max(top, 0), list->GetClientSize().GetHeight(), list->GetCharHeight(), rows);
    first = range.first;
    last = range.last;
}

void SetCheckIfChanged(wxCheckListBox* list, int row, bool ticked)
{
    const auto index = static_cast<unsigned>(row);
    if (list->IsChecked(index) != ticked) list->Check(index, ticked);
}
