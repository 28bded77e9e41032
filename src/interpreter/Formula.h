#pragma once

// Formulas, variable references and conditions of the G-code language, read straight
// from the scanner character by character. A formula never skips blanks: a blank ends
// it. All arithmetic is in double precision; '&', '|' and ROUND work on the nearest
// 32-bit integers (floor(x + 0.5); a value beyond that range stops at its end).
//
// Precedence, lowest first: '+' '-' '|'; '*' '/'; '&' '^' (power, left to right:
// 2^3^2 is 64); primaries: numbers, "(formula)", the functions ABS SIN COS TAN SQRT ASIN
// ACOS ATAN EXP LOG ROUND (radians, natural logarithm), and variable references. A
// leading sign applies to the whole first term (-2^2 is -4).
//
// Every value a formula produces must be a finite number: a NaN or infinite result
// (SQRT(-1), LOG(0), 10^400) raises -1006 instead of reaching a move or a variable.
// Nesting is bounded (FileParser::MaxNesting, -1044).

#include <cstdint>

class Condition;
class FileParser;

// Evaluates the formula at the scan position; the scan stops on the first character
// that does not belong to it. Errors: -1011 no number or formula, -1010 missing ')',
// -1068 division by zero, -1006 no finite result, -1044 nested too deeply, and those of
// the variable reader.
double EvalFormula(FileParser& reader);

// Reads a variable reference and returns its number: "#n" or "#[formula]" (31..99 and
// numbers beyond 999, which no view holds, raise -1009), a letter A..Z (#30 + letter - 'A'; E, N
// and O raise -1015, the axis letters A B C U V W Z need the axis, -1002), "Pn" or
// "P[formula]" with n 0..9 (#56 + n, a larger n raises -1009). Anything else raises
// -1015.
int32_t ReadVariableRef(FileParser& reader);

// At '[': a formula rounded to the nearest integer, then ']' (else -1010); outside
// 0..999 raises -1009.
int32_t ReadBracketIndex(FileParser& reader);

// The logical axis of an axis letter; -1002 when the machine has no such axis.
int32_t CheckAxisLetter(FileParser& reader, char letter);

// Reads the condition of an IF or UNTIL into `condition` (cleared first):
//   or:    and { '|' and }           ('|' and '&' preceded by a blank between
//   and:   unary { '&' unary }        comparisons, else they belong to the formula)
//   unary: ['!'] ( '(' or ')' | atom )
//   atom:  "#I", "#O" or "#N" number '=' 0|1      input, output, logic net
//          variable <= <> < = >= > & formula     comparison
// Errors: -1023 bad signal test, -1024 no comparison operator, -1010 missing ')', -1044
// more pending values than the condition's stack holds, and those of formulas.
void ReadCondition(FileParser& reader, Condition& condition);
