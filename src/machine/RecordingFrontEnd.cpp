/*
 * Turns each overridden front-end call into a Call entry, appends it to one list under a mutex,
 * and can render an entry as a line of text. Each override fills an entry from NewCall, which
 * stamps the operation and current line, and hands it to Record. Motion, command and wait calls
 * are recorded before the base class acts on them; line, machine-state and mode changes are
 * recorded after it. The remaining overrides only record. Readers get copies of the list, so they
 * can go through them without holding the lock.
 */
#include "machine/RecordingFrontEnd.h"

#include "core/NumberFormat.h"
#include "machine/MachineState.h"

#include <algorithm>

namespace {

std::string Number(double value)
{
    return DoubleToString(value, 4, true);
}

// The leading space lets callers append pieces without separators: Flag("cw", true) gives " cw=1".
std::string Flag(const char* name, bool on)
{
    return std::string(" ") + name + (on ? "=1" : "=0");
}

std::string Axes(const AxisVector& v)
{
    // The order of the letters must match the axis indices of AxisVector, and there must be at
    // least NumAxes of them, since the loop below indexes both with the same number.
    static const char letters[] = "XYZABCUVW";
    std::string text;
    for (int axis = 0; axis < NumAxes; ++axis) text += std::string(" ") + letters[axis] + Number(v[axis]);
    return text;
}

std::string Point(const char* name, const Point3D& p)
{
    return std::string(" ") + name + "=(" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z) + ")";
}

} // namespace

std::vector<RecordingFrontEnd::Call> RecordingFrontEnd::Calls() const
{
    // The returned copy is built before the lock is released, so a Record on another thread cannot
    // change the list halfway through.
    std::lock_guard lock(mutex_);
    return calls_;
}

// Filters under the same lock as Calls; an operation that never occurred gives an empty vector.
std::vector<RecordingFrontEnd::Call> RecordingFrontEnd::CallsOf(Op op) const
{
    std::lock_guard lock(mutex_);
    std::vector<Call> result;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result), [op](const Call& c) { return c.op == op; });
    return result;
}

void RecordingFrontEnd::ClearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The switch has no default, so a new Op needs its own case here; until then it prints as "?".
const char* RecordingFrontEnd::OpName(Op op)
{
    switch (op) {
    case Op::StartProgram: return "StartProgram";
    case Op::ResetRunFlags: return "ResetRunFlags";
    case Op::EndProgram: return "EndProgram";
    case Op::AddLine: return "AddLine";
    case Op::AddArc: return "AddArc";
    case Op::SetMotionStart: return "SetMotionStart";
    case Op::SetViewFlag: return "SetViewFlag";
    case Op::BeginRadiusComp: return "BeginRadiusComp";
    case Op::AddProgrammedLine: return "AddProgrammedLine";
    case Op::AddProgrammedArc: return "AddProgrammedArc";
    case Op::EndRadiusComp: return "EndRadiusComp";
    case Op::AddCmd: return "AddCmd";
    case Op::WaitIdle: return "WaitIdle";
    case Op::SetLine: return "SetLine";
    case Op::SetMachineState: return "SetMachineState";
    case Op::SetMaxRpm: return "SetMaxRpm";
    case Op::SetExecMode: return "SetExecMode";
    }
    return "?";
}

std::string RecordingFrontEnd::Describe(const Call& call)
{
    std::string text = "N" + std::to_string(call.line) + " " + OpName(call.op);
    switch (call.op) {
    case Op::StartProgram:
        text += " " + call.text;
        break;
    case Op::AddLine:
        // The condition pointer is only tested for null, never followed, so an entry can be
        // described after its condition is gone.
        text += Axes(call.target) + " F" + Number(call.value) + Flag("rapid", call.flag) + Flag("keepC", call.keepC) +
                (call.condition ? " until" : "");
        break;
    case Op::AddArc:
        text += Axes(call.target) + Point("centre", call.point) + " F" + Number(call.value) + " plane=" +
                std::to_string(call.number) + Flag("cw", call.flag);
        break;
    case Op::AddProgrammedLine:
        text += Axes(call.target);
        break;
    case Op::AddProgrammedArc:
        text += Axes(call.target) + Point("centre", call.point) + " plane=" + std::to_string(call.number) +
                Flag("cw", call.flag);
        break;
    case Op::SetMotionStart:
        text += Point("start", call.point) + " G" + std::to_string(call.number) + " tag=" + std::to_string(call.tag);
        break;
    case Op::SetViewFlag:
        text += Flag("flag", call.flag);
        break;
    case Op::AddCmd: {
        const CommandWord& w = call.word;
        // The one-character string is needed because adding a char to a literal would move the
        // pointer instead of appending. A zero code prints as '?', so no null character ends up in
        // the text.
        text += " " + std::string(1, w.code ? w.code : '?') + std::to_string(w.number) +
                " sub=" + std::to_string(w.subCode) + " arg=" + Number(w.argument) + " e1=" + Number(w.extra1) +
                " e2=" + Number(w.extra2) + (w.condition ? " until" : "");
        break;
    }
    case Op::SetLine:
    case Op::SetExecMode:
        text += " " + std::to_string(call.number);
        break;
    case Op::SetMaxRpm:
        text += " " + Number(call.value);
        break;
    case Op::SetMachineState:
        // Unlike the condition, the view is followed here, so it must still exist when the entry
        // is described. A null view prints as "none".
        text += " " + (call.view ? call.view->GetName() : std::string("none"));
        break;
    case Op::ResetRunFlags:
    case Op::EndProgram:
    case Op::BeginRadiusComp:
    case Op::EndRadiusComp:
    case Op::WaitIdle:
        break;
    }
    return text;
}

