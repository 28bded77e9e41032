// Reading a line: the token reader and the word dispatcher of GCodeParser.

#include "interpreter/GCodeParser.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "interpreter/Formula.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "interpreter/MessageFormat.h"
#include "interpreter/PrintList.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

// Modal groups of the G words (bits of lineGroups).
constexpr int32_t GroupOffsets = 0;
// Each group number is a shift count for a 32-bit mask, so a new group needs an unused number from
// 0 to 31. SetModalGroup refuses a second word whose bit is already set, and
// RestoreModesOfRefusedLine reads the same bits to learn which modes a failed line named.
constexpr int32_t GroupPlane = 3;
constexpr int32_t GroupRadiusComp = 4;
constexpr int32_t GroupToolLength = 6;
constexpr int32_t GroupPathMode = 7;
constexpr int32_t GroupCycleReturn = 10;
constexpr int32_t GroupUnits = 11;
constexpr int32_t GroupDistance = 12;
constexpr int32_t GroupScaling = 20;
constexpr int32_t GroupRotation = 21;

// The M numbers a line may hold.
bool IsKnownMCode(int32_t m)
{
    if (m >= 0 && m <= 11) return true;
    switch (m) {
    case 14:
    case 15:
    case 30:
    case 41:
    case 42:
    case 43:
    case 44:
    case 46:
    case 47:
    case 50:
    case 51:
    case 53:
    case 60:
    case 61:
    case 66:
    case 98:
    case 99: return true;
    default: return false;
    }
}

// The G numbers that are the line's action.
bool IsActionG(int32_t g)
{
    // G51 and G68 are not in this list although they also become the line's action: ApplyGWord
    // handles them apart, because they belong to a modal group as well.
    if (g >= 0 && g <= 4) return true;
    if (g >= 79 && g <= 89) return true;
    switch (g) {
    case 10:
    case 28:
    case 52:
    case 63:
    case 65:
    case 66:
    case 73:
    case 74:
    case 92: return true;
    default: return false;
    }
}



// The letter has already been read when the table is searched, so rest holds only what must follow
// it. The code then replaces the letter as the token's code; these codes stay below '#' and 'A',
// so a keyword can't be mistaken for a word letter.
struct KeywordText {
    char letter;
    std::string_view rest;
    int32_t code;
};

// Tried in this order for the letter read.
constexpr KeywordText keywords[] = {
    {'A', "SKBOOL", 15}, {'A', "SKINT", 16}, {'A', "SKFLT", 17}, {'A', "SKMULTI", 18}, {'A', "SKVAL", 19},
    {'C', "ALL", 1},     {'C', "LS", 22},    {'E', "NDIF", 4},   {'E', "LSE", 3},      {'E', "XIT", 21},
    {'I', "F", 2},       {'L', "OGFILE", 20}, {'N', "EXT", 7},   {'S', "KIP", 10},     {'U', "NTIL", 5},
};

// For each word letter 'A'..'Z', the letters that follow it in a keyword, one bit per
// letter: a word whose next byte is none of them skips the table.
constexpr std::array<uint32_t, 26> KeywordSecondLetters = [] {
    // Built at compile time from the table, so a new keyword needs no second entry here. ENDIF,
    // ELSE and EXIT, for example, set bits 13 (N), 11 (L) and 23 (X) in the entry of E. The rest
    // of a keyword must begin with a capital letter, or the shift count is out of range.
    std::array<uint32_t, 26> bits{};
    for (const KeywordText& keyword : keywords)
        bits[static_cast<size_t>(keyword.letter - 'A')] |= uint32_t{1} << (keyword.rest[0] - 'A');
    return bits;
}();

bool MayBeginKeyword(int32_t code, char next)
{
    if (code < 'A' || code > 'Z') return true;
    return next >= 'A' && next <= 'Z' &&
           (KeywordSecondLetters[static_cast<size_t>(code - 'A')] & (uint32_t{1} << (next - 'A'))) != 0;
}

} // namespace

// ---- Tokens ---------------------------------------------------------------------------

