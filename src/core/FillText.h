#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Puts the values in place of the "%s" of a translated pattern, in order; a "%s" beyond
// the values stays as it is, values beyond the "%s" are dropped, and every other
// conversion is left alone. Not printf: a catalog is text from outside, and a translation
// with other conversions must not be able to read beyond the values given. Any thread.
std::string FillText(std::string pattern, std::initializer_list<std::string> values);

// Puts the value in place of the first `conversion` ("%d", "%f", ...) of a translated
// pattern; a pattern without it stays as it is. Not printf, for the same reason.
std::string FillFirst(std::string pattern, std::string_view conversion, const std::string& value);
