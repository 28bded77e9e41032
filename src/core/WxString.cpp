/*
 * Tries UTF-8 first; an empty result from non-empty input selects Latin-1.
 */
#include "core/WxString.h"

wxString ToWxString(std::string_view utf8)
{
    if (utf8.empty()) return {};
    wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
    if (text.empty()) text = wxString(utf8.data(), wxConvISO8859_1, utf8.size());
    return text;
}