bool GCodeParser::ReadToken(int32_t& code, int32_t& index, double& value)
{
    // The value -1 means that the word has no index; ApplyToken tells P3=7 from P7 by it. The
    // forms are tried in a fixed order: words with a syntax of their own, then an equals sign with
    // a formula, then the keyword table, and a plain number last.
    index = -1;
    SkipBlanks();
    if (IsEndOfLine()) {
        code = 0;
        value = 0.0;
        return false;
    }
    code = GetWordLetter();
    // Only after a tolerated soft-limit error does the rest of a failed line count.
    if (!IsLineOk() && GetErrorCode() != InterpreterError::OutOfRange) return false;

    switch (code) {
    case 'R':
        // The keywords of R are matched here and not in the table. RETURN is turned into the word
        // M99, so the dispatcher and everything after it treat both spellings alike.
        if (MatchKeyword("ETURN")) {
            code = 'M';
            value = 99.0;
            SkipBlanks();
            return true;
        }
        if (MatchKeyword("EPEAT=")) {
            value = EvalFormula(*this);
            code = KwRepeat;
            return true;
        }
        if (MatchKeyword("EWIND")) {
            code = KwRewind;
            return true;
        }
        break;
    case '#':
        if (CurrentChar() == 'I') ThrowError(InterpreterError::AssignToInput);
        if (CurrentChar() == 'O') {
            NextChar();
            code = KwOutput;
        } else {
            code = KwAssign;
        }
        if (!ReadIndexOrValue(index, value)) ThrowError(InterpreterError::IndexExpected);
        break;
    case 'P':
        if (MatchKeyword("RINT")) {
            code = KwPrint;
            ReadPrint();
            return true;
        }
        // P has three forms. P= skips this read and keeps index -1, P3= gives index 3 and leaves
        // the equals sign for the code below, and P3 alone yields the value 3 with no index. Only
        // 0 to 9 are valid as an index.
        if (CurrentChar() != '=' && ReadIndexOrValue(index, value) && (index < 0 || index > 9)) {
            index = -1;
            ThrowError(InterpreterError::IndexOutOfRange);
        }
        break;
    default: break;
    }

    if (CurrentChar() == '=') {
        // ReadIndexOrValue leaves the equals sign unread, and ReadSwitchState expects to find it.
        // An output must therefore branch off before the NextChar below, and it takes a literal 0
        // or 1 instead of a formula.
        if (code == KwOutput) {
            if (index < 1 || index > 999) ThrowError(InterpreterError::IndexOutOfRange);
            if (!ReadSwitchState(value)) ThrowError(InterpreterError::SwitchStateExpected);
            return true;
        }
        NextChar();
        value = EvalFormula(*this);
        return true;
    }
    // A P without an equals sign already got its value above; reading on would take the text of
    // the next word for it.
    if (code == 'P') return true;
    if (!MayBeginKeyword(code, CurrentChar())) {
        value = ReadValue();
        return true;
    }
    for (const KeywordText& keyword : keywords) {
        if (keyword.letter != code || !MatchKeyword(keyword.rest)) continue;
        code = keyword.code;
        switch (code) {
        case KwAskBool:
        case KwAskInt:
        case KwAskFlt:
        case KwAskMulti:
        case KwAskVal: ReadAsk(code); break;
        case KwCall: ReadCallTarget(); break;
        case KwIf: ReadIfCondition(); break;
        case KwLogfile: ReadLogfile(); break;
        case KwSkip: ReadSkipLabel(); break;
        case KwExit: ReadExitReason(); break;
        case KwUntil:
            SkipBlanks();
            ReadCondition(*this, condition_);
            break;
        default: break;
        }
        return true;
    }
    // Reached when the second letter fitted some keyword but no whole keyword matched; the word is
    // then read as a letter with a value.
    value = ReadValue();
    return true;
}

bool GCodeParser::ReadIndexOrValue(int32_t& index, double& value)
{
    // Returns true with index set when an equals sign follows, which stays unread for the caller,
    // and false with value set when the number stands alone. A bracketed index has no plain-value
    // form, so it must be followed by the equals sign.
    if (CurrentChar() == '[') {
        index = ReadBracketIndex(*this);
        if (CurrentChar() != '=') ThrowError(ParseError::UnexpectedCharacter);
        return true;
    }
    const double x = ReadValue();
    if (IsLineOk() && CurrentChar() == '=') {
        // An index may come out of a calculation, so a small deviation is accepted: 3.00005 counts
        // as 3, while 3.5 rounds to 4, is 0.5 away and is refused. A value of -1 fails the sign
        // test, but -0.3 rounds to 0 and fails the second one. The upper limit is left to the
        // callers.
        const double rounded = std::floor(x + 0.5);
        if (rounded < 0.0) ThrowError(ParseError::NoSignAllowed);
        if (std::fabs(x - rounded) > 0.0001) ThrowError(ParseError::NoPointAllowed);
        index = TruncateToInt(rounded);
        return true;
    }
    value = x;
    return false;
}

bool GCodeParser::ReadSwitchState(double& value)
{
    if (CurrentChar() != '=') return false;
    NextChar();
    value = ReadUnsigned();
    return IsLineOk() && (value == 0.0 || value == 1.0);
}

