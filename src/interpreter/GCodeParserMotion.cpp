// G actions, the modal G words, the motion output and the word and axis-limit checks of
// GCodeParser. Arcs, the tangential knife, drum engraving and the park move live in
// GCodeParserArcs.cpp; work offsets, homing, scaling, rotation and G92 in
// GCodeParserGActions.cpp.

#include "interpreter/GCodeParser.h"

#include "core/AxisIds.h"
#include "core/ErrorText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/MessageFormat.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "runctl/TextControl.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The lowest path speed of a feed move (units per second).
constexpr double MinPathSpeed = 0.01;
// F words are units per minute; moves take units per second.
constexpr double PerMinute = 0.016666666666666666;

bool IsAxisLetter(char c)
{
    return c == 'X' || c == 'Y' || c == 'Z' || c == 'A' || c == 'B' || c == 'C' || c == 'U' || c == 'V' || c == 'W';
}

} // namespace

// ---- G actions ------------------------------------------------------------------------

void GCodeParser::ExecuteGCode(int32_t action)
{
    if (action == 73 || action == 79 || (action >= 81 && action <= 89)) {
        // A drilling cycle's macro learns where it returns to: #0 the return mode (98 or
        // 99), #1 the Z at which the series of cycles began (the G98 level).
        if (IsCycle(action)) callArgs_ = {cycleReturnToR_ ? 99.0 : 98.0, cycleSeriesZ_};
        if (RunCodeMacro('G', action)) return;
        if (action != 84) ThrowError(InterpreterError::UnknownGCode);
    }
    // Where G53 stays selected, a line that selects it refuses its action before the
    // action moves anything.
    if (g53Pending_ && TheGeneralConfig.ModalG53 == 0) {
        LogMessage(LogTrajectoryMessage, "ExecuteGCode nonmodalG53");
        ThrowError(InterpreterError::ModalG53WithAction);
    }
    if (action >= 0 && action <= 3) offsetsUsed_ |= uint32_t{1} << offsetBit_;

    switch (action) {
    case 0:
        if (!IsTangentialTool())
            CheckRadiusCompOff(false);
        else if (!inToolMacro_)
            PrepareKnifeRapid();
        if (HasAxisWord()) AddLine(-1.0);
        break;
    case 1:
        if (IsTangentialTool() && !inToolMacro_ && !PrepareKnifeFeed()) break;
        if (HasAxisWord()) AddLine(privateView_->GetLetterVar('F') * PerMinute);
        break;
    case 2:
    case 3:
        if (HasAxisWord() || HasLetter('I') || HasLetter('J') || HasLetter('K')) {
            // Elsewhere P counts the turns of a helix; cut as one turn it would ramp down
            // several times as steep.
            if (HasLetter('P')) ThrowError(InterpreterError::ArcTurnCount);
            AddArc(action == 2);
        }
        break;
    case 4: Dwell(); break;
    case 10: SetWorkOffset(); break;
    case 28: MoveToParkPos(); break;
    case 51: SetScalingMode(true); break;
    case 52:
    case 74: HomeAxes(); break;
    case 63:
    case 65:
    case 66:
    case 84: CheckRadiusCompOff(false); break;
    case 68: SetRotationMode(true); break;
    case 80: Sync(); break;
    case 92: SetCurrentPosition(); break;
    default: ThrowError(InterpreterError::UnknownGCode);
    }

    if (g53Pending_) {
        LogMessage(LogTrajectoryMessage, "ExecuteGCode nonmodalG53");
        if (TheGeneralConfig.ModalG53 == 2) {
            LogMessage(LogTrajectoryMessage, "ExecuteGCode Set prevOffset");
            SelectOffset(g53PrevOffset_);
            ReadbackPos();
            g53Pending_ = false;
        }
        g53MotionDone_ = true;
    }
}

void GCodeParser::Dwell()
{
    // G4 stays the modal action, and a dwell moves nothing: an axis word after it (X2 on
    // the line after G4 P1) is refused rather than dropped.
    if (HasAxisWord()) ThrowError(InterpreterError::NoModalAction);
    CommandWord word('G', 4);
    if (HasLetter('P')) {
        word.argument = LetterVar('P');
        word.subCode = 1;
    } else {
        word.argument = LetterVar('H');
        word.subCode = HasLetter('H') ? 1 : 0;
    }
    if (HasKeyword(KwUntil)) {
        // The machine evaluates the condition while it waits; it must stay as it is
        // until the machine is done with it.
        word.condition = &condition_;
        SendCmd(word);
        WaitForMachine();
    } else {
        SendCmd(word);
    }
}

// ---- Modal words ----------------------------------------------------------------------

