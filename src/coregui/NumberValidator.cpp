#include "coregui/NumberValidator.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

namespace {

// The field can be reached by the operator: enabled, and not hidden (a page of a book
// that is not selected counts as reachable: it is selected when the field is shown).
bool IsReachable(const wxWindow* field)
{
    if (!field->IsEnabled()) return false;
    for (const wxWindow* w = field; w && !w->IsTopLevel(); w = w->GetParent()) {
        const bool page = w->GetParent() && wxDynamicCast(w->GetParent(), wxBookCtrlBase);
        if (!w->IsShown() && !page) return false;
    }
    return true;
}

// Brings the field into view (the book pages it lies on selected) with its text selected.
void ShowField(wxTextCtrl* field)
{
    for (wxWindow* w = field; w && !w->IsTopLevel(); w = w->GetParent()) {
        auto* book = w->GetParent() ? wxDynamicCast(w->GetParent(), wxBookCtrlBase) : nullptr;
        if (!book) continue;
        const int page = book->FindPage(w);
        if (page != wxNOT_FOUND && page != book->GetSelection()) book->SetSelection(static_cast<size_t>(page));
    }
    field->SetFocus();
    field->SelectAll();
}

// A label's text as a caption: without its mnemonic and a closing colon.
wxString CaptionText(const wxString& label)
{
    wxString caption = wxControl::RemoveMnemonics(label).Strip(wxString::both);
    if (caption.EndsWith(":")) caption.RemoveLast();
    return caption.Strip(wxString::both);
}

// The caption a window beside a field gives it: a label's text, or that of the check box
// or radio button that puts the field's value to use. Empty for any other window.
wxString CaptionOf(const wxWindow* w)
{
    if (!w || !(wxDynamicCast(w, wxStaticText) || wxDynamicCast(w, wxCheckBox) || wxDynamicCast(w, wxRadioButton)))
        return {};
    return CaptionText(w->GetLabel());
}

// One step of the way from a window's sizer down to a field: the sizer and the index of
// the item that holds the field (the field itself, or a sizer around it).
struct SizerStep {
    wxSizer* sizer;
    size_t index;
};

// The steps from `sizer` down to the field, innermost first; false when the field is not
// in it.
bool FindItemPath(wxSizer* sizer, const wxWindow* field, std::vector<SizerStep>& path)
{
    size_t index = 0;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == field || (item->GetSizer() && FindItemPath(item->GetSizer(), field, path))) {
            path.push_back({sizer, index});
            return true;
        }
        ++index;
    }
    return false;
}

const wxWindow* ItemWindow(const wxSizerItem* item)
{
    return item ? item->GetWindow() : nullptr;
}

// Whether a text field stands among the grid's items that `inRow` picks (the items are
// offered in order): only a row of labels heads the column below it; a label in a row of
// fields is a unit or the caption of a field of its own.
template <typename InRow>
bool RowHoldsAField(wxSizer& grid, InRow inRow)
{
    for (const wxSizerItem* item : grid.GetChildren())
        if (inRow(item) && wxDynamicCast(item->GetWindow(), wxTextCtrl)) return true;
    return false;
}

// The caption the layout puts before the field, as an operator reads it: in a grid the
// label to its left in its row, else the one heading its column (above it, in a row of
// labels); in a row or column the label before it; a field that opens a titled box, the
// box's title. Where the field (or the sizer around it) comes first, the sizer's own place
// is looked at in turn. Empty when something else stands before it.
wxString CaptionInLayout(const std::vector<SizerStep>& path)
{
    for (const SizerStep& step : path) {
        const wxWindow* left = nullptr;
        const wxWindow* above = nullptr;
        bool first = false;
        if (auto* bag = dynamic_cast<wxGridBagSizer*>(step.sizer)) {
            const auto* item = static_cast<const wxGBSizerItem*>(bag->GetItem(step.index));
            const int row = item->GetPos().GetRow();
            const int col = item->GetPos().GetCol();
            if (col > 0) left = ItemWindow(bag->FindItemAtPosition(wxGBPosition(row, col - 1)));
            if (row > 0 && !RowHoldsAField(*bag, [&](const wxSizerItem* i) {
                    return static_cast<const wxGBSizerItem*>(i)->GetPos().GetRow() == row - 1;
                }))
                above = ItemWindow(bag->FindItemAtPosition(wxGBPosition(row - 1, col)));
            first = row == 0 && col == 0;
        } else if (auto* grid = dynamic_cast<wxGridSizer*>(step.sizer)) {
            const size_t columns = static_cast<size_t>(std::max(1, grid->GetEffectiveColsCount()));
            const size_t row = step.index / columns;
            if (step.index % columns > 0) left = ItemWindow(grid->GetItem(step.index - 1));
            size_t at = 0;
            if (row > 0 && !RowHoldsAField(*grid, [&](const wxSizerItem*) { return at++ / columns == row - 1; }))
                above = ItemWindow(grid->GetItem(step.index - columns));
            first = step.index == 0;
        } else {
            // A row or a column: the item before it, spacers passed over.
            size_t at = step.index;
            while (at > 0 && step.sizer->GetItem(at - 1)->IsSpacer()) --at;
            if (at > 0) {
                left = ItemWindow(step.sizer->GetItem(at - 1));
                if (!left) return {};
            } else if (auto* box = dynamic_cast<wxStaticBoxSizer*>(step.sizer)) {
                const wxString title = CaptionText(box->GetStaticBox()->GetLabel());
                if (!title.empty()) return title;
                first = true;
            } else {
                first = true;
            }
        }
        for (const wxWindow* w : {left, above}) {
            const wxString caption = CaptionOf(w);
            if (!caption.empty()) return caption;
        }
        if (!first) return {};
    }
    return {};
}

} // namespace

