#pragma once

// Fills the placeholders of an operator message whose pattern comes from the translation
// catalog ("%c=%1.3f is above upper limit of %1.3f"). The pattern is never handed to
// printf: each conversion (%d %i %u %f %e %g %s %c, with flags, width and precision, and
// %%) takes the next value of the list, converted to what the conversion asks for, and
// numbers are written without regard to the process locale. A conversion without a value
// left stays as it is written; values left over are dropped.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using MessageValue = std::variant<int64_t, double, char, std::string>;

std::string FormatMessage(std::string_view pattern, std::initializer_list<MessageValue> values);
