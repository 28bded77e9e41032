#pragma once

#include <initializer_list>
#include <string>

// Puts the values in place of the "%s" of a translated pattern, in order; a "%s" beyond
// the values stays as it is, values beyond the "%s" are dropped, and every other
// conversion is left alone. Not printf: a catalog is text from outside, and a translation
// with other conversions must not be able to read beyond the values given. Any thread.
std::string FillText(std::string pattern, std::initializer_list<std::string> values);
