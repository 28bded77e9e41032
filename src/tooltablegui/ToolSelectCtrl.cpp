/*
 * Builds the columns, takes the starting row from the active machine's current tool and shows the
 * global tool table through the base class. The constructor must set the columns, the sort order
 * and the remembered row before its Refill, which uses all three. Each refill ends by selecting
 * the remembered row again and scrolling to it.
 */
#include "tooltablegui/ToolSelectCtrl.h"

#include "machine/MachineState.h"
#include "machine/ToolTable.h"

namespace {

struct Width {
    int dialogUnits;
    int pixels;
};

constexpr Width PictureWidth{28, 40};
constexpr Width NumberWidth{ToolRowList::NumberColumnWidthDu, 40};
constexpr Width PlaceWidth{28, 40};
constexpr Width NameWidth{100, 150};
constexpr Width ValueWidth{33, 50};

} // namespace

ToolSelectCtrl::ToolSelectCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxValidator& validator, const wxString& name, Widths widths)
    : ToolRowList(parent, id, position, size, style, validator, name), pixelWidths_(widths == Widths::Pixels)
{
    const auto width = [this](const Width& w) {
        // Dialog units depend on the control's font, so the conversion needs the window the base
        // constructor has made.
        return pixelWidths_ ? w.pixels : ConvertDialogToPixels(wxSize(w.dialogUnits, 0)).x;
    };
    SetColumns({
        {_("Type"), ToolField::Type, width(PictureWidth)},
        {_("T#"), ToolField::Number, width(NumberWidth)},
        {_("P#"), ToolField::Place, width(PlaceWidth)},
        {_("Name"), ToolField::Name, width(NameWidth)},
        {_("Dia1"), ToolField::Dia1, width(ValueWidth)},
        {_("Len1"), ToolField::Len1, width(ValueWidth)},
    });
    if (pixelWidths_) sortColumn_ = -1;
    int current = 0;
    // The +1 leaves room for the "no tool" row: index 0 becomes row 1, -1 becomes row 0.
    if (MachineState* state = ActiveMachineState.load())
        current = GlobalToolTable.FindIndex(state->GetCurrTool(), state->GetCurrToolPlace()) + 1;
    SetSelectedRow(current);
    Refill();
}

void ToolSelectCtrl::Refill()
{
    ToolRowList::Refill(GlobalToolTable, sortColumn_, false, true, !pixelWidths_);
    // The highlighted row reports itself as selected.
    const int row = GetSelectedRow() <= 0 ? 0 : GetSelectedRow();
    SetSelectedRow(row);
    HighlightRow(row);
}