wxBEGIN_EVENT_TABLE(NumberValidator, wxValidator)
    EVT_CHAR(NumberValidator::OnChar)
    EVT_KILL_FOCUS(NumberValidator::OnKillFocus)
wxEND_EVENT_TABLE()

bool NumberValidator::Validate(wxWindow*)
{
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!IsCheckedOnOk()) return true;
    const wxString refusal = DescribeRefusal();
    if (refusal.empty()) return true;
    const wxString caption = FieldCaption(ctrl);
    wxWindow* top = wxGetTopLevelParent(ctrl);
    ShowField(ctrl);
    // The focus stays in the field: the operator mends the value there, or cancels.
    wxMessageBox(caption.empty() ? refusal : caption + ": " + refusal, top ? top->GetLabel() : wxString(),
                 wxOK | wxCENTRE, top);
    return false;
}

bool NumberValidator::IsCheckedOnOk() const
{
    const wxTextCtrl* ctrl = GetTextCtrl();
    return ctrl && IsReachable(ctrl) && (ctrl->IsModified() || nameStoredValue_);
}

wxTextCtrl* NumberValidator::GetTextCtrl() const
{
    return dynamic_cast<wxTextCtrl*>(GetWindow());
}

bool NumberValidator::GetTextWithoutSelection(wxString& text, long& insertionPoint) const
{
    const wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return false;
    text = ctrl->GetValue();
    insertionPoint = ctrl->GetInsertionPoint();
    long from = 0;
    long to = 0;
    ctrl->GetSelection(&from, &to);
    if (from == to) return true;
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    if (insertionPoint > from) insertionPoint = insertionPoint >= to ? insertionPoint - (to - from) : from;
    return true;
}

void NumberValidator::OnChar(wxKeyEvent& event)
{
    event.Skip();
    if (!GetWindow()) return;
    const wxChar key = event.GetUnicodeKey();
    // Keys without a character (arrows, function keys), control characters (backspace,
    // tab, enter, clipboard shortcuts) and delete always pass.
    if (key == WXK_NONE || key < 32 || key == 127) return;
    wxString text;
    long pos = 0;
    if (!GetTextWithoutSelection(text, pos)) return;
    const wxUniChar ch = MapChar(key);
    if (!IsValidChar(text, pos, ch)) {
        if (!wxValidator::IsSilent()) wxBell();
        event.Skip(false);
        return;
    }
    if (ch == wxUniChar(key)) return;
    // The key stands for another character: that one is typed in its place, over the
    // selection, as the key would have been.
    event.Skip(false);
    wxTextCtrl* ctrl = GetTextCtrl();
    long from = 0;
    long to = 0;
    ctrl->GetSelection(&from, &to);
    if (from == to) from = to = ctrl->GetInsertionPoint();
    ctrl->Replace(from, to, wxString(ch));
    ctrl->SetInsertionPoint(from + 1);
    ctrl->MarkDirty();
}

void NumberValidator::OnKillFocus(wxFocusEvent& event)
{
    // Rewritten on every focus loss, changed or not, so the field always shows the value
    // the dialog will read.
    TidyText();
    event.Skip();
}

void TidyFieldText(wxWindow* field)
{
    if (auto* validator = field ? dynamic_cast<NumberValidator*>(field->GetValidator()) : nullptr)
        validator->TidyText();
}

void NameStoredValueOnOk(wxWindow* field)
{
    if (auto* validator = field ? dynamic_cast<NumberValidator*>(field->GetValidator()) : nullptr)
        validator->NameStoredValue(true);
}

void MustBeGivenOnOk(wxWindow* field)
{
    if (auto* validator = field ? dynamic_cast<NumberValidator*>(field->GetValidator()) : nullptr)
        validator->SetEmptyField(EmptyField::MustBeGiven);
}