void GCodeParser::SendModalWord(int32_t g, bool on)
{
    CommandWord word('G', g);
    word.subCode = on ? 1 : 0;
    // The machine side sets its G variable from the argument: it carries the modal action
    // in force, so that a modal word never turns the following moves into another motion.
    word.argument = LetterVar('G');
    SendCmd(word);
}

void GCodeParser::SetModalFlag(int32_t bit, bool on, int32_t g)
{
    privateView_->SetFlag(bit, on);
    SendModalWord(g, on);
}

void GCodeParser::SetUnits(bool inch)
{
    unitFactor_ = inch ? MillimetresPerInch : 1.0;
    SetModalFlag(InchFlag, inch, 20);
}

void GCodeParser::SetIncremental(bool on)
{
    incremental_ = on;
    SetModalFlag(IncrementalFlag, on, 91);
}

void GCodeParser::SetPathMode(bool continuous)
{
    SetModalFlag(ContinuousPathMode, continuous, 62);
}

void GCodeParser::SetToolLengthOffset(bool on)
{
    WaitForMachine();
    SetModalFlag(ToolLengthOffsetFlag, on, 43);
    privateView_->UpdateOffset();
    ReadbackPos();
}

void GCodeParser::SelectOffset(int32_t g)
{
    LogMessage(LogAlwaysMessage, "SetOffset code=%d", g);
    privateView_->SetCurrOffsetFromFile(g - 53);
    SendModalWord(g, false);
    Sync();
    offsetBit_ = g - 53;
    ReadbackPos();
}

// ---- Motion ---------------------------------------------------------------------------

void GCodeParser::AddLine(double feed)
{
    const bool rapid = feed == -1.0;
    if (!rapid && !(feed >= MinPathSpeed)) ThrowError(InterpreterError::FeedTooSmall);
    if (HasLetter('I') || HasLetter('J') || HasLetter('K')) ThrowError(InterpreterError::IjkOnLine);
    Condition* condition = HasKeyword(KwUntil) ? &condition_ : nullptr;
    bool keepC = rapid && actionCode_ == 28;
    if (!rapid && !condition && IsTangentialTool() && !inToolMacro_) keepC = KnifeTurnBeforeLine();

    const int result = CheckLineKeepout(*privateView_, true, previousPos_, programmedPos_, !inToolMacro_);
    if (result != LimitOk) {
        const bool softLimit = result != InKeepout;
        if (!condition || !softLimit) {
            ReportMoveCheck(result, &programmedPos_);
        } else {
            // A probing move stops at the soft limit instead of failing.
            const Transformation& t = privateView_->GetCurrentTransformation();
            const AxisVector start = t.ToMachine(previousPos_);
            const AxisVector difference = t.ToMachine(programmedPos_) - start;
            double backward = 0.0;
            double forward = 0.0;
            GetSoftLimitDistance(*privateView_, start, difference, backward, forward);
            programmedPos_ = t.ToProgram(start + difference * forward);
        }
    }
    if (IsLogEnabled(LogTrajectoryDebug))
        LogMessage(LogTrajectoryDebug, "AddLine to X%1.3f Y%1.3f Z%1.3f C%1.3f rapid=%d", programmedPos_[0],
                   programmedPos_[1], programmedPos_[2], programmedPos_[5], rapid ? 1 : 0);
    target_->AddLine(programmedPos_, feed, rapid, condition, keepC);
    if (condition) {
        // The interpreter goes on from where the probing move stopped.
        Sync();
        if (GetErrorCode() == -102) ResetScan();
    }
}

void GCodeParser::ReportMoveCheck(int32_t result, const AxisVector* lineEnd)
{
    // "Ignore Z range during preview" spares the moves as well as the words.
    const bool zRange = result == 256 + 2 || result == 512 + 2;
    if (zRange && ExecLevel() <= ExecLevelPreview && TheGeneralConfig.ignoreZPreview) return;
    limitErrorOnLine_ = true;
    if (lineEnd && !(result & InKeepout) && previewErrorCount_ == 0) {
        // The end of the line beyond a soft limit (the axes the line names were tested as
        // words; this is one it keeps where the machine stands, outside its travel).
        const int32_t axis = result & 255;
        const double value = (*lineEnd)[axis];
        const double machine = privateView_->GetCurrentTransformation().ToMachine(*lineEnd)[axis];
        ShowAxisLimitMessage(axis, AxisNames[static_cast<size_t>(axis + 1)][0], value, machine - value,
                             (result & 256) != 0);
    }
    const Error_t error(InterpreterError::LimitError(result));
    if (ExecLevel() != ExecLevelPreview || TheGeneralConfig.StopOnError) ThrowError(error);
    if (previewErrorCount_++ == 0) {
        RecordPreviewError(error);
        previewErrorFlags_ = static_cast<uint32_t>(result);
    }
    if (!limitErrorOnPrevLine_) target_->SetViewFlag(true);
}