// The lock covers only the append and is released on return, so the base-class work that follows
// in some overrides runs without it.
void RecordingFrontEnd::Record(const Call& call)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

RecordingFrontEnd::Call RecordingFrontEnd::NewCall(Op op) const
{
    Call call;
    call.op = op;
    // GetLine is read here, so the moment an override calls NewCall decides which line the entry
    // carries.
    call.line = GetLine();
    return call;
}

void RecordingFrontEnd::StartProgram(const std::string& fileName)
{
    Call call = NewCall(Op::StartProgram);
    call.text = fileName;
    Record(call);
}

void RecordingFrontEnd::ResetRunFlags()
{
    Record(NewCall(Op::ResetRunFlags));
}

void RecordingFrontEnd::EndProgram()
{
    Record(NewCall(Op::EndProgram));
}

void RecordingFrontEnd::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC)
{
    Call call = NewCall(Op::AddLine);
    call.target = target;
    call.value = feed;
    call.flag = rapid;
    call.condition = condition;
    call.keepC = keepC;
    // Recorded before the base acts, so the entry is already in the list while the base handles
    // the move, and stays there if the base throws.
    Record(call);
    ImmediateFrontEnd::AddLine(target, feed, rapid, condition, keepC);
}

void RecordingFrontEnd::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                               bool clockwise)
{
    Call call = NewCall(Op::AddArc);
    call.target = target;
    call.point = centre;
    call.value = feed;
    call.number = normalAxis;
    call.flag = clockwise;
    Record(call);
    ImmediateFrontEnd::AddArc(target, centre, feed, normalAxis, clockwise);
}

void RecordingFrontEnd::SetMotionStart(const Point3D& start, int gNumber, int tag)
{
    Call call = NewCall(Op::SetMotionStart);
    call.point = start;
    call.number = gNumber;
    call.tag = tag;
    Record(call);
    ImmediateFrontEnd::SetMotionStart(start, gNumber, tag);
}

void RecordingFrontEnd::SetViewFlag(bool flag)
{
    Call call = NewCall(Op::SetViewFlag);
    call.flag = flag;
    Record(call);
}

void RecordingFrontEnd::BeginRadiusComp()
{
    Record(NewCall(Op::BeginRadiusComp));
}

void RecordingFrontEnd::AddProgrammedLine(const AxisVector& target)
{
    Call call = NewCall(Op::AddProgrammedLine);
    call.target = target;
    Record(call);
}

void RecordingFrontEnd::AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis,
                                         bool clockwise)
{
    Call call = NewCall(Op::AddProgrammedArc);
    call.target = target;
    call.point = centre;
    call.number = normalAxis;
    call.flag = clockwise;
    Record(call);
}

void RecordingFrontEnd::EndRadiusComp()
{
    Record(NewCall(Op::EndRadiusComp));
}

void RecordingFrontEnd::AddCmd(const CommandWord& word)
{
    Call call = NewCall(Op::AddCmd);
    call.word = word;
    Record(call);
    ImmediateFrontEnd::AddCmd(word);
}

void RecordingFrontEnd::WaitIdle()
{
    Record(NewCall(Op::WaitIdle));
    ImmediateFrontEnd::WaitIdle();
}

void RecordingFrontEnd::SetLine(std::int32_t line_)
{
    // The base runs first so that NewCall reads the line after the change; in the other order the
    // entry would be stamped with the previous line.
    FrontEnd::SetLine(line_);
    Call call = NewCall(Op::SetLine);
    call.number = line_;
    Record(call);
}

void RecordingFrontEnd::SetMachineState(MachineState* view_)
{
    FrontEnd::SetMachineState(view_);
    Call call = NewCall(Op::SetMachineState);
    // Only the pointer is kept; the list does not own the view or extend its life.
    call.view = view_;
    Record(call);
}

void RecordingFrontEnd::SetMaxRpm(double rpm)
{
    Call call = NewCall(Op::SetMaxRpm);
    call.value = rpm;
    Record(call);
}

void RecordingFrontEnd::SetExecMode(int mode)
{
    // The base goes first, so the entry appears only once the mode change has returned.
    ImmediateFrontEnd::SetExecMode(mode);
    Call call = NewCall(Op::SetExecMode);
    call.number = mode;
    Record(call);
}