void GCodeParser::ReadIfCondition()
{
    SkipSpaces();
    ReadCondition(*this, condition_);
    SkipSpaces();
    if (!MatchKeyword("THEN")) ThrowError(InterpreterError::MissingThen);
}

void GCodeParser::ReadCallTarget()
{
    SkipBlanks();
    const std::string target = ReadString();
    // The text is split at the first @: "part@file" gives the label "part" and the file "file".
    // Without an @ the whole text is the file and the label is the fixed "$mode".
    if (const auto at = target.find('@'); at != std::string::npos) {
        label_ = target.substr(0, at);
        callFile_ = target.substr(at + 1);
    } else {
        label_ = "$mode";
        callFile_ = target;
    }
}

void GCodeParser::ReadExitReason()
{
    // EXIT alone ends the run as finished; EXIT with a quoted text ends it as failed, the
    // text (read as a PRINT text is) being the reason the operator is given.
    SkipSpaces();
    // SetVariable clears the reason before each line is read, so it is set after reading only if
    // this line gave a quoted text.
    if (CurrentChar() == '"') exitReason_ = ReadQuotedText(*this);
}

void GCodeParser::ReadSkipLabel()
{
    SkipBlanks();
    if (!ReadName(label_)) ThrowError(InterpreterError::MissingSkipLabel);
}

void GCodeParser::ExpectSemicolon()
{
    SkipSpaces();
    const char c = CurrentChar();
    NextChar();
    if (c != ';') ThrowError(InterpreterError::SemicolonExpected);
    SkipSpaces();
}

void GCodeParser::ReadAsk(int32_t code)
{
    SkipSpaces();
    // The order of the reads is the syntax of the line: title, third text, second text, main text,
    // then the values. The placeholders are filled after translation, so the translation is looked
    // up by the text as the program has it, and a translated text must keep its placeholders in
    // the same order as the values.
    if (code == KwAskMulti) {
        promptTitle_ = ReadString();
        promptTitle_ = promptTitle_.empty() ? Translate("Please confirm") : Translate(promptTitle_);
        ExpectSemicolon();
        promptText3_ = ReadString();
        ExpectSemicolon();
        promptText2_ = Translate(ReadString());
        ExpectSemicolon();
        text_ = Translate(ReadString());
        // The values of the side text come first.
        FillPromptValues(promptText2_);
        FillPromptValues(text_);
    } else {
        text_ = Translate(ReadString());
    }
}

void GCodeParser::FillPromptValues(std::string& text)
{
    // Each placeholder takes one "; formula" from the line, so "%d of %f" needs two values and a
    // text without a percent sign needs none. The search goes on at the same position because the
    // replacement removed the percent sign there and an inserted number contains none. A percent
    // sign followed by anything but d or f is refused, so a text can't show a literal one.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
        if (at + 1 >= text.size()) ThrowError(InterpreterError::PlaceholderFormat);
        ExpectSemicolon();
        const double x = EvalFormula(*this);
        const char kind = text[at + 1];
        std::string_view placeholder;
        std::string value;
        if (kind == 'd') {
            placeholder = "%d";
            value = std::to_string(TruncateToInt(x));
        } else if (kind == 'f') {
            placeholder = "%f";
            value = DoubleToString(x, 9, true);
        } else {
            ThrowError(InterpreterError::PlaceholderFormat);
        }
        const size_t first = text.find(placeholder);
        if (first != std::string::npos) text.replace(first, placeholder.size(), value);
    }
}

void GCodeParser::ReadLogfile()
{
    SkipSpaces();
    text_ = ReadString();
    SkipSpaces();
    if (CurrentChar() == ';') {
        NextChar();
        SkipSpaces();
        printMode_ = ReadUnsigned();
    } else {
        printMode_ = 0;
    }
}

void GCodeParser::ReadPrint()
{
    LogMessage(LogBufferInfo, "PRINT...");
    SkipSpaces();
    if (CurrentChar() == '>') {
        if (!MatchKeyword(">1")) ThrowError(InterpreterError::RedirectionExpected);
        printMode_ = 1;
        ExpectSemicolon();
    } else {
        printMode_ = 0;
    }
    text_ = ReadPrintList(*this);
}

// ---- The word dispatcher --------------------------------------------------------------

template <typename ReadBack>
void GCodeParser::KeepingLineAction(ReadBack readBack)
{
    // The read-back takes the action from the G variable, where an action that is not
    // sent (G80, G28, G10 ...) is missing, and would take an arc of the line for one to
    // resume. The line's axis words count from the position read back: they take effect
    // after the line's modes.
    const int32_t action = actionCode_;
    // Taken before the read-back, so that only an arc resume it newly sets is undone below; one
    // that was already pending stays pending. The action is put back only if the line named one,
    // otherwise the action read back stands.
    const bool resuming = resumeArc_;
    readBack();
    if (HasLetter('G')) actionCode_ = action;
    if (resumeArc_ && !resuming) {
        resumeArc_ = false;
        previousPos_ = programmedPos_;
    }
}

