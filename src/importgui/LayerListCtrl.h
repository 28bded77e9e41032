#pragma once

// The layer list of the DXF import dialog: one row per drawing layer that holds contours,
// with the values the post-processor holds for it (used, name, spindle speed, tool, the
// heights and depths, feeds and the drill values). It is a view of the post-processor's
// layers: besides the selected row, which the dialog sets from the selection events, it
// keeps only which layer each row shows. The rows are drawn on demand (a virtual list), so
// rebuilding the list after a change costs one step per layer, whatever the drawing's size.
// GUI thread only.

#include <wx/listctrl.h>

#include <string>
#include <vector>

class PostProcessor;

class LayerListCtrl : public wxListCtrl {
public:
    LayerListCtrl(wxWindow* parent, wxWindowID id, PostProcessor& entities, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxHSCROLL,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL");
    ~LayerListCtrl() override;

    // The columns (once) and the rows again from the post-processor's layers; the selected
    // row stays.
    void UpdateList();
    // The selected row's layer name; false, the output untouched, without a valid row.
    bool GetSelectedLayerName(std::string& name) const;
    // The selected row's layer index; -1 without a valid row.
    int GetSelectedLayer() const;
    // A left-aligned column; width in dialog units, 0 for the heading's width plus 10.
    void AddColumn(int column, const wxString& heading, int width);

    int selectedRow = -1;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    PostProcessor* entities_;
    std::vector<int> rowLayers_; // the layer each row shows
};
