// Operator prompts of GCodeParser: ASKBOOL, ASKINT, ASKFLT, ASKMULTI with its ASKVAL
// lines, the breakpoint question of M0/M1, and the GUI side that shows a posted question
// and stores the answers.
//
// The interpreter runs on the back end's worker thread. It builds the question, posts it
// in PendingPrompt and sends M0: the machine pauses and holds the interpreter inside
// AddCmd until the GUI's poll has shown the question, stored the answers and resumed the
// run (or broken it off). Leaving AddCmd, however it is left, the interpreter clears the
// slot, so an answer shown after a stop is never written into a run that went on.

#include "interpreter/GCodeParser.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "interpreter/AskPrompt.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"

namespace {

// The texts of the comments "( ... )" of a stored line (up to its end), trimmed and joined
// by blanks; a comment still open at the line's end counts up to there.
std::string LineComments(const char* line)
{
    std::string comments;
    if (!line) return comments;
    const auto trimmed = [](std::string_view text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    const char* p = line;
    while (*p && *p != '\n' && *p != '\r') {
        if (*p++ != '(') continue;
        const char* start = p;
        while (*p && *p != ')' && *p != '\n' && *p != '\r') ++p;
        const std::string_view text = trimmed(std::string_view(start, static_cast<size_t>(p - start)));
        if (!text.empty()) comments += (comments.empty() ? "" : " ") + std::string(text);
        if (*p == ')') ++p;
    }
    return comments;
}

} // namespace

double GCodeParser::AskLetter(char letter) const
{
    // I and J hold lengths in millimetres after an inch program's G20; a prompt's buttons
    // and ranges are the numbers as written.
    return LetterVar(letter) / unitFactor_;
}

void GCodeParser::ExecuteAsk(int32_t keyword)
{
    switch (keyword) {
    case KwAskBool: {
        auto prompt = std::make_unique<AskPrompt>(AskPrompt::KindConfirm, Translate("Please confirm"), text_);
        const int buttons = HasLetter('I') ? TruncateToInt(AskLetter('I')) : 1;
        prompt->SetStyle(buttons == 0   ? AskPrompt::StyleOk
                         : buttons == 2 ? AskPrompt::StyleYesNoCancel
                                        : AskPrompt::StyleOkCancel);
        PendingPrompt.Replace(std::move(prompt), GetText());
        PostPrompt();
        break;
    }
    case KwAskInt:
    case KwAskFlt: {
        const int kind = keyword == KwAskInt ? AskPrompt::KindInteger : AskPrompt::KindDecimal;
        auto prompt = std::make_unique<AskPrompt>(kind, Translate("Enter number"), text_);
        if (HasLetter('I')) prompt->SetMin(AskLetter('I'), 0);
        if (HasLetter('J')) prompt->SetMax(AskLetter('J'), 0);
        prompt->SetValue(privateView_->GetVar(0), 0);
        PendingPrompt.Replace(std::move(prompt), GetText());
        PostPrompt();
        break;
    }
    case KwAskMulti: {
        const double announced = HasLetter('I') ? AskLetter('I') : 0.0;
        const int32_t count = TruncateToInt(announced);
        LogMessage(LogUserMessage, "ExecuteAskMulti num=%d", count);
        if (count < 0 || count > AskPrompt::MaxFields) ThrowError(InterpreterError::OutOfRange);
        auto prompt = std::make_unique<AskPrompt>(AskPrompt::KindMulti, promptTitle_, text_);
        prompt->SetSideText(promptText2_);
        prompt->SetPicture(promptText3_);
        PendingPrompt.Replace(std::move(prompt), GetText(), count);
        // Without values the picture and the texts are asked at once; otherwise the
        // question waits for its ASKVAL lines.
        if (count == 0) PostPrompt();
        break;
    }
    case KwAskVal: {
        const int32_t count = PendingPrompt.GetFieldCount();
        int index = -1;
        const bool pending = PendingPrompt.EditUnposted([&](AskPrompt& prompt) {
            if (prompt.GetKind() != AskPrompt::KindMulti || prompt.GetFieldCount() >= count) return;
            index = prompt.AddField(text_, false);
            if (HasLetter('I')) prompt.SetMin(AskLetter('I'), index);
            if (HasLetter('J')) prompt.SetMax(AskLetter('J'), index);
            prompt.SetValue(privateView_->GetWordVar('P', index), index);
        });
        if (!pending || index < 0) ThrowError(InterpreterError::AskValWithoutAskMulti);
        LogMessage(LogUserMessage, "ExecuteAskVal num=%d", count);
        if (index == count - 1) PostPrompt();
        break;
    }
    default: break;
    }
}

void GCodeParser::PostPrompt()
{
    PendingPrompt.Post(privateView_.get());
    try {
        SendCmd(CommandWord('M', 0));
    } catch (...) {
        PendingPrompt.Withdraw(GetText());
        throw;
    }
    PendingPrompt.Withdraw(GetText());
    RelightAfterWait();
}

void GCodeParser::PrepareBreakpointPrompt()
{
    // What the program tells the operator at its stop ("M0 (turn the part over)") comes
    // first.
    std::string message = Translate("Press OK to continue or Cancel to abort.");
    const std::string comments = GetText() ? LineComments(GetText()->GetLine(GetCurrentLine())) : std::string();
    if (!comments.empty()) message = comments + "\n\n" + message;
    PendingPrompt.Replace(std::make_unique<AskPrompt>(AskPrompt::KindConfirm, Translate("M0/M1 Breakpoint"), message),
                          GetText());
    PendingPrompt.Post(privateView_.get());
}

bool GCodeParser::ShowAskDialog()
{
    LogMessage(LogUserMessage, "ShowAskDialog num=%d", PendingPrompt.GetFieldCount());
    PendingPromptSlot::Taken taken = PendingPrompt.Take();
    if (!taken.prompt) return false;
    AskPrompt& prompt = *taken.prompt;
    const bool ok = prompt.Show();
    LogMessage(LogUserMessage, "ShowAskDialog ok=%d dialog=%p view=%p num=%d type=%d", ok ? 1 : 0,
               static_cast<void*>(&prompt), static_cast<void*>(taken.view), taken.fieldCount, prompt.GetKind());
    if (ok) {
        MachineState* views[] = {taken.view, attachedView_};
        const bool stored = PendingPrompt.StoreAnswers(taken.ticket, [&] {
            if (prompt.GetKind() == AskPrompt::KindMulti && taken.fieldCount > 0) {
                for (int i = 0; i < taken.fieldCount; ++i) {
                    const double v = prompt.GetValue(i);
                    for (MachineState* view : views)
                        if (view) view->SetWordVar('P', i, v);
                    LogMessage(LogUserMessage, "ShowAskDialog i=%d val=%f", i, v);
                }
            } else {
                // The number entered, or the confirmation's answer (also for a picture
                // question without values).
                const double v = prompt.GetValue(0);
                for (MachineState* view : views)
                    if (view) view->SetVar(0, v);
            }
        });
        if (!stored) LogMessage(LogUserMessage, "ShowAskDialog: the run no longer waits, answer dropped");
    }
    prompt.Clear();
    return ok;
}
