#pragma once

// Syntax colouring of G-code: sorts the bytes of a program line into the 24 styles of the
// program editor (the style numbers are the indices of the GUI settings' colour and font
// keys, ColorDEFAULT .. ColorSPECIAL). The editor's styled text control calls it for the
// lines it needs painted; it holds no state of its own, so any thread may call it.
//
// What a line shows:
// - Text before the first line that starts with "%" is ignored by the interpreter and
//   shows in the default (comment-like) style; so does such a line's whole text.
// - A line "%" alone (the program start) is special; "%Name" is a label line.
// - "( ... )" and "; ..." to the end of the line are comments, "..." a string.
// - N words are line numbers; G0..G3 moving G codes, other G codes non-moving; M0, M1,
//   M2, M30, M98, M99 program-control M codes, other M codes plain; F feed, S spindle,
//   T tool; X Y Z A B C U V W coordinates; other address letters parameters. The value
//   after a coordinate or parameter letter is a number.
// - Keywords of the program flow (IF, THEN, ELSE, ENDIF, GOTO, CALL, REPEAT, UNTIL, SKIP,
//   NEXT, EXIT, RETURN, REWIND) and of operator interaction (ASKBOOL, ASKINT, ASKFLT,
//   ASKMULTI, ASKVAL, PRINT, CLS, LOGFILE); #In inputs, #On outputs, #n and #name
//   variables; operators; other words are identifiers.

#include <cstdint>
#include <string_view>

enum GCodeStyle : std::uint8_t {
    StyleDefault,
    StyleActive,
    StyleComment,
    StyleString,
    StyleLineNr,
    StyleLabel,
    StyleFeed,
    StyleSpindle,
    StyleTool,
    StyleParam,
    StyleKeyword1,
    StyleKeyword2,
    StyleMovingG,
    StyleNonMovingG,
    StyleControlM,
    StyleM,
    StyleCoord,
    StyleNumber,
    StyleOperator,
    StyleIdentifier,
    StyleInput,
    StyleOutput,
    StyleVariable,
    StyleSpecial,
    NumGCodeStyles
};

// Styles the bytes of one line (without its line end) into styles[0 .. line.size()-1].
// `inProgram` says whether a "%" line came before this line; it is updated for the next.
void StyleGCodeLine(std::string_view line, bool& inProgram, std::uint8_t* styles);
