/*
 * Works out when height control switches on or off as program, torch and enable events arrive. The
 * torch and enable flags live in the view, so TorchOn finds an earlier enable there and SetEnable
 * finds a torch already burning. BeginProgram has to come before either, since nothing turns
 * active until it has run.
 */
#include "machine/ThcState.h"

#include "machine/MachineState.h"

// Every operation works without a view as well (a stage not yet attached): the flags it
// would keep read as clear.

void ThcState::BeginProgram()
{
    allowed = true;
    enabled = false;
}

void ThcState::EndProgram()
{
    allowed = false;
    active = false;
    enabled = view && view->TestFlag(ThcEnableFlag);
}

bool ThcState::TorchOn()
{
    const bool wasActive = active;
    if (view) view->SetFlag(TorchOnFlag);
    if (view && view->TestFlag(ThcEnableFlag) && allowed) {
        enabled = true;
        active = true;
        changed = true;
    }
    // A second TorchOn while control is active gives false, so the caller sees only the switch
    // from off to on.
    return !wasActive && active;
}

void ThcState::TorchOff()
{
    if (view) view->ClearFlag(TorchOnFlag);
    if (allowed) enabled = false;
    active = false;
}

bool ThcState::SetEnable(bool on)
{
    if (view) view->SetFlag(ThcEnableFlag, on);
    enabled = on;
    if (!allowed) return false;
    if (on && view && view->TestFlag(TorchOnFlag) && !active) {
        active = true;
        return true;
    }
    if (!on && active) {
        active = false;
        return true;
    }
    return false;
}

bool ThcState::TakeChanged()
{
    return changed.exchange(false);
}
