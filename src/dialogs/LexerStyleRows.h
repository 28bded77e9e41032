#pragma once

// The rows of the GUI settings' "GCode Lexer" page: each row edits the colour and the
// font style (bold, italic) of one entry of the lexer style table of the GUI settings,
// and three rows keep a second entry equal to it ("Comments" also DEFAULT, the text
// before the program's start; "Default Text" also IDENTIFIER; "Macro language" also
// KEYWORD2). A change goes into the record at once; Cancel does not undo it.
//
// A font style word is 0 normal, 1 italic, 2 bold, 3 bold and italic. A stored word
// outside 0..3 shows both boxes clear; the first click replaces it with a word built from
// both boxes.

#include "core/GuiParameters.h"
#include "core/RgbColour.h"

#include <array>

struct LexerRow {
    const char* label;
    SyntaxElement main;
    // The entry that follows the main one, or NumSyntaxElements for none.
    SyntaxElement copy;
};

inline constexpr int NumLexerRows = 21;
const std::array<LexerRow, NumLexerRows>& GetLexerRows();

// The word of the two boxes.
int FontStyleWord(bool bold, bool italic);
// What the boxes show for a stored word.
bool IsBoldStyle(int word);
bool IsItalicStyle(int word);

// Stores a row's colour or font style into its entries.
void StoreLexerColour(GuiParameters& params, int row, const RgbColour& colour);
void StoreLexerFontStyle(GuiParameters& params, int row, bool bold, bool italic);

// The sample program of the page's preview: lines end in CR, the fifth in LF.
const char* GetLexerSampleProgram();
