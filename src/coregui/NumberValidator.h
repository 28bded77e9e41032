#pragma once

#include <wx/string.h>
#include <wx/validate.h>
#include <wx/window.h>

class wxTextCtrl;
class wxKeyEvent;
class wxFocusEvent;

// Key filter of the numeric text fields. Every key that would make the field's text
// something other than a number the field accepts is refused with a beep, and when the
// field loses the focus its text is rewritten as the value clamped to the field's range.
// It works only on a wxTextCtrl; on any other window it does nothing.
//
// The dialogs read and write their fields themselves; a target variable is optional and
// only used by the two transfer operations.
class NumberValidator : public wxValidator {
public:
    bool Validate(wxWindow* parent) override;

    // The validator window if it is a text control, else nullptr.
    wxTextCtrl* GetTextCtrl() const;
    // The control's text as it would be after the selection is deleted, and the
    // insertion point moved into that text. False when there is no text control.
    bool GetTextWithoutSelection(wxString& text, long& insertionPoint) const;
    // Whether typing `ch` at `pos` into `text` (the text without the selection) is allowed.
    virtual bool IsValidChar(const wxString& text, long pos, wxUniChar ch) const = 0;
    // Rewrites the field's text as its number clamped into the range (no number gives 0
    // first), as a focus loss does; the field's modified mark stays as it was.
    void BringIntoRange();
    // True when the field holds a number beyond the range (one loaded from a record, which
    // the keys could not have typed); `minimum` and `maximum` are then the range as the
    // field writes numbers. An empty text or one that is no number is not beyond it.
    virtual bool HoldsNumberOutsideRange(wxString& minimum, wxString& maximum) const = 0;

protected:
    NumberValidator() = default;
    // The base is not copied: the toolkit sets the window when it installs a clone.
    NumberValidator(const NumberValidator&) : wxValidator() {}

    // The field's text converted (no number gives 0), clamped and formatted.
    virtual wxString ClampedText(const wxString& text) const = 0;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// BringIntoRange of the field's number validator; nothing for a field without one. Dialogs
// call it for their fields on OK, so that the focused field counts as left.
void BringFieldIntoRange(wxWindow* field);

// True only at position 0 of a text that does not already begin with "-".
bool CanInsertMinus(const wxString& text, long pos);
wxString InsertChar(const wxString& text, long pos, wxUniChar ch);

// The range test of typed values. Besides minimum <= v <= maximum it lets a value be typed
// digit by digit towards a range that excludes 0: with 10 .. 100 the first digit 1 passes,
// with -100 .. -10 the text -5 does.
template <typename T>
bool IsValueAccepted(T v, T minimum, T maximum)
{
    return (minimum <= v && v <= maximum) || (minimum > 0 && 0 <= v && v <= maximum) ||
           (minimum <= v && v <= 0 && maximum < 0);
}

// Range, optional target, conversion and transfer shared by the three field kinds.
template <typename T>
class RangeValidator : public NumberValidator {
public:
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // No check: callers pass a minimum not above the maximum. A dialog may change the
    // range of a field later; it applies to the next key and the next focus loss.
    virtual void SetRange(T minimum, T maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    T GetMin() const { return minimum_; }
    T GetMax() const { return maximum_; }
    bool IsValueAccepted(T v) const { return ::IsValueAccepted(v, minimum_, maximum_); }
    bool HoldsNumberOutsideRange(wxString& minimum, wxString& maximum) const override;

protected:
    RangeValidator(T* target, T minimum, T maximum)
        : minimum_(minimum), maximum_(maximum), target_(target) {}
    RangeValidator(const RangeValidator&) = default;

    // The whole text as a number of this kind; false when it is none.
    virtual bool Parse(const wxString& text, T& value) const = 0;
    virtual wxString Format(T value) const = 0;
    wxString ClampedText(const wxString& text) const override;
    // Whether the text with `ch` inserted is a number in range.
    bool AcceptsWith(const wxString& text, long pos, wxUniChar ch) const;

    T minimum_;
    T maximum_;
    T* target_;
};

// Installs a validator of class V with the range on the window; the window keeps a clone.
template <typename V, typename T>
void InstallRangeValidator(wxWindow* window, T minimum, T maximum, T* target)
{
    V validator(target);
    validator.SetRange(minimum, maximum);
    window->SetValidator(validator);
}