void SetFieldCaption(wxWindow* field, const wxString& caption)
{
    if (auto* validator = field ? dynamic_cast<NumberValidator*>(field->GetValidator()) : nullptr)
        validator->SetCaption(caption);
}

void NumberValidator::TidyText()
{
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return;
    const wxString tidied = TidiedText(ctrl->GetValue());
    if (tidied == ctrl->GetValue()) return;
    const bool modified = ctrl->IsModified();
    ctrl->ChangeValue(tidied);
    // Writing the text may clear or (on GTK) set the modified mark; the dialog must see
    // the operator's own edits and nothing else.
    if (modified)
        ctrl->MarkDirty();
    else
        ctrl->DiscardEdits();
}

wxString FieldCaption(const wxWindow* field)
{
    if (!field || !field->GetParent()) return {};
    // The toolkit hands out a window's validator only through a non-const window.
    if (const auto* validator = dynamic_cast<const NumberValidator*>(const_cast<wxWindow*>(field)->GetValidator()))
        if (!validator->GetCaption().empty()) return validator->GetCaption();
    std::vector<SizerStep> path;
    for (const wxWindow* w = field->GetParent(); w; w = w->GetParent()) {
        if (w->GetSizer() && FindItemPath(w->GetSizer(), field, path)) return CaptionInLayout(path);
        if (w->IsTopLevel()) break;
    }
    // Placed without a sizer: the label made just before it.
    const wxWindow* before = nullptr;
    for (const wxWindow* sibling : field->GetParent()->GetChildren()) {
        if (sibling == field) break;
        before = sibling;
    }
    return before ? CaptionOf(before) : wxString();
}

bool CanInsertMinus(const wxString& text, long pos)
{
    return pos == 0 && !text.StartsWith("-");
}

bool CanInsertBeforeSign(const wxString& text, long pos)
{
    return !(pos == 0 && text.StartsWith("-"));
}

bool IsWholeNumberText(const wxString& text, bool hex)
{
    size_t at = text.StartsWith("-") ? 1 : 0;
    if (at >= text.length()) return false;
    for (; at < text.length(); ++at) {
        const wxUniChar c = text[at];
        if (!((c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))))) return false;
    }
    return true;
}

bool HoldsNoFigure(const wxString& text)
{
    for (const wxUniChar c : text)
        if (c != '-' && c != '+' && c != '.' && c != ',' && c != ' ' && c != '\t') return false;
    return true;
}

template <typename T>
bool RangeValidator<T>::TransferToWindow()
{
    if (!target_) return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return false;
    ctrl->SetValue(Format(*target_));
    return true;
}

template <typename T>
bool RangeValidator<T>::TransferFromWindow()
{
    if (!target_) return true;
    const wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return false;
    T value{};
    if (!Parse(ctrl->GetValue(), value) || !IsInRange(value)) return false;
    *target_ = value;
    return true;
}

template <typename T>
wxString RangeValidator<T>::TidiedText(const wxString& text) const
{
    T value{};
    if (Parse(text, value)) return Format(value);
    // What is typed but makes no number of this kind is kept for OK to name, and so is a
    // text without a figure (emptied, a lone sign) in a field whose value must be given.
    if (!HoldsNoFigure(text) || (MustBeGiven() && IsCheckedOnOk())) return text;
    // Elsewhere that counts as 0, and so it does where OK does not look at the field (out
    // of the operator's reach, or written by the dialog): there it is the range's value
    // nearest 0, never a 0 beyond the range.
    value = T{};
    if (value < minimum_) value = minimum_;
    if (value > maximum_) value = maximum_;
    return Format(value);
}

template <typename T>
wxString RangeValidator<T>::NoNumberText() const
{
    return _("%s is no number. Please enter a value from %s to %s.");
}

template <typename T>
wxString RangeValidator<T>::DescribeRefusal() const
{
    const wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return {};
    const wxString text = ctrl->GetValue();
    T value{};
    if (Parse(text, value)) {
        if (IsInRange(value)) return {};
    } else if (!IsNumberBeyondKind(text)) {
        // Emptied (or a lone sign): it reads as 0, as the focus loss writes it, unless no 0
        // can stand for the value.
        if (HoldsNoFigure(text)) {
            if (!MustBeGiven()) return {};
            return wxString::Format(_("No value is given. Please enter a value from %s to %s."), Format(minimum_),
                                    Format(maximum_));
        }
        return wxString::Format(NoNumberText(), text, Format(minimum_), Format(maximum_));
    }
    return wxString::Format(_("%s is outside the range %s to %s. Please enter a value in that range."), text,
                            Format(minimum_), Format(maximum_));
}

template class RangeValidator<double>;
template class RangeValidator<int>;
