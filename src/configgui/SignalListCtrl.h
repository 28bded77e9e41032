#pragma once

// The signal lists of the machine configuration's "Input/Output" page: report lists that
// show the rows of the page (ConfigSignalPage) without copying them (virtual lists, so
// that 2,047 signals cost a list no more than a screenful). InputListCtrl has the columns
// "Signal", "Pin", "Pol.", "Description" and "Module"; OutputListCtrl, one row per pin of
// an output, the same without "Pol.". "Module" stands only while the page has it. They own
// nothing; the rows belong to the page. GUI thread only.

#include "config/ConfigSignalPage.h"

#include <wx/listctrl.h>

#include <vector>

class SignalListCtrl : public wxListCtrl {
public:
    // The columns again when the module column came or went, the rows as the page holds
    // them now, and the remembered row scrolled into view when it is not the first.
    void Rebuild(bool moduleColumn, int rememberedRow);
    // The text of a cell, as shown.
    wxString GetCellText(long row, long column) const { return OnGetItemText(row, column); }

protected:
    SignalListCtrl(wxWindow* parent, const std::vector<SignalRow>& rows, const ConfigSignalPage::Column* columns,
                   int numColumns, bool withPolarity);
    wxString OnGetItemText(long item, long column) const override;

private:
    const std::vector<SignalRow>& rows_;
    const ConfigSignalPage::Column* columns_;
    int numColumns_;
    bool withPolarity_;
    int shownColumns_ = 0;
};

class InputListCtrl : public SignalListCtrl {
public:
    InputListCtrl(wxWindow* parent, const ConfigSignalPage& page);
};

class OutputListCtrl : public SignalListCtrl {
public:
    OutputListCtrl(wxWindow* parent, const ConfigSignalPage& page);
};
