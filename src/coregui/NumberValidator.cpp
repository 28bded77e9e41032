#include "coregui/NumberValidator.h"

#include <wx/bookctrl.h>
#include <wx/event.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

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

} // namespace

wxBEGIN_EVENT_TABLE(NumberValidator, wxValidator)
    EVT_CHAR(NumberValidator::OnChar)
    EVT_KILL_FOCUS(NumberValidator::OnKillFocus)
wxEND_EVENT_TABLE()

bool NumberValidator::Validate(wxWindow*)
{
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl || !IsReachable(ctrl) || !(ctrl->IsModified() || nameStoredValue_)) return true;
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
    const wxWindow* parent = field ? field->GetParent() : nullptr;
    if (!parent) return {};
    const wxWindowList& siblings = parent->GetChildren();
    const wxWindow* before = nullptr;
    for (const wxWindow* sibling : siblings) {
        if (sibling == field) break;
        before = sibling;
    }
    const auto* label = before ? wxDynamicCast(before, wxStaticText) : nullptr;
    if (!label) return {};
    wxString caption = wxStaticText::RemoveMnemonics(label->GetLabel()).Strip(wxString::both);
    if (caption.EndsWith(":")) caption.RemoveLast();
    return caption.Strip(wxString::both);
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
    // What is typed but makes no number of this kind is kept for OK to name; a text
    // without a figure (emptied, a lone sign) counts as 0, brought into the range.
    if (!HoldsNoFigure(text)) return text;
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
        // Emptied (or a lone sign): it reads as 0, as the focus loss writes it.
        if (HoldsNoFigure(text)) return {};
        return wxString::Format(NoNumberText(), text, Format(minimum_), Format(maximum_));
    }
    return wxString::Format(_("%s is outside the range %s to %s. Please enter a value in that range."), text,
                            Format(minimum_), Format(maximum_));
}

template class RangeValidator<double>;
template class RangeValidator<int>;
