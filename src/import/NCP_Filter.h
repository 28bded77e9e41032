#pragma once

// The pre-filter for ISEL NCP programs. Detect recognises one by its signature
// "IMF_PBL_V1.0" on any line; Convert checks it line by line, each NCP keyword read as the
// G, M or F word it stands for and each line tested against the word rules of the DIN/ISO
// interpreter (one motion G word, one M word of 3 to 9, known codes), and writes a check
// file "<name>.converted": a line "%" behind the line of the start marker and "Error" for
// every line that breaks a rule. The program itself stays what the loader loads; the
// check file is never loaded.
//
// The lines are read with the interpreter's FileParser on a text of the filter's own; the
// errors raised (and logged as "ThrowError: <code>") are the interpreter's.
//
// GUI thread (the program load).

#include "import/ImportFilter.h"
#include "interpreter/FileParser.h"

#include <cstdint>
#include <string>

class NCP_Filter : public ImportFilter, private FileParser {
public:
    explicit NCP_Filter(std::string inputFile);
    ~NCP_Filter() override;

    // 100 when a line of the file holds the signature (the check file's path is then
    // chosen), 0 otherwise and for a file that cannot be read.
    int Detect() override;
    // Writes the check file; true when it was written, or when there was nothing to check
    // (no signature). False when it cannot be created or written (nothing is left of it).
    bool Convert(wxWindow* parent) override;
    std::string GetOutputFile() const override;

private:
    // The checker evaluates no variable.
    double ReadVariable() override { return 0.0; }

    enum class WordKind { None, Letter, StartMarker };
    struct Word {
        WordKind kind = WordKind::None;
        char letter = 0;
        double value = 0.0;
    };
    Word ReadWord();
    // Raises the interpreter's error when the current line breaks a rule.
    void CheckLine();
    // Makes the current line's first "(" a byte that fails the line where it stands.
    void BreakOpenComment();

    std::string outputFile_;
    bool detected_ = false;
    int32_t startLine_ = 0;
    bool startPending_ = false;
    uint32_t lettersSeen_ = 0;
    uint32_t groupsSeen_ = 0;
};
