#pragma once

// The number fields of the Modbus device and register dialogs: device addresses and
// register numbers are shown and typed in hexadecimal or decimal as TheModbus's display
// flag says, the poll interval in decimal. On OK a field whose text is no number of its
// range (an empty field, a pasted text, a value typed and confirmed before the field
// clamped it) is refused with a message naming the field and the range, and the dialog
// stays open. GUI thread only.

#include <string>

class wxTextCtrl;
class wxWindow;

namespace modbus_fields {

// A right-aligned number field with the key filter of the current number form and range.
wxTextCtrl* MakeNumberField(wxWindow* parent, const char* name, int minimum, int maximum);
// The field's text in the current number form with `digits` hexadecimal digits.
void ShowNumber(wxTextCtrl* field, int value, int digits);
// The field's number as the display flag reads it; 0 for a text that is no number.
int ReadNumber(const wxTextCtrl* field);
// True when the text is a whole number of the current form (`hex` for hexadecimal) within
// the range; its value in `value`.
bool ParseInRange(const std::string& text, bool hex, int minimum, int maximum, int& value);
// ParseInRange on the field; otherwise the refusal "<label>: ..." is shown over `parent`
// with the range in the field's form and `digits` digits, and the result is false.
bool CheckNumber(wxWindow* parent, const wxTextCtrl* field, const char* label, int minimum, int maximum, int digits,
                 bool hex);

} // namespace modbus_fields
