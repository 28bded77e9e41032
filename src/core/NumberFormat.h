#pragma once

// The one way numbers become text and text becomes numbers, everywhere: parameter files,
// messages of the interpreter, dialog fields. Nothing here depends on the process locale
// (no printf/strtod); the only locale trait used is the user's decimal separator, which
// ParseDouble accepts besides ".". All functions are stateless and thread-safe.

#include <string>
#include <string_view>

// Fixed-point text with a "." and exactly `decimals` (1..9) digits after it; with `trim`
// trailing zeros are cut, keeping at least one digit ("12.0"). Rounds by adding half a
// unit of the last digit and truncating. A negative value that rounds to zero keeps its
// sign ("-0.00"). Magnitudes above 4294967295 give "OVFL"/"-OVFL", NaN gives "NAN": this
// is the display form; files use DoubleToFullString.
std::string DoubleToString(double value, int decimals, bool trim);

// The form written into parameter files: the same text as DoubleToString(value, 9, true)
// wherever that is a number, and otherwise the full value ("12345678901.5", "inf",
// "-inf", "nan"), so that StringToDouble always reads back what was stored.
std::string DoubleToFullString(double value);

// printf's "%.<decimals>f" as the C locale writes it (0..17 decimals; correctly rounded,
// "-0" kept, "inf"/"nan" for those), with `separator` in place of the point: for exports
// that follow the user's number format.
std::string FixedToString(double value, int decimals, char32_t separator = U'.');

// True and the value when the whole text is a number: optional leading white space, an
// optional sign, digits with at most one decimal point (either "." or the user's decimal
// separator) and an optional exponent; "inf" and "nan" are read too. Fails on an empty
// text, trailing characters or a value outside the double range; `value` is then left
// unchanged.
bool ParseDouble(std::string_view text, double& value);

// ParseDouble, or 0.0 when the text is no number.
double StringToDouble(std::string_view text);

// A decimal integer (optional leading white space, optional sign, digits, nothing after
// them) in the signed 32-bit range. On failure `value` is left unchanged.
bool ParseInt(std::string_view text, int& value);

// A hexadecimal integer (digits, a-f in either case, optional "0x"/"0X" prefix, optional
// sign, optional leading white space) in the signed 32-bit range: 7FFFFFFF is the
// largest, FFFFFFFF fails. On failure `value` is left unchanged.
bool ParseHex(std::string_view text, int& value);

// ParseInt / ParseHex, or 0 when the text is no such number.
int StringToInt(std::string_view text);
int HexToInt(std::string_view text);

// Upper-case hexadecimal text of exactly `digits` characters: zero-padded, and cut to
// the lowest digits when the value has more. Negative values show their 32-bit two's
// complement (-1 with 4 digits gives "FFFF").
std::string IntToHexString(int value, int digits);

// Decimal text of the value.
std::string IntToString(int value);

// The decimal separator of the user's locale settings (LC_ALL / LC_NUMERIC / LANG), as a
// Unicode code point; read once without touching the process locale. "." when the
// locale is unknown.
char32_t GetDecimalSeparator();

// Replaces the separator that GetDecimalSeparator reports (a language switch, tests).
void SetDecimalSeparator(char32_t separator);
