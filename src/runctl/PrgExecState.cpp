/*
 * Each transition replaces or extends one flags word through Set, and Refresh derives the button
 * call from that word by testing its bits in order of precedence. The stop line lives outside the
 * flags, so a transition that must forget it zeroes it separately.
 */
#include "runctl/PrgExecState.h"

PrgExecState::PrgExecState(ProgramStateButtons& buttons) : buttons_(buttons) { Refresh(); }

void PrgExecState::Set(std::int32_t flags)
{
    flags_ = flags;
    Refresh();
}

void PrgExecState::SetRunning()
{
    stopLine_ = 0;
    Set(Running);
}

void PrgExecState::SetStopped(std::int32_t line)
{
    stopLine_ = line;
    Set(Stopped);
}

void PrgExecState::SetMdi()
{
    savedFlags_ = flags_;
    Set(Mdi | Running);
}

void PrgExecState::EndMdi()
{
    if (flags_ & Mdi) Set(savedFlags_);
}

void PrgExecState::SetReady()
{
    stopLine_ = 0;
    Set(Ready);
}

void PrgExecState::SetLoaded() { Set(Ready); }

void PrgExecState::MarkMoved()
{
    if (flags_ & Stopped) Set(flags_ | Moved);
}

void PrgExecState::SelectLine()
{
    if (!(flags_ & Running)) Set(LineChosen | Stopped);
}

void PrgExecState::SetCompleted()
{
    stopLine_ = 0;
    Set(Completed);
}

void PrgExecState::Clear() { Set(0); }

void PrgExecState::Refresh()
{
    // The order decides: SelectLine sets LineChosen and Stopped together, so testing Stopped first
    // would offer a resume where the operator picked a line.
    if (flags_ & Running)
        buttons_.SetProgramState(ProgramStateButtons::StateStop, true);
    else if (flags_ & LineChosen)
        buttons_.SetProgramState(ProgramStateButtons::StateRunFrom, true);
    else if (flags_ & Stopped)
        buttons_.SetProgramState(ProgramStateButtons::StateResume, true);
    else
        buttons_.SetProgramState(ProgramStateButtons::StateStart, (flags_ & Ready) != 0);
}
