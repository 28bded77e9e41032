/*
 * Lays out the columns of the tool list and fills them from the global tool table. The constructor
 * builds the column set once, with value captions and the source of value 7 depending on the
 * configured tool kind. Refills then reuse that set with the current sort column and filter.
 */
#include "tooltablegui/ToolListCtrl.h"

#include "machine/ToolDescription.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

namespace {

constexpr int PictureColumnDu = 28;
constexpr int PlaceColumnDu = 28;
constexpr int NameColumnDu = 100;
constexpr int ValueColumnDu = 33;
constexpr int MaterialValue = 7;

} // namespace

ToolListCtrl::ToolListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : ToolRowList(parent, id, position, size, style, validator, name), toolKind_(GetConfiguredToolKind())
{
    const auto du = [this](int width) { return ConvertDialogToPixels(wxSize(width, 0)).x; };
    std::vector<Column> columns = {
        {_("Type"), ToolField::Type, du(PictureColumnDu)},
        {_("T#"), ToolField::Number, du(NumberColumnWidthDu)},
        {_("P#"), ToolField::Place, du(PlaceColumnDu)},
        {_("Name"), ToolField::Name, du(NameColumnDu)},
    };
    // With a tool kind other than 0, value 7 shows the record's material text; with kind 0 it is a
    // plain value like the others.
    for (int i = 0; i < NumToolValues; ++i) {
        std::string caption;
        GetToolParamShortName(caption, toolKind_, i);
        // The material lists keep the material's text where the cutters keep their speed.
        const ToolField field = i == MaterialValue && toolKind_ != 0 ? ToolField::Material : ToolValueField(i);
        columns.push_back({wxString::FromUTF8(caption), field, du(ValueColumnDu)});
    }
    // The columns must be set before the first refill, which takes the fields of its rows from
    // them.
    SetColumns(columns);
    Refill();
}

void ToolListCtrl::Refill()
{
    ToolRowList::Refill(GlobalToolTable, sortColumn_, usedOnly_, false, true);
}
