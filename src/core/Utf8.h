#pragma once

// UTF-8 helpers of the text files the program reads: encoding code points, telling
// well-formed UTF-8 from other bytes, and reading text written by older versions in the
// Windows code page. Pure functions; any thread.

#include <string>
#include <string_view>

// Appends the UTF-8 form of a code point; a surrogate or a value beyond U+10FFFF becomes
// U+FFFD, the replacement character.
void AppendUtf8(std::string& out, char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The text as UTF-8: well-formed UTF-8 as it is, anything else taken byte by byte as
// Windows-1252 (the code page older versions wrote their files in; its five unassigned
// bytes map to the same code points). The result is always well-formed UTF-8.
std::string Utf8OrWindows1252(std::string_view bytes);
