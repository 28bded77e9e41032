#pragma once

// The pen list of the HPGL import dialog: one row for every pen the plot selects, in the
// order the file introduced them, with the values the conversion will use (width, velocity,
// depth, spindle speed, tool, feeds, active). It is a view of the import filter's pen
// records and keeps no values of its own: the dialog refills it after every change, and
// reads the rows' texts back when it stores the settings. GUI thread only.

#include "import/HpglImportSettings.h"

#include <wx/listctrl.h>

#include <vector>

class HPGL_Parser;

class PenListCtrl : public wxListCtrl {
public:
    PenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1");
    ~PenListCtrl() override;

    // Shows the parser's pens (none: an empty list without columns).
    void SetParser(HPGL_Parser* parser);
    // Columns and rows again from the pen records; the selected row stays.
    void Fill();
    // A left-aligned column; width in dialog units, 0 for the heading's width plus 10.
    void AddColumn(int column, const wxString& heading, int width);
    // The pen number of the selected row; false without a valid row.
    bool GetSelectedPen(int& number) const;
    // The texts of every row.
    std::vector<HpglPenRow> Rows() const;

    int selectedRow = -1;

private:
    HPGL_Parser* parser_ = nullptr;
};
