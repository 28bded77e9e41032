/*
 * Applies queued changes of the machine state to a view. A change is taken from the shared pool,
 * filled with a command word, executed on a view and given back with Dispose. Execute handles what
 * needs the change's own data, such as the start of a motion, and passes the word on to
 * ExecuteStateChange. That function sorts by code letter and sets flags, offsets, tool or
 * variables in the view, and it can also be used with a bare word.
 */
#include "machine/StateChange.h"

#include "core/Assert.h"
#include "core/Error_t.h"
#include "core/Logging.h"
#include "machine/CallBackHook.h"
#include "machine/MachineState.h"
#include "machine/StateChangePool.h"

#include <chrono>

namespace {

// Lower-case z is the one small letter that has a variable; the others are ignored by the caller.
bool IsAddressLetter(char code)
{
    return (code >= 'A' && code <= 'Z') || code == 'z';
}

void ExecuteGCode(MachineState& view, const CommandWord& word)
{
    const bool on = word.subCode != 0;
    // The name is built only when the log will show it. The G60 case logs at another level and
    // therefore fetches the name itself.
    const std::string name = IsLogEnabled(LogOffsetsInfo) ? view.GetName() : std::string();
    switch (word.number) {
    // These store the number itself as the G variable, while most of the other cases store the
    // argument.
    case 2:
    case 3:
        LogMessage(LogOffsetsInfo, "ExecuteStateChange target=%s %lX G=%d a=%f", name.c_str(),
                   static_cast<unsigned long>(view.GetFlags()), word.number, word.argument);
        view.SetLetterVar('G', word.number);
        return;
    case -1:
        LogMessage(LogOffsetsInfo, "ExecuteStateChange target=%s %lX G=%d a=%f", name.c_str(),
                   static_cast<unsigned long>(view.GetFlags()), word.number, word.argument);
        view.SetLetterVar('G', word.argument);
        return;
    case 20:
        view.SetFlagFromWord(InchFlag, word);
        break;
    case 43:
        view.SetFlagFromWord(ToolLengthOffsetFlag, word);
        view.UpdateOffset();
        break;
    case 51:
        view.SetFlagFromWord(ScaledFlag, word);
        break;
    // G53 gives index 0 and G54 to G59 give 1 to 6, the full range of transformations.
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        view.SetCurrOffsetFromFile(word.number - 53);
        break;
    case 60:
        // Would select transformation 7, which does not exist; the interpreter never
        // queues it, so one arriving here is a fault of its producer.
        LogMessage(LogAlwaysError, "ExecuteStateChange target=%s refused G60", view.GetName().c_str());
        ReportAssertFailure(__FILE__, __LINE__, __func__, "index >= 0 && index <= 6",
                            "G60 selects no transformation");
        return;
    case 62:
        view.SetFlagFromWord(ContinuousPathMode, word);
        break;
    case 68:
        view.SetFlagFromWord(RotatedFlag, word);
        break;
    case 69:
        // Returns without touching the G variable, unlike the cases that leave the switch by
        // break.
        view.SetCurrTransLevel(on, false);
        return;
    case 91:
        view.SetFlagFromWord(IncrementalFlag, word);
        break;
    case 95:
        view.SetFlagFromWord(G95Flag, word);
        break;
    case 97:
        view.SetFlagFromWord(G97Flag, word);
        break;
    default:
        // A number without a case of its own sets the G variable to -1 and drops the argument.
        view.SetLetterVar('G', -1);
        return;
    }
    view.SetLetterVar('G', word.argument);
}

void ExecuteMCode(MachineState& view, const CommandWord& word)
{
    LogMessage(LogOffsetsInfo, "Execute MCode %d", word.number);
    switch (word.number) {
    case 3:
        // The two direction flags exclude each other, so each direction clears the other one and
        // M5 clears both.
        view.SetFlag(SpindleCwFlag);
        view.ClearFlag(SpindleCcwFlag);
        break;
    case 4:
        view.SetFlag(SpindleCcwFlag);
        view.ClearFlag(SpindleCwFlag);
        break;
    case 5:
        view.ClearFlag(SpindleCwFlag);
        view.ClearFlag(SpindleCcwFlag);
        break;
    case 6:
    case 66:
        // The tool data comes from variables 920, 921 and 925, not from the word, so the changes
        // that set them have to be executed before this one. The first two are cut to whole
        // numbers.
        view.SetCurrTool(static_cast<int>(view.GetVar(920)), static_cast<int>(view.GetVar(921)), view.GetVar(925));
        view.UpdateToolOffset();
        break;
    case 7:
        view.SetFlag(CoolantM7Flag);
        break;
    case 8:
        view.SetFlag(CoolantM8Flag);
        break;
    case 9:
        // M7 and M8 set separate flags that may both be on; M9 ends both.
        view.ClearFlag(CoolantM7Flag);
        view.ClearFlag(CoolantM8Flag);
        break;
    case 14:
        view.SetFlag(PenDownFlag);
        break;
    case 15:
        view.ClearFlag(PenDownFlag);
        break;
    case 50:
        view.SetFlagFromWord(M50Flag, word);
        break;
    case 51:
        view.SetFlagFromWord(M51Flag, word);
        break;
    case 53:
        view.SetFlagFromWord(DeferredBreakMode, word);
        break;
    default:
        break;
    }
}

// L49: surface mapping of the selected work offset; G53 is never mapped.
void ExecuteSurfaceMapping(MachineState& view, const CommandWord& word)
{
    // Transformation 0 is G53, so a request to switch on while it is selected becomes a request to
    // switch off.
    const bool on = view.GetCurrTransNum() >= 1 && word.subCode != 0;
    Transformation& current = view.GetCurrentTransformation();
    current.SetMapping(on);
    // The flag and the view follow what the transformation reports after the call, not what was
    // asked for, so the three cannot disagree if it declines the mapping.
    view.SetFlag(MappedFlag, current.IsMapped());
    view.SetSurfaceMapping(current.IsMapped());
    view.SetOffsetsDirty();
}

} // namespace

