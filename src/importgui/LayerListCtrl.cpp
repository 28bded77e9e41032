/*
 * Shows the layers of a PostProcessor as a virtual list: no cell texts are stored, the control
 * asks OnGetItemText for them when it draws. UpdateList fills rowLayers_, which maps a list row to
 * an index in Layers, and has to run again after the layers change. The entities are only pointed
 * to and must outlive the list.
 */
#include "importgui/LayerListCtrl.h"

#include "import/DxfImportLayers.h"
#include "import/PostProcessor.h"
#include "importgui/ImportText.h"

LayerListCtrl::LayerListCtrl(wxWindow* parent, wxWindowID id, PostProcessor& entities, const wxPoint& position,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, position, size, style | wxLC_VIRTUAL, validator, name), entities_(&entities)
{
    UpdateList();
}

LayerListCtrl::~LayerListCtrl() = default;

void LayerListCtrl::AddColumn(int column, const wxString& heading, int width)
{
    InsertColumn(column, heading, wxLIST_FORMAT_LEFT);
    // A positive width is in dialog units and so scales with the font; 0 takes the heading's own
    // width plus 10 units.
    const int pixels = width > 0 ? ConvertDialogToPixels(wxSize(width, 0)).x
                                 : GetTextExtent(heading).x + ConvertDialogToPixels(wxSize(10, 0)).x;
    SetColumnWidth(column, pixels);
}

void LayerListCtrl::UpdateList()
{
    if (GetColumnCount() == 0) {
        const auto& headings = DxfImportLayers::ListHeadings();
        for (int c = 0; c < DxfImportLayers::ListColumns; ++c)
            AddColumn(c, ImportTr(headings[static_cast<size_t>(c)]), c == 1 ? 80 : 0);
    }
    // The row map is filled before the count is set, because the control may ask for any row below
    // the new count.
    rowLayers_ = DxfImportLayers::ListedLayers(*entities_);
    SetItemCount(static_cast<long>(rowLayers_.size()));
    Refresh();
}

int LayerListCtrl::GetSelectedLayer() const
{
    if (selectedRow < 0 || selectedRow >= static_cast<int>(rowLayers_.size())) return -1;
    const int layer = rowLayers_[static_cast<size_t>(selectedRow)];
    // The map can be older than Layers, so an index past the end counts as no selection.
    return layer < static_cast<int>(entities_->Layers.size()) ? layer : -1;
}

bool LayerListCtrl::GetSelectedLayerName(std::string& name) const
{
    const int layer = GetSelectedLayer();
    if (layer < 0) return false;
    name = entities_->Layers[static_cast<size_t>(layer)].Name;
    return true;
}

wxString LayerListCtrl::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= static_cast<long>(rowLayers_.size())) return {};
    // A negative index would become a huge size_t here and fail the next check.
    const size_t layer = static_cast<size_t>(rowLayers_[static_cast<size_t>(item)]);
    if (layer >= entities_->Layers.size()) return {};
    return wxString::FromUTF8(DxfImportLayers::CellText(entities_->Layers[layer], static_cast<int>(column)));
}