void GCodeParser::SetVariable()
{
    // A line is handled in two passes. The loop checks each word and sends those that don't depend
    // on the line's modes, while mode and length words are only noted; ApplyLineWords then puts
    // them into effect. This makes the order within a line irrelevant for them: a G91 written
    // after an X is in force before that X is applied. Everything cleared here describes a single
    // line and must not survive into the next.
    lineLetters_ = 0;
    lineKeywords_ = 0;
    exitReason_.reset();
    lineGroups_ = 0;
    tokenRead_ = false;
    int32_t code = 0;
    int32_t index = -1;
    double value = 0.0;
    radiusCompWord_ = 0;
    lineUnitsWord_ = 0;
    lineDistanceWord_ = 0;
    lineModeWords_.clear();
    lineLengthCount_ = 0;
    for (;;) {
        // A letter and a plain number, the bulk of every program, skip the token reader:
        // such a word begins no keyword and reads as ReadToken would read it.
        if (!SkipToWord()) break;
        char letter = 0;
        if (ReadPlainWord(letter, value)) {
            // X, Y, Z and G, most words of a program, straight to their place in ApplyToken.
            if (letter >= 'X')
                NoteAxisWord(letter, value);
            else if (letter == 'G')
                ApplyGWord(value);
            else
                ApplyToken(letter, -1, value);
        } else {
            if (!ReadToken(code, index, value)) break;
            ApplyToken(code, index, value);
        }
        // Set after the first word of the line, whichever way it was read; ApplyToken refuses an N
        // once this is true, so a line number can only come first.
        tokenRead_ = true;
    }
    // An error thrown while reading skips this call, so the noted words of such a line have no
    // effect. Words that ApplyToken sent at once, such as S or P, have gone out by then.
    ApplyLineWords();
}

void GCodeParser::NoteModeWord(int32_t g, bool fromVariable)
{
    // The span is kept because the word is applied after the reader has moved on; PointErrorsAt
    // uses it to put a later error at the right word.
    lineModeWords_.push_back({g, fromVariable, GetWordSpan()});
}

void GCodeParser::NoteLengthWord(char letter, double value)
{
    // Refusing a repeated letter also limits F, I, J and K to one entry each in lineLengthWords_,
    // which is filled by a running count.
    if (HasLetter(letter)) ThrowError(InterpreterError::SetTwice);
    MarkLetter(letter);
    if (letter != 'F') NoteWrittenDecimals();
    lineLengthWords_[lineLengthCount_++] = {letter, value, GetWordSpan()};
}

void GCodeParser::NoteAxisWord(char letter, double value)
{
    MarkAxisWord(letter);
    // Among the axis letters only X, Y and Z pass this test; A, B, C, U, V and W sort before X.
    if (letter >= 'X') NoteWrittenDecimals();
    lineLengthWords_[lineLengthCount_++] = {letter, value, GetWordSpan()};
}

void GCodeParser::HoldLineUnitsAndDistance()
{
    // Changes only the members used for converting this line and sends nothing. ApplyLineWords can
    // therefore undo it by restoring two values, and it calls SetUnits and SetIncremental once all
    // words were accepted. Zero means that the line did not name the mode.
    if (lineUnitsWord_ != 0) unitFactor_ = lineUnitsWord_ == 20 ? MillimetresPerInch : 1.0;
    if (lineDistanceWord_ != 0) incremental_ = lineDistanceWord_ == 91;
}

