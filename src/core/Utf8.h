#pragma once

#include <string>
#include <string_view>

// Appends the UTF-8 form of a code point; a surrogate or a value beyond U+10FFFF becomes
// U+FFFD, the replacement character.
void AppendUtf8(std::string& out, char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
