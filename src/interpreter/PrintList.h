#pragma once

// The item lists of PRINT: quoted texts, formulas and "%n" switches of the number of
// decimals, separated by ';'.

#include <string>

class FileParser;

// Reads the list up to the end of the line and returns the text: quoted texts as they
// are (translated), numbers with the current number of decimals and trailing zeros
// removed. Items must be separated by ';' (else -1004).
std::string ReadPrintList(FileParser& reader);

// At the opening '"': a text with the escapes \" \\ \f \n \r and \xHH, bytes 0x80..0xFF
// replaced by '?', then looked up in the language catalog. An unterminated text raises
// -1013, a bad \x -1006, another escape -1004.
std::string ReadQuotedText(FileParser& reader);

// Skips spaces, consumes the next character whatever it is, skips spaces; true when the
// character was ';'.
bool ExpectListSeparator(FileParser& reader);

// The number of decimals for numbers of print lists: 3 at start-up, kept across runs
// until a list changes it. Values are held within 1..9. Safe from any thread.
int GetPrintDecimals();
void SetPrintDecimals(int decimals);