void GCodeParser::ApplyLineWords()
{
    const bool noLineWords = lineModeWords_.empty() && lineLengthCount_ == 0;
    if (noLineWords && lineUnitsWord_ == 0 && lineDistanceWord_ == 0 && radiusCompWord_ == 0) return;
    const double units = unitFactor_;
    const bool incremental = incremental_;
    const WordSpan lineEnd = GetWordSpan();
    try {
        // The compensation works in the XY plane only, unless the line ends it.
        const bool endsRadiusComp = (lineGroups_ & (uint32_t{1} << GroupRadiusComp)) != 0 && radiusCompWord_ == 0;
        // A set group bit with radiusCompWord_ still 0 can only come from G40, because G41 and G42
        // store their number. The check runs as a pass of its own before anything is applied, so a
        // G18 or G19 inside a compensated contour is refused without leaving half of the line's
        // modes changed.
        for (const ModeWord& word : lineModeWords_) {
            if (word.g != 18 && word.g != 19) continue;
            if (RadiusCompActive() && !endsRadiusComp) {
                PointErrorsAt(word.span);
                ThrowError(RadiusCompError::NotXYPlane);
            }
        }
        HoldLineUnitsAndDistance();
        for (const ModeWord& word : lineModeWords_) {
            PointErrorsAt(word.span);
            ApplyModeWord(word.g, word.fromVariable);
        }
        // The lengths come after the modes because selecting an offset reads the position back,
        // which would overwrite axis words applied earlier.
        for (size_t i = 0; i < lineLengthCount_; ++i) {
            const LengthWord& word = lineLengthWords_[i];
            PointErrorsAt(word.span);
            ApplyLengthWord(word.letter, word.value);
        }
    } catch (const Error_t&) {
        // A refused line leaves the units and the distance mode as they were.
        unitFactor_ = units;
        incremental_ = incremental;
        lineUnitsWord_ = 0;
        lineDistanceWord_ = 0;
        throw;
    }
    // Errors from here on concern the line as a whole, so they must no longer point at the last
    // length word.
    PointErrorsAt(lineEnd);
    if (lineUnitsWord_ != 0) SetUnits(lineUnitsWord_ == 20);
    if (lineDistanceWord_ != 0) SetIncremental(lineDistanceWord_ == 91);
    lineUnitsWord_ = 0;
    lineDistanceWord_ = 0;
    // G41/G42 take the radius from a D anywhere in their line, in the line's units.
    if (radiusCompWord_ != 0) SetRadiusComp(radiusCompWord_);
}

void GCodeParser::RestoreModesOfRefusedLine(int32_t code)
{
    // Clearing the flag first makes a second call for the same line do nothing. After a break the
    // modes are left as they are, since the line was not refused.
    if (!lineUnderway_) return;
    lineUnderway_ = false;
    if (IsBreakCode(code) || !privateView_) return;
    const LineModes& before = modesBeforeLine_;
    const auto named = [this](int32_t group) { return (lineGroups_ & (uint32_t{1} << group)) != 0; };
    const auto was = [&before](int32_t bit) { return (before.flags & (uint32_t{1} << bit)) != 0; };
    const auto changed = [&](int32_t bit) { return privateView_->TestFlag(bit) != was(bit); };
    // An assignment to #909 switches the offset without setting a group bit, so the noted words
    // have to be searched for it too.
    const bool offsetNamed = named(GroupOffsets) || std::any_of(lineModeWords_.begin(), lineModeWords_.end(),
                                                                [](const ModeWord& word) { return word.fromVariable; });
    // These two are plain members that can be put back without sending anything. The modes below
    // are sent to the target, so they are restored only if the line named them and their flag
    // really differs from the one saved before the line.
    if (named(GroupPlane)) plane_ = before.plane;
    if (named(GroupCycleReturn)) cycleReturnToR_ = before.cycleReturnToR;
    try {
        if (named(GroupUnits) && changed(InchFlag)) SetUnits(was(InchFlag));
        if (named(GroupDistance) && changed(IncrementalFlag)) SetIncremental(was(IncrementalFlag));
        if (named(GroupPathMode) && changed(ContinuousPathMode)) SetPathMode(was(ContinuousPathMode));
        if (offsetNamed && privateView_->GetCurrTransNum() != before.offset) {
            g53Pending_ = false;
            // SelectOffset takes a G number while the saved offset counts from 0, so offset 1 is
            // selected again as G54. A G53 of the refused line is dropped first, or it would still
            // be pending for the next line.
            SelectOffset(53 + before.offset);
        }
        if (named(GroupToolLength) && changed(ToolLengthOffsetFlag)) SetToolLengthOffset(was(ToolLengthOffsetFlag));
    } catch (const Error_t& error) {
        // The failure is logged and not thrown, because the line's own error is already being
        // handled. The restores that follow the failing one are skipped.
        LogMessage(LogBufferWarning, "The modes of the refused line stay: error=%d while restoring them",
                   error.GetCode());
    }
}

