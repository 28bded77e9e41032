/*
 * Short-circuit evaluation keeps the questions in order, and a stored flag filters out repeated
 * states.
 */
#include "hwsetup/MaintenanceRequest.h"

bool MaintenanceRequest::Decide(bool enter, const std::function<bool()>& checkRight,
                                const std::function<bool()>& confirm)
{
    return enter && checkRight() && confirm();
}

bool MaintenanceRequest::Apply(bool on)
{
    if (on == active_) return false;
    active_ = on;
    return true;
}
