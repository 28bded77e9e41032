#pragma once

// The floor of interpreting a program: every word of every line read and its value
// parsed through the interpreter's scanner, nothing done with it.

#include "interpreter/FileParser.h"

class WordScanFloor : public FileParser {
public:
    double ReadVariable() override { return 0.0; }
    // Scans the loaded text from its first line; returns the number of words.
    long ScanAll()
    {
        long words = 0;
        Rewind();
        do {
            for (;;) {
                SkipBlanks();
                if (IsEndOfLine()) break;
                if (CurrentChar() == '%') {
                    NextChar();
                    continue;
                }
                if (GetWordLetter() == '#') ReadValue();
                if (CurrentChar() == '=') {
                    // A formula: passed over up to the blank that ends it.
                    while (!IsEndOfLine() && CurrentChar() != ' ') NextChar();
                } else {
                    ReadValue();
                }
                ++words;
            }
        } while (NextLine());
        return words;
    }
};
