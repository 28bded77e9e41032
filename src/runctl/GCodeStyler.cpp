/*
 * Colours one line in a single left-to-right pass, giving each byte one style. Leading blanks are
 * skipped first to look for "%", which settles the whole line and switches `inProgram` on; without
 * that flag the line stays in the default style. Otherwise the first character at the current
 * position picks a branch, which finds the end of its token, fills that range and continues behind
 * it. `inProgram` is the one thing carried between lines, so a caller must style them in order
 * from the top, or supply the flag that the lines above would have left.
 */
#include "runctl/GCodeStyler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace {

constexpr std::array<std::string_view, 13> FlowKeywords = {"IF",   "THEN", "ELSE", "ENDIF",  "GOTO",   "CALL", "REPEAT",
                                                           "UNTIL", "SKIP", "NEXT", "EXIT", "RETURN", "REWIND"};
constexpr std::array<std::string_view, 8> PromptKeywords = {"ASKBOOL", "ASKINT", "ASKFLT", "ASKMULTI",
                                                            "ASKVAL",  "PRINT",  "CLS",    "LOGFILE"};
constexpr std::string_view CoordLetters = "XYZABCUVW";
constexpr std::string_view Operators = "+-*/=<>[]!&|^,:";
// Program-control M codes (stops, end, subprogram call and return).
constexpr std::array<int, 6> ControlMs = {0, 1, 2, 30, 98, 99};
constexpr int LastMovingG = 3;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '.'; }

void Fill(std::uint8_t* styles, std::size_t from, std::size_t to, GCodeStyle style)
{
    std::fill(styles + from, styles + to, static_cast<std::uint8_t>(style));
}

// The end of the number (digits and points, blanks allowed after the sign) from `i`.
std::size_t NumberEnd(std::string_view line, std::size_t i)
{
    // A sign is taken only here, directly after an address letter: the "-" of "X-2" belongs to the
    // number, while in "#1-2" the main loop meets it first and styles it as an operator. Blanks
    // are passed even when no digit follows, so the returned end may lie behind them.
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && IsNumberChar(line[i])) ++i;
    return i;
}

// The G or M code of a word: the integer part of its number; -1 when there is none.
int CodeOf(std::string_view digits)
{
    // Signs and blanks are dropped and reading stops at the point, so " 01" gives 1 and "38.2"
    // gives 38.
    std::string number;
    for (char c : digits)
        if (IsDigit(c)) number += c;
        else if (c == '.') break;
    // The limit of six digits keeps the value within the range of int for atoi.
    if (number.empty() || number.size() > 6) return -1;
    return std::atoi(number.c_str());
}

GCodeStyle WordStyle(char letter, int code)
{
    switch (letter) {
    case 'N': return StyleLineNr;
    case 'F': return StyleFeed;
    case 'S': return StyleSpindle;
    case 'T': return StyleTool;
    // A G without a readable number has code -1 and therefore counts as non-moving.
    case 'G': return code >= 0 && code <= LastMovingG ? StyleMovingG : StyleNonMovingG;
    case 'M':
        return std::find(ControlMs.begin(), ControlMs.end(), code) != ControlMs.end() ? StyleControlM : StyleM;
    default: return CoordLetters.find(letter) != std::string_view::npos ? StyleCoord : StyleParam;
    }
}

} // namespace

void StyleGCodeLine(std::string_view line, bool& inProgram, std::uint8_t* styles)
{
    const std::size_t n = line.size();
    std::size_t start = 0;
    while (start < n && (line[start] == ' ' || line[start] == '\t')) ++start;
    // Tested before `inProgram`, because this line is what switches it on; a later "%" line is
    // styled the same way.
    if (start < n && line[start] == '%') {
        // Trailing blanks don't make a label: "%  " still ends at start + 1 and is special.
        std::size_t end = n;
        while (end > start + 1 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
        Fill(styles, 0, n, end == start + 1 ? StyleSpecial : StyleLabel);
        inProgram = true;
        return;
    }
    if (!inProgram) {
        Fill(styles, 0, n, StyleDefault);
        return;
    }
    std::size_t i = 0;
    // Every branch must move `i` forward by at least one byte, or the loop would not end, and must
    // fill exactly the bytes it passes, since the caller's array is not preset.
    while (i < n) {
        const char c = line[i];
        if (c == '(') {
            std::size_t end = line.find(')', i);
            // An unclosed comment ends with its line; the next line starts afresh.
            end = end == std::string_view::npos ? n : end + 1;
            Fill(styles, i, end, StyleComment);
            i = end;
        } else if (c == ';') {
            Fill(styles, i, n, StyleComment);
            i = n;
        } else if (c == '"') {
            std::size_t end = line.find('"', i + 1);
            end = end == std::string_view::npos ? n : end + 1;
            Fill(styles, i, end, StyleString);
            i = end;
        } else if (c == '#') {
            std::size_t end = i + 1;
            GCodeStyle style = StyleVariable;
            // The digit is required so that names stay variables: "#I3" is an input, "#INDEX" is
            // not.
            if (end < n && (Upper(line[end]) == 'I' || Upper(line[end]) == 'O') && end + 1 < n && IsDigit(line[end + 1])) {
                style = Upper(line[end]) == 'I' ? StyleInput : StyleOutput;
                ++end;
            }
            while (end < n && (IsDigit(line[end]) || IsLetter(line[end]))) ++end;
            Fill(styles, i, end, style);
            i = end;
        } else if (IsLetter(c)) {
            // Digits end a word, so "GOTO10" is the keyword and then a number, and "G1X5" splits
            // into two address words. Letters written together without digits, such as "XY", form
            // one identifier.
            std::size_t end = i;
            while (end < n && IsLetter(line[end])) ++end;
            std::string word;
            for (std::size_t k = i; k < end; ++k) word += Upper(line[k]);
            if (std::find(FlowKeywords.begin(), FlowKeywords.end(), word) != FlowKeywords.end()) {
                Fill(styles, i, end, StyleKeyword1);
                i = end;
            } else if (std::find(PromptKeywords.begin(), PromptKeywords.end(), word) != PromptKeywords.end()) {
                Fill(styles, i, end, StyleKeyword2);
                i = end;
            } else if (end == i + 1 && c != '_') {
                // An address word: the letter and, for codes, its number.
                const char letter = Upper(c);
                const std::size_t numberEnd = NumberEnd(line, end);
                const GCodeStyle style = WordStyle(letter, CodeOf(line.substr(end, numberEnd - end)));
                // "X10" gets two styles, letter and number; "G1" or "F200" is filled as one piece.
                if (style == StyleCoord || style == StyleParam) {
                    Fill(styles, i, end, style);
                    Fill(styles, end, numberEnd, StyleNumber);
                } else {
                    Fill(styles, i, numberEnd, style);
                }
                i = std::max(numberEnd, end);
            } else {
                Fill(styles, i, end, StyleIdentifier);
                i = end;
            }
        } else if (IsNumberChar(c)) {
            const std::size_t end = NumberEnd(line, i);
            Fill(styles, i, end, StyleNumber);
            i = end;
        } else if (Operators.find(c) != std::string_view::npos) {
            Fill(styles, i, i + 1, StyleOperator);
            ++i;
        } else {
            // Blanks, tabs and bytes outside ASCII end up here, one at a time.
            Fill(styles, i, i + 1, StyleDefault);
            ++i;
        }
    }
}
