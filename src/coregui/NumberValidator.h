#pragma once

#include "core/FieldUnit.h"

#include <wx/string.h>
#include <wx/validate.h>
#include <wx/window.h>

class wxTextCtrl;
class wxKeyEvent;
class wxFocusEvent;

// Key filter of the numeric text fields. A key that could never be part of a number of
// the field's kind (a letter, a second decimal point, a minus sign after the start) is
// refused with a beep; a key another keyboard gives for a character of the number is taken
// as that character (a comma for the decimal point, a lower-case hexadecimal digit). What
// is typed stays as typed: the digits of a number beyond the field's range are taken, and
// the dialog's OK names that value (Validate, which refuses the OK) instead of anything
// cutting it to another number. When the field loses the focus, a number is rewritten in
// the field's form (its value unchanged), a text without a figure (emptied, a lone minus
// sign) becomes 0 in a field that reads it so and stays for OK to name in a field whose
// value must be given (EmptyField); where OK does not check the field (out of reach, or
// not edited) it becomes the range's value nearest 0. Anything else stays for OK to name.
// A value the dialog wrote stays as it is, whatever the range.
// It works only on a wxTextCtrl; on any other window it does nothing.
//
// The dialogs read and write their fields themselves; a target variable is optional and
// only used by the two transfer operations.
class NumberValidator : public wxValidator {
public:
    // OK of the dialog: a field the operator edited whose text is a number beyond the
    // range, or something else that is no number of the field's kind (pasted, say), is
    // named in a message box with its caption and the range, brought into view with its
    // text selected, and the OK refused. A value the dialog wrote and the operator left
    // alone passes as it stands (neither cut nor named: confirming a dialog changes no
    // stored value), unless NameStoredValue asks for it. An emptied field passes where it
    // reads as 0 and is named where its value must be given. A field the operator cannot
    // reach (disabled or hidden) passes.
    bool Validate(wxWindow* parent) override;
    // OK names this field's value beyond the range also when the dialog wrote it (a record
    // the dialog exists to get right).
    void NameStoredValue(bool on) { nameStoredValue_ = on; }
    // Whether an emptied field reads as 0 (the default) or must be given.
    void SetEmptyField(EmptyField emptyField) { emptyField_ = emptyField; }
    EmptyField GetEmptyField() const { return emptyField_; }
    // The caption that names the field, where no label of the layout stands before it
    // (FieldCaption).
    void SetCaption(const wxString& caption) { caption_ = caption; }
    const wxString& GetCaption() const { return caption_; }

    // The validator window if it is a text control, else nullptr.
    wxTextCtrl* GetTextCtrl() const;
    // The control's text as it would be after the selection is deleted, and the
    // insertion point moved into that text. False when there is no text control.
    bool GetTextWithoutSelection(wxString& text, long& insertionPoint) const;
    // The character a typed key stands for in this field (the key itself by default).
    virtual wxUniChar MapChar(wxUniChar ch) const { return ch; }
    // Whether typing `ch` (mapped) at `pos` into `text` (the text without the selection)
    // is allowed.
    virtual bool IsValidChar(const wxString& text, long pos, wxUniChar ch) const = 0;
    // Rewrites the field's text as a focus loss does; the field's modified mark stays as it
    // was.
    void TidyText();
    // What OK must say about the field's text, without the field's caption; empty when the
    // text may pass.
    virtual wxString DescribeRefusal() const = 0;

protected:
    NumberValidator() = default;
    // The base is not copied: the toolkit sets the window when it installs a clone.
    NumberValidator(const NumberValidator& other)
        : wxValidator(), nameStoredValue_(other.nameStoredValue_), emptyField_(other.emptyField_),
          caption_(other.caption_)
    {
    }

    // The field's text as a focus loss leaves it.
    virtual wxString TidiedText(const wxString& text) const = 0;
    // Whether OK checks the field (Validate): the operator can reach it and has edited it,
    // or NameStoredValue asks for it.
    bool IsCheckedOnOk() const;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    bool nameStoredValue_ = false;
    EmptyField emptyField_ = EmptyField::ReadsAsZero;
    wxString caption_;

    wxDECLARE_EVENT_TABLE();
};

// TidyText of the field's number validator; nothing for a field without one. Dialogs call
// it for their fields on OK, so that the focused field counts as left.
void TidyFieldText(wxWindow* field);
// NameStoredValue of the field's number validator.
void NameStoredValueOnOk(wxWindow* field);
// The field's value must be given: OK names it when it is empty (SetEmptyField of its
// number validator).
void MustBeGivenOnOk(wxWindow* field);
// SetCaption of the field's number validator.
void SetFieldCaption(wxWindow* field, const wxString& caption);

// The caption that names a field in a message, without its colon and mnemonic: the one
// its validator was given, else the label its layout puts before it (to its left in a
// grid's row, else heading its column from a row of labels above it; before it in a row
// or column; the title of the box it opens), whatever the order the dialog made its
// windows in. A label is a static text, or the check box or radio button that puts the
// value to use. A field placed without a sizer: the label made just before it. Empty when
// the field has none.
wxString FieldCaption(const wxWindow* field);

// True only at position 0 of a text that does not already begin with "-".
bool CanInsertMinus(const wxString& text, long pos);
// A digit (or a decimal point) may not stand in front of a minus sign.
bool CanInsertBeforeSign(const wxString& text, long pos);
// A whole number in the field's digits (an optional minus sign, then at least one digit,
// nothing else), whatever its size.
bool IsWholeNumberText(const wxString& text, bool hex);
// Whether the text holds nothing but signs, points and blanks (emptied, a lone minus sign):
// no figure the operator typed.
bool HoldsNoFigure(const wxString& text);

// Range, optional target, conversion and transfer shared by the three field kinds.
template <typename T>
class RangeValidator : public NumberValidator {
public:
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // No check: callers pass a minimum not above the maximum. A dialog may change the
    // range of a field later; it applies to the next focus loss and the next OK.
    virtual void SetRange(T minimum, T maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    T GetMin() const { return minimum_; }
    T GetMax() const { return maximum_; }
    bool IsInRange(T v) const { return minimum_ <= v && v <= maximum_; }
    // An emptied field cannot stand for 0: it is marked so, or its range leaves out 0.
    bool MustBeGiven() const { return GetEmptyField() == EmptyField::MustBeGiven || !IsInRange(T{}); }
    wxString DescribeRefusal() const override;

protected:
    RangeValidator(T* target, T minimum, T maximum)
        : minimum_(minimum), maximum_(maximum), target_(target) {}
    RangeValidator(const RangeValidator&) = default;

    // The whole text as a number of this kind; false when it is none.
    virtual bool Parse(const wxString& text, T& value) const = 0;
    virtual wxString Format(T value) const = 0;
    // A text that is no number of this kind but a number beyond what the kind holds (an
    // integer beyond 32 bits); such a text is named as beyond the range.
    virtual bool IsNumberBeyondKind(const wxString&) const { return false; }
    // The refusal's pattern for a text that is no number of this kind ("%s is no number.
    // ...": the text, the minimum and the maximum).
    virtual wxString NoNumberText() const;
    wxString TidiedText(const wxString& text) const override;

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