// ---- Word and axis-limit checks -------------------------------------------------------

void GCodeParser::SetWordChecked(char letter, double& value, double lower, double upper)
{
    if (HasLetter(letter)) ThrowError(InterpreterError::SetTwice);
    MarkLetter(letter);
    CheckWordRange(letter, value, lower, upper);
}

void GCodeParser::CheckWordRange(char letter, double& value, double lower, double upper)
{
    // The readers refuse what is no number (-1006); a value converted from inches, added
    // to the position or taken from the configuration can still overflow.
    if (!std::isfinite(value)) ThrowError(InterpreterError::OutOfRange);
    const bool below = value < lower;
    const bool above = value > upper;
    const bool ignoreZ = letter == 'Z' && ExecLevel() <= ExecLevelPreview && TheGeneralConfig.ignoreZPreview;
    if ((below || above) && !ignoreZ) {
        if (letter == 'F' || letter == 'S') {
            bool& shown = letter == 'F' ? feedClampShown_ : speedClampShown_;
            const bool show = !shown;
            shown = true;
            if (show || below) ShowRangeMessage(letter, value, above ? upper : lower, above);
            if (below) ThrowError(InterpreterError::OutOfRange);
            value = upper;
        } else if (IsAxisLetter(letter) && LineHasUntil()) {
            // A probing move may travel up to the limit it is heading for.
            const double current = LetterVar(letter);
            if (below && current > lower)
                value = lower;
            else if (above && current < upper)
                value = upper;
            else
                ThrowError(InterpreterError::OutOfRange);
        } else {
            if (previewErrorCount_ == 0) ShowRangeMessage(letter, value, above ? upper : lower, above);
            ThrowError(InterpreterError::OutOfRange);
        }
    }
    privateView_->SetLetterVar(letter, value);
}

bool GCodeParser::LineHasUntil() const
{
    if (HasKeyword(KwUntil)) return true;
    const char* line = GetText() ? GetText()->GetLine(GetCurrentLine()) : nullptr;
    if (!line) return false;
    const std::string_view text(line);
    constexpr std::string_view until = "UNTIL";
    for (size_t at = std::min(text.size(), static_cast<size_t>(std::max(GetColumn(), 0))); at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' || c == '\n') break;
        if (c == '(' || c == '"') {
            // A comment or a text: skipped; one still open at the end is the rest of the line.
            at = text.find(c == '(' ? ')' : '"', at + 1);
            if (at == std::string_view::npos) break;
        } else if (text.substr(at, until.size()) == until) {
            return true;
        }
    }
    return false;
}

void GCodeParser::ShowRangeMessage(char letter, double value, double limit, bool above)
{
    std::string pattern;
    if (TheGeneralConfig.DisplayInch && unitFactor_ > 1.0 && letter != 'S') {
        value /= MillimetresPerInch;
        limit /= MillimetresPerInch;
        pattern = above ? "%c=%1.5f is above upper limit of %1.5f" : "%c=%1.5f is below lower limit of %1.5f";
    } else {
        pattern = above ? "%c=%1.3f is above upper limit of %1.3f" : "%c=%1.3f is below lower limit of %1.3f";
    }
    Print(FormatMessage(Translate(pattern), {letter, value, limit}));
}

void GCodeParser::SetAxisWord(char letter, double value)
{
    MarkAxisWord(letter);
    ApplyAxisWord(letter, value);
}

bool GCodeParser::WrapsOntoDrum() const
{
    return TheMachineConfig.DrumEngraving && !inToolMacro_ && !inHomingMacro_;
}

void GCodeParser::MarkAxisWord(char letter)
{
    // On the drum the wrapped axis's word is the rotary axis's.
    if (WrapsOntoDrum()) letter = DrumWordLetter(letter);
    if (TheAxisAssignment.GetAxisOfLetter(letter) < 0) ThrowError(InterpreterError::AxisNotSupported);
    if (HasLetter(letter)) ThrowError(InterpreterError::SetTwice);
    MarkLetter(letter);
}

