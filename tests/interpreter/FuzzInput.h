#pragma once

// One arbitrary text run through the readers the way the interpreter uses them: words
// with plain numbers or formulas, quoted texts, CALL and SKIP targets, IF conditions
// (compiled and evaluated), PRINT lists, comments and labels. Every error is an Error_t;
// anything else (a crash, a hang, undefined behaviour) is a fault. Shared by the
// libFuzzer target and the seeded random test.

#include "core/Error_t.h"
#include "interpreter/Condition.h"
#include "interpreter/FileParser.h"
#include "interpreter/Formula.h"
#include "interpreter/PrintList.h"
#include "machine/MachineState.h"

#include <string>

#include <wx/log.h>

// Keeps the diagnostic lines of thousands of runs out of the output while it lives.
class QuietLog {
public:
    QuietLog() : old_(wxLog::GetLogLevel()) { wxLog::SetLogLevel(wxLOG_Warning); }
    ~QuietLog() { wxLog::SetLogLevel(old_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    wxLogLevel old_;
};

class FuzzReader : public FileParser {
public:
    FuzzReader(const std::string& text, MachineState& view) : FileParser(text), view_(view) {}

    double ReadVariable() override { return view_.GetVar(ReadVariableRef(*this)); }

private:
    MachineState& view_;
};

// Each step consumes input or raises, so a line always ends.
inline void FuzzReadLine(FuzzReader& reader, MachineState& view, Condition& condition)
{
    for (;;) {
        reader.SkipBlanks();
        if (reader.IsEndOfLine()) return;
        if (reader.MatchKeyword("IF")) {
            reader.SkipSpaces();
            ReadCondition(reader, condition);
            condition.Evaluate(view);
            int32_t number = 0;
            bool state = false;
            condition.GetSingleInput(number, state);
        } else if (reader.MatchKeyword("PRINT")) {
            ReadPrintList(reader);
        } else if (reader.MatchKeyword("CALL")) {
            reader.SkipBlanks();
            reader.ReadString();
        } else if (reader.MatchKeyword("SKIP")) {
            reader.SkipBlanks();
            std::string label;
            if (reader.ReadName(label)) reader.SeekLabel(label, true);
        } else if (reader.CurrentChar() == '"') {
            ReadQuotedText(reader);
        } else {
            const char letter = reader.GetWordLetter();
            if (reader.CurrentChar() == '=') {
                reader.NextChar();
                EvalFormula(reader);
            } else if (letter == 'N') {
                reader.ReadUnsigned();
            } else if (letter == 'M') {
                reader.ReadInteger();
            } else {
                reader.ReadValue();
            }
        }
    }
}

inline void RunFuzzInput(const std::string& text, MachineState& view)
{
    Condition condition;
    FuzzReader reader(text, view);
    do {
        try {
            FuzzReadLine(reader, view, condition);
        } catch (const Error_t&) {
        }
    } while (reader.NextLine());

    for (const char* label : {"%", "L1", ""}) {
        reader.Rewind();
        try {
            reader.SeekLabel(label, false);
        } catch (const Error_t&) {
        }
    }
    int32_t line = 0, column = 0, length = 0;
    reader.GetErrorPosition(line, column, length);
}
