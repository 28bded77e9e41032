/*
 * Runs motion without time: a line or an arc is reduced to its end point, turned into machine
 * coordinates and stored under the mutex, while commands act on the attached view. A move leaves
 * the view's own program position alone, so a caller that wants to read it there must call
 * WaitIdle first.
 */
#include "machine/ImmediateFrontEnd.h"

#include "machine/MachineState.h"
#include "machine/StateChange.h"

void ImmediateFrontEnd::AddLine(const AxisVector& target, double, bool, Condition*, bool)
{
    MoveTo(target);
}

void ImmediateFrontEnd::AddArc(const AxisVector& target, const Point3D&, double, int, bool)
{
    MoveTo(target);
}

void ImmediateFrontEnd::SetMotionStart(const Point3D& start, int gNumber, int tag)
{
    if (view) {
        view->SetMotionStart(start, tag);
        view->SetLetterVar('G', gNumber);
    }
}

void ImmediateFrontEnd::AddCmd(const CommandWord& word)
{
    if (view) {
        ExecuteStateChange(*view, word);
        view->SetCurrLine(GetLine());
    }
}

void ImmediateFrontEnd::WaitIdle()
{
    // Converts with the transformation selected now, which a command since the last move may have
    // changed.
    if (view) view->SetPosition(view->GetCurrentTransformation().ToProgram(GetPosition()));
}

void ImmediateFrontEnd::SetExecMode(int mode)
{
    execMode_ = mode;
}

int ImmediateFrontEnd::GetExecMode()
{
    return execMode_;
}

AxisVector ImmediateFrontEnd::GetPosition()
{
    // Copying under the lock keeps a reader from mixing the axes of two moves.
    std::lock_guard lock(mutex_);
    return position_;
}

AxisVector ImmediateFrontEnd::ToMachine(const AxisVector& program) const
{
    return view ? view->GetCurrentTransformation().ToMachine(program) : program;
}

void ImmediateFrontEnd::MoveTo(const AxisVector& programTarget)
{
    MoveToMachine(ToMachine(programTarget));
}

void ImmediateFrontEnd::MoveToMachine(const AxisVector& machineTarget)
{
    SetMachinePosition(machineTarget);
    if (view) view->SetCurrLine(GetLine());
}

void ImmediateFrontEnd::SetMachinePosition(const AxisVector& machine)
{
    std::lock_guard lock(mutex_);
    position_ = machine;
}
