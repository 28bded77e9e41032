/*
 * Translates the safety settings between stored numbers and the page's flags and choices; a Load
 * followed by a Store can therefore change a number that the page cannot show.
 */
#include "config/ConfigSafetyValues.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"

void ConfigSafetyValues::Load(const GeneralConfig& general, const MachineConfig& machine)
{
    safeZLevel = machine.SafeZLevel;
    runFromRapid = machine.RunFromRapid;
    retractZ = general.RetractZ;
    saveZReset = general.SaveZReset;
    spindleOff = general.SpindleOff;
    coolantOff = general.CoolantOff;
    const int afterStop = general.HomeAfterStop;
    homeAfterStop = afterStop != 0;
    // 0 gives neither flag, 1 only the first, and 2 or more both.
    homeAfterStopAlways = afterStop > 1;
    enablePermanent = general.EnablePermanent;
    // Only 1 counts as on: a stored 2 loads as false and is written back as 0.
    redundantCircuit = general.RedundantCircuit == 1;
    reducedSpeed = general.ReducedSpeed;
    enforceSoftLimits = general.EnforceSoftLimits;
    const int warn = general.WarnHomeMode;
    // A stored 5 matches neither case and becomes WarnAtPowerUp.
    warnHome = warn == WarnWhenUnclear || warn == WarnNever ? warn : WarnAtPowerUp;
    const int doorMode = general.SafetyDoorMode;
    door = doorMode >= DoorFeedHold && doorMode <= DoorStopSlowJog ? doorMode : NoDoor;
    brakeDelay = general.BrakeDelay;
}

void ConfigSafetyValues::Store(GeneralConfig& general, MachineConfig& machine) const
{
    machine.SafeZLevel = safeZLevel;
    general.RetractZ = retractZ;
    general.SaveZReset = saveZReset;
    general.SpindleOff = spindleOff;
    general.CoolantOff = coolantOff;
    machine.RunFromRapid = runFromRapid;
    // The "always" choice counts only under its parent box: with homeAfterStop off, 0 is stored
    // even if homeAfterStopAlways is still set.
    general.HomeAfterStop = homeAfterStop ? (homeAfterStopAlways ? 2 : 1) : 0;
    general.EnablePermanent = enablePermanent;
    general.ReducedSpeed = reducedSpeed;
    general.EnforceSoftLimits = enforceSoftLimits;
    general.WarnHomeMode = warnHome;
    general.SafetyDoorMode = door;
    general.RedundantCircuit = redundantCircuit ? 1 : 0;
    general.BrakeDelay = brakeDelay;
}

std::optional<double> ConfigSafetyValues::SlowJogSpeed(double shown)
{
    // 0 or a negative number gives 1000, while 250 yields nothing and stays in the field.
    if (shown <= 0.0) return DefaultReducedSpeed;
    return std::nullopt;
}
