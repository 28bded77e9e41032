#pragma once

// The variable list of the machine configuration's "Variables" page: a report list of the
// columns "Parameter", "Description" and "Value" that shows the listed range of the page's
// working variables (ConfigVariableValues) without copying them (a virtual list: the 900
// variables cost no more than a screenful). It owns nothing. GUI thread only.

#include "config/ConfigVariableValues.h"

#include <wx/listctrl.h>

class VariableListCtrl : public wxListCtrl {
public:
    VariableListCtrl(wxWindow* parent, const ConfigVariableValues& values);

    // The columns and the rows of the range listed now.
    void Rebuild();
    // The variable a row stands for.
    int VariableOfRow(long row) const { return values_.FirstListed() + static_cast<int>(row); }
    wxString GetCellText(long row, long column) const { return OnGetItemText(row, column); }

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    const ConfigVariableValues& values_;
};
