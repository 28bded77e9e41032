#include "runctlgui/TextDisplay.h"

#include "core/Utf8.h"
#include "coregui/RowToolTip.h"
#include "runctl/TextControl.h"

#include <algorithm>
#include <cstring>

TextDisplay::TextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListView(parent, id, pos, size, style, validator, name)
{
    Reset();
    highlight_.SetTextColour(*wxBLACK);
    highlight_.SetBackgroundColour(*wxRED);
    MakeWideRowsReadable(this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitColumn();
    });
}

TextDisplay::~TextDisplay() = default;

void TextDisplay::Reset()
{
    text_ = nullptr;
    selectedLine_ = 0;
    mode_ = ModeNormal;
    firstLine_ = 0;
    lastLine_ = 0;
    errorLine_ = errorColumn_ = errorLength_ = 0;
    SetItemCount(0);
    DeleteAllColumns();
}

void TextDisplay::SetText(TextControl* text)
{
    Reset();
    if (!text) {
        firstLine_ = 1;
        lastLine_ = 0;
        return;
    }
    text_ = text;
    int first = 1, last = 0;
    text->GetFileLineRange(1, first, last);
    AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, PixelsPerByte * std::min(MaxLineLength(), MaxShownBytes));
    firstLine_ = first;
    lastLine_ = last;
    SetItemCount(GetLineCount());
    FitColumn();
    SelectLine(1);
}

void TextDisplay::FitColumn()
{
    if (!text_ || GetColumnCount() == 0) return;
    // Program lines are mostly capitals, digits and signs: their width per byte, with a
    // little to spare.
    const wxString sample = "XYZGF0123456789.-";
    const int perByte = (GetTextExtent(sample).x * 11) / (10 * static_cast<int>(sample.length())) + 1;
    const long content = static_cast<long>(perByte) * std::min(MaxLineLength(), MaxShownBytes) + ColumnMargin;
    const int width = std::max(static_cast<int>(std::min<long>(content, MaxColumnWidth)), GetClientSize().x);
    if (GetColumnWidth(0) != width) SetColumnWidth(0, width);
}

int TextDisplay::MaxLineLength() const
{
    // The main program's lines: the macros a run appends to the store are not listed.
    return text_ ? text_->GetFileMaxLineLength(1) : 0;
}

std::int32_t TextDisplay::GetLineCount() const { return text_ ? lastLine_ - firstLine_ + 1 : 0; }

void TextDisplay::SetMode(int mode)
{
    mode_ = mode;
    if (mode != ModeError) errorLine_ = errorColumn_ = errorLength_ = 0;
    if (selectedLine_ > 0) SelectLine(selectedLine_);
    // Only the items on screen are painted again (the error paint may have gone).
    if (GetItemCount() > 0)
        RefreshItems(GetTopItem(), std::min<long>(GetItemCount() - 1, GetTopItem() + GetCountPerPage() + 1));
}

void TextDisplay::MarkError(std::int32_t line, std::int32_t column, std::int32_t length)
{
    SetMode(ModeError);
    errorLine_ = line;
    errorColumn_ = column;
    errorLength_ = length;
    ClearHighlights();
    if (line >= 1 && line <= GetItemCount()) RefreshItem(line - 1);
}

void TextDisplay::SelectLine(std::int32_t n)
{
    if (!text_) return;
    if (n < firstLine_ || n > lastLine_) {
        int first = 1, last = 0;
        text_->GetFileLineRange(n, first, last);
        firstLine_ = first;
        lastLine_ = last;
        if (last < first) return;
    }
    const long count = GetItemCount();
    // The poll selects the running line on every tick: a line that stays selected is left
    // alone, since every selection repaints the list and scrolling wakes its scroll bars,
    // which then fade out over the following idle seconds.
    // The error line is marked red, and not selected: a selection would hide the red.
    const bool marked = mode_ == ModeError && n == errorLine_;
    if (n == selectedLine_ && n >= 1 && n <= count && IsSelected(n - 1) != marked) return;
    ClearHighlights();
    // Recorded first: the item-selected event this raises finds the line selected already.
    selectedLine_ = n;
    if (n >= 1 && n <= count) {
        if (!marked) Select(n - 1, true);
        // The keyboard focus goes with the line, so that no second row stays highlighted.
        if (GetFocusedItem() != n - 1) Focus(n - 1);
        const long top = GetTopItem();
        if (n - 1 < top || n - 1 >= top + GetCountPerPage()) EnsureVisible(n - 1);
    }
}

void TextDisplay::ClearHighlights()
{
    // The toolkit's single-selection list unselects only its focused row: a row that was
    // selected while another had the focus (a click or an arrow key moves the focus before
    // the line is chosen) would stay highlighted. All rows are unselected at once.
    if (GetItemCount() > 0) SetItemState(-1, 0, wxLIST_STATE_SELECTED);
}

wxString TextDisplay::OnGetItemText(long item, long) const
{
    if (!text_) return wxString();
    const char* line = text_->GetLine(static_cast<int>(item + 1));
    if (!line) return wxString();
    // Programs come as UTF-8 or in the Windows code page older versions wrote: a line
    // shows as UTF-8 where it is valid, else as Windows-1252. The stored bytes stay as they
    // are, so error columns and lengths remain byte offsets of the stored line.
    constexpr size_t shown = MaxShownBytes;
    const size_t length = ::strnlen(line, shown + 1);
    if (length <= shown) return wxString::FromUTF8(Utf8OrWindows1252(std::string_view(line, length)));
    // A character of UTF-8 is not cut in two: the cut goes back to its first byte.
    size_t cut = shown;
    while (cut > shown - 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return wxString::FromUTF8(Utf8OrWindows1252(std::string_view(line, cut)) + "\u2026");
}

wxListItemAttr* TextDisplay::OnGetItemAttr(long item) const
{
    return errorLine_ != 0 && item + 1 == errorLine_ ? &highlight_ : nullptr;
}