void GCodeParser::ApplyModeWord(int32_t g, bool fromVariable)
{
    // An offset chosen through #909 is only selected: #909=2 arrives as 55. A value of 0 arrives
    // as 53 but does not start a pending G53.
    if (fromVariable) {
        KeepingLineAction([&] { SelectOffset(g); });
        return;
    }
    if (g >= 53 && g <= 59) {
        if (g == 53) {
            g53Pending_ = true;
            g53MotionDone_ = false;
            // Must be read before SelectOffset below changes the current offset. It is kept as a G
            // number, so offset 1 is remembered as 54.
            g53PrevOffset_ = 53 + privateView_->GetCurrTransNum();
            LogMessage(LogTrajectoryMessage, "ParseLine G53");
        }
        LogMessage(LogAlwaysMessage, "SetOffset code=%d", g);
        KeepingLineAction([&] {
            SelectOffset(g);
            offsetBit_ = g - 53;
            ReadbackPos();
        });
        return;
    }
    switch (g) {
    case 17:
    case 18:
    // G17 gives 0, the only plane in which SetRadiusComp starts a compensation.
    case 19: plane_ = g - 17; return;
    case 40: SetRadiusComp(40); return;
    case 43:
    case 49: KeepingLineAction([&] { SetToolLengthOffset(g == 43); }); return;
    case 50: KeepingLineAction([&] { SetScalingMode(false); }); return;
    case 61:
    case 62:
    case 64: SetPathMode(g != 61); return;
    case 69: KeepingLineAction([&] { SetRotationMode(false); }); return;
    case 98:
    case 99: cycleReturnToR_ = g == 99; return;
    default: return;
    }
}

void GCodeParser::ApplyLengthWord(char letter, double value)
{
    switch (letter) {
    case 'F':
        value *= unitFactor_;
        // The limits are velocities per second and F is a feed per minute, hence the factor 60.
        // The value is converted first, so F10 in a G20 line is checked and sent as 254.
        CheckWordRange('F', value, 60.0 * TheMachineConfig.MinFeedVelocity, 60.0 * TheMachineConfig.MaxAxisVelocity);
        SetLetterAndSend('F', value);
        return;
    case 'I':
    case 'J':
    case 'K':
        // Sent as written while the line was read; kept in millimetres.
        value *= unitFactor_;
        // A finite number can still overflow in the conversion, and a formula may deliver infinity
        // or NaN; neither may reach the stored variable.
        if (!std::isfinite(value)) ThrowError(InterpreterError::OutOfRange);
        // Replaces the unconverted value that SetLetterAndSend stored while the line was read: I1
        // in inches is stored as 1 first and as 25.4 here.
        privateView_->SetLetterVar(letter, value);
        return;
    default: ApplyAxisWord(letter, value); return;
    }
}

