/*
 * Each PendantQueries call is decided by the fixed kind and touches at most one atomic, so no lock
 * is needed to keep fields in step.
 */
#include "input/USB_HandWheel.h"

int PendantQueries::GetDeviceClass() const
{
    return kind_ == AnalogeRC || kind_ == RemoteControl ? PendantRemoteControl : PendantHandwheel;
}

bool PendantQueries::IsWheelActive() const
{
    switch (kind_) {
    case XHC: return selector_.load() != XhcSelectorOff;
    case XHC04B: return selector_.load() != Xhc04bSelectorOff;
    case Vazirevur: return jogAnnounced_.load();
    default: return false;
    }
}

void PendantQueries::SetStepSize(double step)
{
    // For other kinds the shown step stays 0.0.
    if (kind_ == XHC) shownStep_.store(step);
}

bool NeedsRotarySwitchWarning(const USB_HandWheel& pendant)
{
    return pendant.GetDeviceClass() == PendantHandwheel && pendant.IsWheelActive();
}
