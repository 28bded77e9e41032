/*
 * Shows a range of variables as a virtual list: Rebuild creates the columns once and sets the row
 * count each time, while the text of a cell is fetched from the referenced values when it is asked
 * for.
 */
#include "configgui/VariableListCtrl.h"

#include "configgui/ConfigDialogParts.h"

#include <algorithm>

using namespace config_parts;

VariableListCtrl::VariableListCtrl(wxWindow* parent, const ConfigVariableValues& values)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL),
      values_(values)
{
    SetMinSize(FromDIP(wxSize(250, -1)));
}

void VariableListCtrl::Rebuild()
{
    if (GetColumnCount() == 0) {
        // At least as wide as their widest text: this toolkit's font and cell padding are
        // larger than the widths were made for.
        const auto width = [this](int dip, const char* widest) {
            // If the text measures 30 pixels at 100 % scaling, the first column gets max(40, 30 +
            // 16) = 46 pixels.
            return std::max(FromDIP(dip), GetTextExtent(widest).x + FromDIP(16));
        };
        InsertColumn(0, Tr("Parameter"), wxLIST_FORMAT_LEFT, width(40, "#999"));
        InsertColumn(1, Tr("Description"), wxLIST_FORMAT_LEFT, FromDIP(170));
        InsertColumn(2, Tr("Value"), wxLIST_FORMAT_LEFT, width(35, "-9999.999"));
    }
    // The end is exclusive: a range from 100 to 200 gives 100 rows, the last being variable 199.
    SetItemCount(values_.EndListed() - values_.FirstListed());
    Refresh();
}

wxString VariableListCtrl::OnGetItemText(long item, long column) const
{
    const int n = VariableOfRow(item);
    if (n >= values_.EndListed()) return {};
    switch (column) {
    case 0: return ToWxString(ConfigVariableValues::ParameterText(n));
    case 1: return ToWxString(values_.DescriptionText(n));
    case 2: return ToWxString(values_.ValueText(n));
    default: return {};
    }
}
