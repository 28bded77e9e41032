#pragma once

#include <string_view>

#include <wx/string.h>

// A UTF-8 text as a toolkit string. Bytes that are not valid UTF-8 (a program text saved
// in a legacy code page) are taken as Latin-1, so that no text turns up empty.
wxString ToWxString(std::string_view utf8);