void GCodeParser::ApplyToken(int32_t code, int32_t index, double value)
{
    switch (code) {
    case 'N':
        if (tokenRead_) ThrowError(InterpreterError::LineNumberNotFirst);
        privateView_->SetLetterVar('N', value);
        MarkLetter('N');
        return;
    case 'G': ApplyGWord(value); return;
    case 'M':
        if (HasLetter('M')) ThrowError(InterpreterError::MultipleMCodes);
        mCode_ = TruncateToInt(value);
        MarkLetter('M');
        if (!IsKnownMCode(mCode_)) ThrowError(InterpreterError::UnknownMCode);
        return;
    case 'S': ApplySWord(value); return;
    case 'T':
        if (HasLetter('T')) ThrowError(InterpreterError::MultipleTCodes);
        SetWordChecked('T', value, 0.0, 99999999.0);
        return;
    case 'V':
        if (TheGeneralConfig.MachineType == MachineTypePlasma) {
            // The torch-height voltage of a plasma cutter, not an axis.
            SetWordChecked('V', value, 0.0, 10.0 * TheGeneralConfig.ThcDivider);
            SetLetterAndSend('V', LetterVar('V'));
            // Without this the voltage would count as an axis word of the line.
            UnmarkLetter('V');
            return;
        }
        NoteAxisWord('V', value);
        return;
    case 'A':
    case 'B':
    case 'C':
    case 'U':
    case 'W':
    case 'X':
    case 'Y':
    case 'Z': NoteAxisWord(static_cast<char>(code), value); return;
    case 'F':
        // TrySetTool sets this flag when the feed comes from the tool or from the configured
        // replacement; the programmed F is then dropped without being marked or checked.
        if (useToolF_) return;
        NoteLengthWord('F', value);
        return;
    case 'H':
        SetWordChecked('H', value, 0.0, 3600.0);
        SetLetterAndSend('H', value);
        return;
    case 'I':
    case 'J':
    case 'K':
        NoteLengthWord(static_cast<char>(code), value);
        SetLetterAndSend(static_cast<char>(code), value);
        return;
    case 'L': ApplyLWord(value); return;
    case 'P':
        MarkLetter('P');
        // P3=7 sets the numbered variable P3, P7 the letter P itself. There is no test for a
        // repeated P, so one line can set several of them.
        if (index >= 0)
            SetWordAndSend('P', index, value);
        else
            SetLetterAndSend('P', value);
        return;
    case 'D':
        // An ignored D is not marked either, so SetRadiusComp finds no D in the line and takes the
        // diameter from the tool table. Otherwise D is stored in the program's units and converted
        // where it is used.
        if (TheGeneralConfig.IgnoreD) return;
        [[fallthrough]];
    case 'Q':
        MarkLetter(static_cast<char>(code));
        SetLetterAndSend(static_cast<char>(code), value);
        return;
    case 'R':
        // While the action is an arc, R is only stored and a second R is refused; in all other
        // cases it is sent at once. The action may come from an earlier line or from a G word read
        // before the R.
        if (actionCode_ == 2 || actionCode_ == 3)
            SetWordUnbounded('R', value);
        else
            SetLetterAndSend('R', value);
        MarkLetter('R');
        return;
    case 'O': ThrowError(InterpreterError::OWordNotAllowed);
    case KwUntil:
        // The G1 or G4 must stand in the same line ahead of UNTIL; a G1 still in force from an
        // earlier line is not enough.
        if (!HasLetter('G') || (actionCode_ != 1 && actionCode_ != 4)) ThrowError(InterpreterError::UntilWithoutMove);
        lineKeywords_ |= KeywordBit(KwUntil);
        return;
    case KwRepeat:
        lineKeywords_ |= KeywordBit(KwRepeat);
        repeatCount_ = TruncateToInt(value);
        return;
    case KwOutput:
        // The member of the M word is reused for the output number: #O5=1 stores 5 and true. M is
        // not marked, and only the keyword bit tells the two apart.
        mCode_ = index;
        outputState_ = TruncateToInt(value) != 0;
        lineKeywords_ |= KeywordBit(KwOutput);
        return;
    case KwAssign:
        // #31..#99 have no assignment form; beyond #999 no view holds a value.
        if ((index >= 31 && index <= 99) || index > MaxVariable) ThrowError(InterpreterError::IndexOutOfRange);
        // Written as a negated range so that NaN is refused too. The open bounds fit the
        // truncation below: -0.5 becomes 0 and 6.9 becomes 6, so adding 53 always gives 53 to 59.
        if (index == 909 && !(value > -1.0 && value < 7.0)) {
            // #909 selects the work offset: only G53..G59 exist.
            ThrowError(InterpreterError::OutOfRange);
        }
        SetWordAndSend('#', index, value);
        if (index == 909) NoteModeWord(TruncateToInt(value) + 53, true);
        return;
    case KwCall:
    case KwIf:
    case KwElse:
    case KwEndif:
    case KwNext:
    case KwPrint:
    case KwSkip:
    case KwRewind:
    case KwAskBool:
    case KwAskInt:
    case KwAskFlt:
    case KwAskMulti:
    case KwAskVal:
    case KwLogfile:
    case KwExit:
    case KwCls: lineKeywords_ |= KeywordBit(code); return;
    default: ThrowError(InterpreterError::NotSupported);
    }
}

void GCodeParser::ApplyGWord(double value)
{
    const int32_t g = TruncateToInt(value);
    // No G number has a fraction: G91.1 is not G91, nor G28.1 a park move. The G92
    // variants that end or restore a shift are named in their refusal.
    if (g == 92 && value != g && value < 93.0) ThrowError(InterpreterError::G92VariantNotSupported);
    if (g < 0 || g > 99 || value != g) ThrowError(InterpreterError::UnknownGCode);
    if (IsActionG(g)) {
        if (HasLetter('G')) ThrowError(InterpreterError::MultipleGCodes);
        actionCode_ = g;
        MarkLetter('G');
        // Actions such as G10 or G28 are recorded but not sent, and neither is any action of a
        // skipped tool.
        if (!skipLines_ && (g <= 4 || IsCycle(g))) {
            if (IsLogEnabled(LogBufferWarning)) LogMessage(LogBufferWarning, "SetVariable() G=%d", g);
            SetLetterAndSend('G', g);
        }
        return;
    }
    switch (g) {
    case 17:
    case 18:
    case 19:
        SetModalGroup(GroupPlane);
        NoteModeWord(g);
        return;
    case 20:
    case 21:
        SetModalGroup(GroupUnits);
        lineUnitsWord_ = g;
        return;
    case 40:
        SetModalGroup(GroupRadiusComp);
        NoteModeWord(g);
        return;
    case 41:
    case 42:
        SetModalGroup(GroupRadiusComp);
        // A G41 or G42 during an active compensation is refused while reading, before the line's
        // other modes change anything. The exception is a resumed run that repeats the side it is
        // just leading in to. The start itself waits until the whole line is read, because its D
        // may still follow.
        if (!RepeatsResumedRadiusComp(g)) CheckRadiusCompOff(false);
        radiusCompWord_ = g;
        return;
    case 43:
    case 49:
        SetModalGroup(GroupToolLength);
        NoteModeWord(g);
        return;
    case 50:
        SetModalGroup(GroupScaling);
        NoteModeWord(g);
        return;
    case 51:
    case 68:
        // Each shares its group with the word that ends it, so G50 with G51 or G68 with G69 in one
        // line is refused. As the line's action they also exclude any other action.
        SetModalGroup(g == 51 ? GroupScaling : GroupRotation);
        if (HasLetter('G')) ThrowError(InterpreterError::MultipleGCodes);
        actionCode_ = g;
        MarkLetter('G');
        return;
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        SetModalGroup(GroupOffsets);
        NoteModeWord(g);
        return;
    case 61:
    case 62:
    case 64:
        SetModalGroup(GroupPathMode);
        NoteModeWord(g);
        return;
    case 69:
        SetModalGroup(GroupRotation);
        NoteModeWord(g);
        return;
    case 90:
    case 91:
        SetModalGroup(GroupDistance);
        lineDistanceWord_ = g;
        return;
    case 98:
    case 99:
        SetModalGroup(GroupCycleReturn);
        NoteModeWord(g);
        return;
    case 71:
    case 94:
    case 97: return;
    default: ThrowError(InterpreterError::UnknownGCode);
    }
}

