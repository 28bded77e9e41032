/*
 * Creates, fills, reads and checks number fields that may be hexadecimal or decimal. Creating,
 * showing and reading ask TheModbus for the display form at the moment of the call, while
 * ParseInRange and CheckNumber take it as an argument, so the caller must pass the form the field
 * was filled in.
 */
#include "hwsetupgui/ModbusFields.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/HexValidator.h"
#include "coregui/IntValidator.h"
#include "io/Modbus.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <cctype>

namespace modbus_fields {

wxTextCtrl* MakeNumberField(wxWindow* parent, const char* name, int minimum, int maximum)
{
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                 wxDefaultValidator, name);
    if (TheModbus.IsDisplayHex()) SetHexValidator(field, minimum, maximum);
    else SetIntValidator(field, minimum, maximum);
    return field;
}

void ShowNumber(wxTextCtrl* field, int value, int digits) { field->ChangeValue(TheModbus.FormatNumber(value, digits)); }

int ReadNumber(const wxTextCtrl* field) { return TheModbus.ParseNumber(field->GetValue().utf8_string()); }

bool ParseInRange(const std::string& text, bool hex, int minimum, int maximum, int& value)
{
    // Ten characters at most keep the sum far inside long long (16^10 is about 1.1e12), so the
    // range test below sees the true number.
    if (text.empty() || text.size() > 10) return false;
    long long number = 0;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        int digit = -1;
        if (std::isdigit(u)) digit = c - '0';
        else if (hex && std::isxdigit(u)) digit = std::toupper(u) - 'A' + 10;
        // A sign, a blank or a byte of a non-ASCII character ends here too, so negative input is
        // refused whatever the minimum. In hexadecimal "1F" gives 1 * 16 + 15 = 31.
        if (digit < 0) return false;
        number = number * (hex ? 16 : 10) + digit;
    }
    if (number < minimum || number > maximum) return false;
    value = static_cast<int>(number);
    return true;
}

bool CheckNumber(wxWindow* parent, const wxTextCtrl* field, const char* label, int minimum, int maximum, int digits,
                 bool hex)
{
    int value = 0;
    if (ParseInRange(field->GetValue().utf8_string(), hex, minimum, maximum, value)) return true;
    // Pads hexadecimal with zeros to the field's width: 10 with two digits reads "0A".
    const auto shown = [&](int v) {
        if (!hex) return std::to_string(v);
        char text[16];
        std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(v));
        return std::string(text);
    };
    wxString text = ToWxString(Translate("%s: please enter a whole number from %s to %s."));
    // Each Replace fills only the first "%s" left, so label, minimum and maximum must follow in
    // this order.
    text.Replace("%s", ToWxString(Translate(label)), false);
    text.Replace("%s", ToWxString(shown(minimum)), false);
    text.Replace("%s", ToWxString(shown(maximum)), false);
    wxMessageDialog box(parent, text, parent->GetLabel(), wxOK | wxICON_WARNING);
    box.ShowModal();
    return false;
}

} // namespace modbus_fields
