/*
 * Maps each row of the lexer page to one or two entries of the settings' Color and Style tables.
 * The store functions look the row up in Rows and write straight into the caller's record, so main
 * and copy stay equal after each change. Font styles travel as a small word that FontStyleWord
 * builds and the two Is functions read back.
 */
#include "dialogs/LexerStyleRows.h"

#include <cstddef>

namespace {

// The element count serves as the marker because it is one past the last valid index; it must
// never be used to index Color or Style.
constexpr SyntaxElement None = NumSyntaxElements;
constexpr int BoldBit = 2;
constexpr int ItalicBit = 1;

// A row's place here is the row number the store functions take, so reordering entries changes
// what each number edits.
constexpr std::array<LexerRow, NumLexerRows> Rows{{
    {"Comments", SyntaxComment, SyntaxDefault},
    {"Default Text", SyntaxActive, SyntaxIdentifier},
    {"Strings", SyntaxString, None},
    {"Line Numbers", SyntaxLineNr, None},
    {"Labels", SyntaxLabel, None},
    {"Feed value", SyntaxFeed, None},
    {"Spindle value", SyntaxSpindle, None},
    {"Tools", SyntaxTool, None},
    {"Parameter", SyntaxParam, None},
    {"Macro language", SyntaxKeyword1, SyntaxKeyword2},
    {"moving G-Codes", SyntaxMovingGs, None},
    {"none moving G-Codes", SyntaxNoneMovingGs, None},
    {"Control M-commands", SyntaxControlMs, None},
    {"M-commands", SyntaxMs, None},
    {"Coordinate IDs", SyntaxCoord, None},
    {"Numbers", SyntaxNumber, None},
    {"Operators", SyntaxOperator, None},
    {"Inputs", SyntaxInput, None},
    {"Outputs", SyntaxOutput, None},
    {"Variables", SyntaxVariable, None},
    {"Special commands", SyntaxSpecial, None},
}};

} // namespace

const std::array<LexerRow, NumLexerRows>& GetLexerRows()
{
    return Rows;
}

int FontStyleWord(bool bold, bool italic)
{
    // Bold alone gives 2, italic alone 1, both 3.
    return (bold ? BoldBit : 0) + (italic ? ItalicBit : 0);
}

bool IsBoldStyle(int word)
{
    // Compares whole words instead of testing the bit, so a stray 6, which has the bold bit set,
    // still reads as not bold.
    return word == 2 || word == 3;
}

bool IsItalicStyle(int word)
{
    return word == 1 || word == 3;
}

void StoreLexerColour(GuiParameters& params, int row, const RgbColour& colour)
{
    // A negative row turns into a huge index, so at() throws std::out_of_range for it just as for
    // a row past the end.
    const LexerRow& r = Rows.at(static_cast<std::size_t>(row));
    params.Color[r.main] = colour;
    if (r.copy != None) params.Color[r.copy] = colour;
}

void StoreLexerFontStyle(GuiParameters& params, int row, bool bold, bool italic)
{
    const LexerRow& r = Rows.at(static_cast<std::size_t>(row));
    const int word = FontStyleWord(bold, italic);
    params.Style[r.main] = word;
    // Only the style is copied; the second entry's colour is left to StoreLexerColour.
    if (r.copy != None) params.Style[r.copy] = word;
}

const char* GetLexerSampleProgram()
{
    return "Text before the % Startlabel was ignored\r"
           "and looks like comments\r"
           "\r"
           "%\r"
           "(Comment after %)\n"
           "N300 G49 G54 (Comment)\r"
           "N310 T1\r"
           "N320 M3\r"
           "N330 G0 X100.0 Y100.0\r"
           "N335 G4 D50\r"
           "N340 G1 X200 F300 S2000\r"
           "N350 REPEAT=3\r"
           "N360 M98 P555\r"
           "N370 NEXT\r"
           "\r"
           "N380 M30\r"
           "\r"
           "N390 O555\r"
           "N400 PRINT \"Subprogram entered\"\r"
           "N410 L51\r"
           "N420 #55 = 10\r"
           "N430 #O1=0\r"
           "N440 IF #I=5 THEN \r"
           "N450 M99\r"
           "\r"
           "N460 nonspecific text or wrong identifier\r"
           "\r";
}