void GCodeParser::ApplySWord(double value)
{
    if (HasLetter('S')) ThrowError(InterpreterError::MultipleSCodes);
    // S0 passes unchanged even while the tool sets the speed. The replacement comes before the
    // limit, so a tool speed of 24000 with a maximum of 18000 is sent as 18000. A maximum of 0
    // means no limit.
    if (useToolS_ && value != 0.0) value = TheGeneralConfig.DoReplaceS ? TheGeneralConfig.ReplaceSby.Get() : toolDefaultS_;
    if (toolMaxRpm_ != 0.0 && value > toolMaxRpm_) {
        value = toolMaxRpm_;
        Print(FormatMessage(Translate("S limited to max. RPM of tool = %f"), {toolMaxRpm_}));
    }
    SetWordChecked('S', value, TheGeneralConfig.MinS, TheGeneralConfig.MaxS);
    CommandWord word('S', -1);
    word.argument = value;
    SendCmd(word);
}

void GCodeParser::ApplyLWord(double value)
{
    lCode_ = TruncateToInt(value);
    // A line number doesn't count as company for an L word. With other words present only G10 L2
    // is accepted, and the G10 must have been read first; the special errors are tested before the
    // general one because the latter would fit them all.
    const uint32_t others = lineLetters_ & ~LetterBit('N');
    if (others != 0 || lineKeywords_ != 0) {
        // Only G10 L2 may share its line. A cycle's L would be its repeat count, and so
        // would M98's.
        if (lCode_ != 2 || actionCode_ != 10) {
            if (HasLetter('G') && actionCode_ == 10) ThrowError(InterpreterError::G10OnlyL2);
            if (HasLetter('M') && mCode_ == 98) ThrowError(InterpreterError::SubprogramRepeat);
            if (IsCycle(actionCode_)) ThrowError(InterpreterError::CycleRepeatCount);
            ThrowError(InterpreterError::LNotAlone);
        }
        MarkLetter('L');
        return;
    }
    switch (lCode_) {
    case 0:
    case 47:
    case 48:
    case 49:
    case 51:
    case 52:
    case 53:
        MarkLetter('L');
        Sync();
        return;
    case 2:
        if (actionCode_ == 10) return;
        break;
    default: break;
    }
    ThrowError(InterpreterError::UnknownLCode);
}

void GCodeParser::SetModalGroup(int32_t group)
{
    const uint32_t bit = uint32_t{1} << group;
    if (lineGroups_ & bit) ThrowError(InterpreterError::MultipleGCodes);
    lineGroups_ |= bit;
}

void GCodeParser::SetLetterAndSend(char letter, double value)
{
    // The value is stored and sent as given: nothing is converted, checked or marked here, so
    // callers do that beforehand where they need it.
    privateView_->SetLetterVar(letter, value);
    CommandWord word(letter, -1);
    word.argument = value;
    target_->AddCmd(word); // SendCmd, without the call: several words a line
}

void GCodeParser::SetWordAndSend(char letter, int32_t number, double value)
{
    privateView_->SetWordVar(letter, number, value);
    CommandWord word(letter, number);
    word.argument = value;
    SendCmd(word);
}

void GCodeParser::SetWordUnbounded(char letter, double value)
{
    // SetWordChecked with no limits, where a finite value is never out of range.
    if (HasLetter(letter)) ThrowError(InterpreterError::SetTwice);
    MarkLetter(letter);
    if (!std::isfinite(value)) ThrowError(InterpreterError::OutOfRange);
    privateView_->SetLetterVar(letter, value);
}