StateChange::StateChange()
{
    // -1 means that the word has no number: a P word then sets the letter variable, and a G word
    // stores its argument.
    word.number = -1;
}

void StateChange::Init()
{
    GetStateChangePool().Init();
}

StateChange* StateChange::GetNew()
{
    return GetStateChangePool().Take(true);
}

StateChange* StateChange::TakeNew(CallBackHook* hook, std::int32_t line)
{
    return GetStateChangePool().TakeWaiting(hook, line, std::chrono::milliseconds(PoolWaitStepMs));
}

// Copies the whole word, including number and sub-code; the change's other fields are left to the
// caller.
StateChange* StateChange::NewCopy(const CommandWord& word, CallBackHook* hook, std::int32_t line)
{
    StateChange* change = TakeNew(hook, line);
    change->word = word;
    return change;
}

// Fills only the code and the argument; number and sub-code stay as the pool delivered them.
StateChange* StateChange::NewCode(char code, double argument, CallBackHook* hook, std::int32_t line)
{
    StateChange* change = TakeNew(hook, line);
    change->word.code = code;
    change->word.argument = argument;
    return change;
}

int StateChange::GetFreeCount()
{
    return GetStateChangePool().GetFreeCount();
}

// The object goes back to the pool and may be handed out again, so the caller must not use the
// pointer afterwards.
void StateChange::Dispose()
{
    GetStateChangePool().Dispose(this);
}

// Does not give the change back; that stays with the caller, who can execute the same change on
// several views before disposing of it.
void StateChange::Execute(MachineState& view)
{
    if (IsLogEnabled(LogOffsetsInfo)) {
        if (&view == RealState) {
            LogMessage(LogOffsetsInfo, "StateChange::Execute (actState) t=%d code=%c num=%d arg=%f", serial, word.code,
                       word.number, word.argument);
            if (word.code == '#' && word.number == 920) LogMessage(LogOffsetsInfo, "StateChange #920 !!!");
        } else {
            LogMessage(LogOffsetsInfo, "StateChange::Execute (%p) t=%d code=%c num=%d arg=%f",
                       static_cast<void*>(&view), serial, word.code, word.number, word.argument);
        }
    }
    if (word.code == 'G' && word.number >= 1 && word.number <= 3) {
        LogMessage(LogOffsetsInfo, "StateChange::Execute G1-G3!!! target=%s start=(%f,%f,%f)", view.GetName().c_str(),
                   start[0], start[1], start[2]);
        // The start point and the tag belong to the change and not to the word, so they are passed
        // on here. Execution then continues below, where the G variable is set as well.
        view.SetMotionStart(Point3D::FromAxes(start), tag);
    } else if (word.code == 'b') {
        LogMessage(LogOffsetsInfo, "SetBacklashOffset signs=%x", static_cast<unsigned>(word.number));
        // The number is used as a set of bits, hence the conversion to unsigned. This code ends
        // here because ExecuteStateChange has no effect for it.
        view.SetBacklashSigns(static_cast<uint32_t>(word.number));
        return;
    }
    ExecuteStateChange(view, word);
}

void ExecuteStateChange(MachineState& view, const CommandWord& word)
{
    switch (word.code) {
    case '#':
        view.SetWordVar('#', word.number, word.argument);
        if (word.number >= 901 && word.number <= 950)
            LogMessage(LogOffsetsInfo, "ExecuteStateChange target=%s #=%d val=%f", view.GetName().c_str(), word.number,
                       word.argument);
        return;
    case 'G':
        ExecuteGCode(view, word);
        return;
    case 'L':
        // Any other L number is ignored and sets no variable.
        if (word.number == 49) ExecuteSurfaceMapping(view, word);
        return;
    case 'M':
        ExecuteMCode(view, word);
        return;
    case 'P':
        // A number from 0 up selects an indexed P variable; a negative one means the plain letter
        // P.
        if (word.number >= 0)
            view.SetWordVar('P', word.number, word.argument);
        else
            view.SetLetterVar('P', word.argument);
        return;
    case 'T':
        // Stores the argument without changing the tool; SetCurrTool is called for M6 and M66.
        view.SetLetterVar('T', word.argument);
        LogMessage(LogOffsetsInfo, "ExecuteStateChange target=%s T=%f", view.GetName().c_str(), word.argument);
        return;
    default:
        // Any other code that names a letter sets that letter's variable; other codes
        // ('b', lower-case motion codes) have no variable.
        if (IsAddressLetter(word.code)) view.SetLetterVar(word.code, word.argument);
        return;
    }
}
