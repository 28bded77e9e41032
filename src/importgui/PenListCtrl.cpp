/*
 * Shows pen records as table rows and turns rows back into values. SetParser stores the source and
 * calls Fill, which rebuilds everything from the pen records; GetSelectedPen and Rows then read
 * the texts in the control, not the records.
 */
#include "importgui/PenListCtrl.h"

#include "core/NumberFormat.h"
#include "core/WxString.h"
#include "import/HPGL_Parser.h"
#include "importgui/ImportText.h"

namespace {
constexpr int HeadingMargin = 10; // dialog units beside a heading's text
}

PenListCtrl::PenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, position, size, style, validator, name)
{
}

PenListCtrl::~PenListCtrl() = default;

void PenListCtrl::SetParser(HPGL_Parser* parser)
{
    parser_ = parser;
    Fill();
}

void PenListCtrl::Fill()
{
    // Removes the columns as well as the items, so both are built again below.
    ClearAll();
    if (!parser_) return;
    const auto& headings = HpglPenHeadings();
    for (int c = 0; c < HpglPenColumns; ++c) AddColumn(c, ImportTr(headings[static_cast<size_t>(c)]), 0);
    long row = 0;
    // The loop yields indexes into the pen records, which need not match the rows: pens 0 and 3
    // become rows 0 and 1.
    for (size_t i : HpglListedPens(parser_->pens)) {
        const HpglPenRow texts = HpglPenRowTexts(parser_->pens[i]);
        // InsertItem creates the row with its first text; SetItem can only fill a row that exists.
        InsertItem(row, ToWxString(texts[0]));
        for (int c = 1; c < HpglPenColumns; ++c) SetItem(row, c, ToWxString(texts[static_cast<size_t>(c)]));
        ++row;
    }
}

void PenListCtrl::AddColumn(int column, const wxString& heading, int width)
{
    const int pixels = width != 0 ? ConvertDialogToPixels(wxSize(width, 0)).x
                                  : GetTextExtent(heading).x + ConvertDialogToPixels(wxSize(HeadingMargin, 0)).x;
    InsertColumn(column, heading, wxLIST_FORMAT_LEFT, pixels);
}

bool PenListCtrl::GetSelectedPen(int& number) const
{
    // A refill may leave fewer rows than selectedRow expects.
    if (selectedRow < 0 || selectedRow >= GetItemCount()) return false;
    number = StringToInt(GetItemText(selectedRow, PenNumberCol).utf8_string());
    return true;
}

std::vector<HpglPenRow> PenListCtrl::Rows() const
{
    std::vector<HpglPenRow> rows(static_cast<size_t>(GetItemCount()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < HpglPenColumns; ++c)
            rows[r][static_cast<size_t>(c)] = GetItemText(static_cast<long>(r), c).utf8_string();
    return rows;
}
