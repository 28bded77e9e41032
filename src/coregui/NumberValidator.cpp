#include "coregui/NumberValidator.h"

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

wxBEGIN_EVENT_TABLE(NumberValidator, wxValidator)
    EVT_CHAR(NumberValidator::OnChar)
    EVT_KILL_FOCUS(NumberValidator::OnKillFocus)
wxEND_EVENT_TABLE()

bool NumberValidator::Validate(wxWindow*)
{
    return true;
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
    const wxChar ch = event.GetUnicodeKey();
    // Keys without a character (arrows, function keys), control characters (backspace,
    // tab, enter, clipboard shortcuts) and delete always pass.
    if (ch == WXK_NONE || ch < 32 || ch == 127) return;
    wxString text;
    long pos = 0;
    if (!GetTextWithoutSelection(text, pos)) return;
    if (!IsValidChar(text, pos, ch)) {
        if (!wxValidator::IsSilent()) wxBell();
        event.Skip(false);
    }
}

void NumberValidator::OnKillFocus(wxFocusEvent& event)
{
    // Rewritten on every focus loss, changed or not, so the field always shows the value
    // the dialog will read.
    BringIntoRange();
    event.Skip();
}

void BringFieldIntoRange(wxWindow* field)
{
    if (auto* validator = field ? dynamic_cast<NumberValidator*>(field->GetValidator()) : nullptr)
        validator->BringIntoRange();
}

void NumberValidator::BringIntoRange()
{
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return;
    const bool modified = ctrl->IsModified();
    ctrl->ChangeValue(ClampedText(ctrl->GetValue()));
    // Writing the text may clear or (on GTK) set the modified mark; the dialog must see
    // the operator's own edits and nothing else.
    if (modified)
        ctrl->MarkDirty();
    else
        ctrl->DiscardEdits();
}

bool CanInsertMinus(const wxString& text, long pos)
{
    return pos == 0 && !text.StartsWith("-");
}

wxString InsertChar(const wxString& text, long pos, wxUniChar ch)
{
    wxString result = text;
    result.insert(static_cast<size_t>(pos), 1, ch);
    return result;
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
    if (!Parse(ctrl->GetValue(), value) || !IsValueAccepted(value)) return false;
    *target_ = value;
    return true;
}

template <typename T>
wxString RangeValidator<T>::ClampedText(const wxString& text) const
{
    T value{};
    if (!Parse(text, value)) value = T{};
    if (value < minimum_) value = minimum_;
    if (value > maximum_) value = maximum_;
    return Format(value);
}

template <typename T>
bool RangeValidator<T>::AcceptsWith(const wxString& text, long pos, wxUniChar ch) const
{
    T value{};
    return Parse(InsertChar(text, pos, ch), value) && IsValueAccepted(value);
}

template <typename T>
bool RangeValidator<T>::HoldsNumberOutsideRange(wxString& minimum, wxString& maximum) const
{
    const wxTextCtrl* ctrl = GetTextCtrl();
    T value{};
    if (!ctrl || !Parse(ctrl->GetValue(), value) || (minimum_ <= value && value <= maximum_)) return false;
    minimum = Format(minimum_);
    maximum = Format(maximum_);
    return true;
}

template class RangeValidator<double>;
template class RangeValidator<int>;