void GCodeParser::ApplyAxisWord(char letter, double value)
{
    // Rotary axes turn in degrees under G20 too; lengths, a length wrapped onto the drum
    // included, follow the units.
    if (letter != 'A' && letter != 'B' && letter != 'C') value *= unitFactor_;
    if (WrapsOntoDrum()) MapDrumAxisWord(letter, value);
    const int32_t axis = TheAxisAssignment.GetAxisOfLetter(letter);
    if (incremental_) {
        increments_[axis] = value;
        value += programmedPos_[axis];
    }
    // Overflowed on the way: out of every range, not a soft-limit case a preview tolerates.
    if (!std::isfinite(value)) ThrowError(InterpreterError::OutOfRange);
    if (privateView_->TransformationIsActive() || actionCode_ == 10 || actionCode_ == 92) {
        // An offset's value (G10, G92), or a target whose travel the transformation decides.
        privateView_->SetLetterVar(letter, value);
    } else {
        double offset = 0.0;
        double lower = 0.0;
        double upper = 0.0;
        privateView_->GetProgramLimits(axis, offset, lower, upper);
        if (value >= lower && value <= upper) {
            // Within its limits, where CheckWordRange does no more than this.
            privateView_->SetLetterVar(letter, value);
        } else {
            try {
                CheckWordRange(letter, value, lower, upper);
            } catch (const Error_t& error) {
                if (error.GetCode() != InterpreterError::OutOfRange) throw;
                HandleAxisLimitError(axis, letter, value, offset, error);
            }
        }
    }
    programmedPos_[axis] = value;
}

void GCodeParser::HandleAxisLimitError(int32_t axis, char letter, double value, double offset, const Error_t& error)
{
    const bool preview = ExecLevel() == ExecLevelPreview;
    limitErrorOnLine_ = true;
    if (preview && !limitErrorOnPrevLine_) target_->SetViewFlag(true);
    if (previewErrorCount_++ == 0) {
        const bool isAbove = value > privateView_->GetUpperLimit(axis) - offset;
        previewErrorFlags_ = static_cast<uint32_t>((isAbove ? 256 : 512) + axis);
        ShowAxisLimitMessage(axis, letter, value, offset, isAbove);
        if (!preview || TheGeneralConfig.StopOnError) throw error;
        RecordPreviewError(error);
    }
}

void GCodeParser::ShowAxisLimitMessage(int32_t axis, char letter, double value, double offset, bool above)
{
    const char sign = above ? '>' : '<';
    const double limit = above ? privateView_->GetUpperLimit(axis) : privateView_->GetLowerLimit(axis);
    const double scale = TheGeneralConfig.DisplayInch && unitFactor_ > 1.0 ? 1.0 / unitFactor_ : 1.0;
    const int32_t offsetNumber = privateView_->GetCurrTransNum();
    const bool lengthInZ = axis == 2 && privateView_->TestFlag(ToolLengthOffsetFlag);
    const double toolLength = lengthInZ ? privateView_->GetCurrToolLength() : 0.0;
    std::string offsetText;
    if (offsetNumber >= 1 && offsetNumber <= 6)
        offsetText = FormatMessage("+ offset (G%d) %1.3f ",
                                   {static_cast<int64_t>(53 + offsetNumber), (offset - toolLength) * scale});
    if (lengthInZ)
        Print(FormatMessage(Translate("%c=%1.3f %s+ tool length %1.3f = %1.3f %c axis limit %1.3f"),
                            {letter, value * scale, offsetText, toolLength * scale, (value + offset) * scale, sign,
                             limit * scale}));
    else
        Print(FormatMessage(Translate("%c=%1.3f %s= %1.3f %c axis limit %1.3f"),
                            {letter, value * scale, offsetText, (value + offset) * scale, sign, limit * scale}));
}

void GCodeParser::RecordPreviewError(const Error_t& error)
{
    SetErrorCode(error.GetCode());
    SetErrorLine(GetCurrentLine());
    int32_t line = 0;
    int32_t column = 0;
    int32_t length = 0;
    GetErrorPosition(line, column, length);
    message_ = FormatMessage(Translate("%s line %d column %d"),
                             {GetErrorText(error), static_cast<int64_t>(line), static_cast<int64_t>(column)});
}

bool GCodeParser::ShowPreviewErrors()
{
    if (previewErrorCount_ == 0) return true;
    std::string detail;
    if (previewErrorFlags_ & InKeepout) {
        detail = Translate("The toolpath collides with the ATC keepout area.\n");
    } else {
        const std::string side = Translate((previewErrorFlags_ & 512) ? "lower(1)" : "upper(1)");
        const std::string axis = TheAxisAssignment.GetAxisName(static_cast<int>(previewErrorFlags_ & 255));
        detail = FormatMessage(Translate("The toolpath was outside the %s limit of axis %s.\n"), {side, axis});
    }
    const std::string text =
        FormatMessage(Translate("During the last preview one or more errors occured.\n%sIt is recommended to adjust the "
                                "workpiece offset\nso that the toolpath fits within the limits.\nDo you wish to "
                                "continue regardless of the error?"),
                      {detail});
    return AskOperator({Translate("Range Error"), text});
}
