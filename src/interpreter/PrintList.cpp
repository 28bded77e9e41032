/*
 * Turns the rest of a PRINT line into one string. ReadPrintList picks a branch by each item's
 * first character, and the readers share the FileParser's position, so each must leave it just
 * past what it read. The number of decimals is process-wide state, so a switch in one list also
 * affects later lists.
 */
#include "interpreter/PrintList.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "interpreter/FileParser.h"
#include "interpreter/Formula.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace {

// The range DoubleToString writes.
constexpr int MinDecimals = 1;
constexpr int MaxDecimals = 9;

std::atomic<int> printDecimals{3};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The next character of a quoted text; the end of the line leaves it unterminated.
char NextInText(FileParser& reader)
{
    const char c = reader.NextChar();
    if (reader.IsEndOfLine()) reader.ThrowError(ParseError::QuotedTextExpected);
    return c;
}

char ReadEscape(FileParser& reader)
{
    switch (const char c = NextInText(reader)) {
    case '"':
    case '\\': return c;
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'x': {
        // Braces fix the evaluation order left to right, so the first character read is the high
        // digit: \x41 gives 0x41, 'A'.
        const char hex[2] = {NextInText(reader), NextInText(reader)};
        int value = 0;
        if (!IsHexDigit(hex[0]) || !IsHexDigit(hex[1]) || !ParseHex(std::string_view(hex, 2), value))
            reader.ThrowError(ParseError::NumberFormat);
        return static_cast<char>(value);
    }
    default: reader.ThrowError(ParseError::UnexpectedCharacter);
    }
}

} // namespace

std::string ReadPrintList(FileParser& reader)
{
    reader.SkipSpaces();
    std::string text;
    while (reader.IsLineOk() && !reader.IsEndOfLine()) {
        const char c = reader.CurrentChar();
        if (c == '"') {
            text += ReadQuotedText(reader);
        } else if (c == '%') {
            reader.NextChar();
            // Adds no text; it applies to the formulas after it, in this list too.
            SetPrintDecimals(reader.ReadUnsigned());
        } else {
            text += DoubleToString(EvalFormula(reader), GetPrintDecimals(), true);
        }
        // At the end of the line no ';' is needed, and one standing there is accepted.
        if (!ExpectListSeparator(reader) && !reader.IsEndOfLine())
            reader.ThrowError(ParseError::UnexpectedCharacter);
    }
    return text;
}

std::string ReadQuotedText(FileParser& reader)
{
    if (reader.CurrentChar() != '"') reader.ThrowError(ParseError::QuotedTextExpected);
    std::string text;
    // An escaped quote does not end the text, because the loop tests only characters fetched by
    // NextInText, not ReadEscape's result.
    for (char c = NextInText(reader); c != '"'; c = NextInText(reader)) {
        if (c == '\\') c = ReadEscape(reader);
        // Print texts stay plain ASCII: an 8-bit byte shows as '?'.
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        text += c;
    }
    reader.NextChar();
    return Translate(text);
}

bool ExpectListSeparator(FileParser& reader)
{
    reader.SkipSpaces();
    const char c = reader.CurrentChar();
    reader.NextChar();
    reader.SkipSpaces();
    return c == ';';
}

int GetPrintDecimals()
{
    return printDecimals.load(std::memory_order_relaxed);
}

void SetPrintDecimals(int decimals)
{
    // Out-of-range values are clamped, not refused: 0 becomes 1 and 12 becomes 9.
    printDecimals.store(std::clamp(decimals, MinDecimals, MaxDecimals), std::memory_order_relaxed);
}
