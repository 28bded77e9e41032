// Block keywords of GCodeParser: IF / ELSE / ENDIF and REPEAT / NEXT.
//
// An IF pushes 2 (its true part runs) or 3 (a part that is skipped, or the ELSE part
// that runs) on ifStack; skipping scans the following lines by their first keyword only,
// so nothing in a skipped part is evaluated. A REPEAT remembers its line and goes back to
// it from the NEXT while passes remain; loops do not nest.

#include "interpreter/GCodeParser.h"

#include "interpreter/InterpreterErrors.h"
#include "machine/MachineState.h"

namespace {

constexpr int32_t IfTruePart = 2;
constexpr int32_t IfSkippedPart = 3;

} // namespace

void GCodeParser::DoIf()
{
    Sync();
    if (condition_.Evaluate(*attachedView_)) {
        ifStack_.push_back(IfTruePart);
    } else {
        ifStack_.push_back(IfSkippedPart);
        SkipBlock(KwElse);
    }
}

void GCodeParser::DoElse()
{
    if (ifStack_.empty() || ifStack_.back() != IfTruePart) ThrowError(InterpreterError::ElseWithoutIf);
    ifStack_.back() = IfSkippedPart;
    SkipBlock(KwEndif);
}

void GCodeParser::SkipBlock(int32_t stopKeyword)
{
    const int32_t start = GetCurrentLine();
    int32_t depth = 0;
    while (NextLine()) {
        const int32_t keyword = ReadBlockKeyword();
        if (keyword == KwIf) {
            ++depth;
        } else if (keyword == KwEndif || (depth == 0 && keyword == stopKeyword)) {
            if (!RestOfLineEmpty()) ThrowError(InterpreterError::IfNotAlone);
            if (depth > 0) {
                --depth;
                continue;
            }
            // The ELSE part runs under the mark of its IF; an ENDIF closes the block.
            if (keyword == KwEndif && !ifStack_.empty()) ifStack_.pop_back();
            return;
        }
    }
    SeekLine(start);
    ThrowError(InterpreterError::MissingEndif);
}

void GCodeParser::DoRepeat()
{
    if (repeatLine_ != 0) ThrowError(InterpreterError::RepeatNested);
    if (repeatCount_ > 0) {
        repeatLine_ = GetCurrentLine();
        return;
    }
    repeatCount_ = 0;
    const int32_t start = GetCurrentLine();
    while (NextLine()) {
        if (ReadBlockKeyword() != KwNext) continue;
        if (!RestOfLineEmpty()) ThrowError(InterpreterError::RepeatNotAlone);
        return; // the run goes on behind the NEXT
    }
    SeekLine(start);
    ThrowError(InterpreterError::NextNotFound);
}

void GCodeParser::DoNext()
{
    if (repeatLine_ == 0) ThrowError(InterpreterError::NextWithoutRepeat);
    if (--repeatCount_ > 0) {
        // The run goes on with the line after the REPEAT.
        SeekLine(repeatLine_);
    } else {
        repeatLine_ = 0;
    }
}

int32_t GCodeParser::ReadBlockKeyword()
{
    SkipBlanks();
    if (MatchKeyword("NEXT")) return KwNext;
    if (CurrentChar() == 'N') {
        // A line number in front of the keyword.
        char c = NextChar();
        while (c == ' ' || c == '\t') c = NextChar();
        if (c == '+' || c == '-') c = NextChar();
        while ((c >= '0' && c <= '9') || c == '.') c = NextChar();
        SkipBlanks();
        if (MatchKeyword("NEXT")) return KwNext;
    }
    if (MatchKeyword("IF")) return KwIf;
    if (MatchKeyword("ELSE")) return KwElse;
    if (MatchKeyword("ENDIF")) return KwEndif;
    return 0;
}

bool GCodeParser::RestOfLineEmpty()
{
    SkipBlanks();
    return IsEndOfLine();
}
