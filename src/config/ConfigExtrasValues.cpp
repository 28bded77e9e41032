/*
 * Moves the Extras settings between the general record and plain members that the page can edit.
 * Load fills the members and Store writes them back, so Load has to run first: a Store on a fresh
 * object would put the zero and false defaults into the record. Among the numbers only the CV
 * acceleration is worked out rather than copied, and it depends on the machine's XYZ
 * accelerations.
 */
#include "config/ConfigExtrasValues.h"

#include "core/GeneralConfig.h"
#include "machine/PathGeometry.h"

void ConfigExtrasValues::Load(const GeneralConfig& config)
{
    maxStopAngle = config.MaxStopAngle;
    trajectTol = config.TrajectTol;
    maxBendAngle = config.MaxBendAngle;
    centerTolerance = config.CenterTolerance;
    pwmFreq = config.PwmFreq;
    minS = config.MinS;
    maxS = config.MaxS;
    spindleDelay = config.SpindleDelay;
    spindleRamp = config.SpindleRamp;
    coolantDelay = config.CoolantDelay;
    defaultFeed = config.DefaultFeed;
    defaultRpm = config.DefaultRPM;
    sCurveTime = config.SCurveTime;
    sCurveRate = config.SCurveRate;
    sCurveSpeed = config.SCurveSpeed;
    cvAccLimited = config.CvAccLimited;
    // Needs cvAccLimited from the line before. With the box off the record's own number is passed
    // over, and Store later replaces it with the one held here.
    cvAcceler = cvAccLimited ? config.CvAcceler.Get() : GetMinXYZWorkAccel();
    // Applies to both sources: 900 with a smallest stop acceleration of 600 becomes 600, while 600
    // itself stays.
    if (const auto limited = LimitCvAcceleration(cvAcceler)) cvAcceler = *limited;
    displayF = config.DisplayF;
    // Fixed at loading: a later change of displayF does not alter it, and Store does not write it.
    overrideEditable = displayF;
    displayOvr = config.DisplayOvr;
    displayS = config.DisplayS;
    centerAbs = config.CenterAbs;
    defaultCv = config.DefaultCv;
    displayM4 = config.DisplayM4;
    ignoreD = config.IgnoreD;
    displayM7 = config.DisplayM7;
    hideZeroAll = config.HideZeroAll;
    invertPwm = config.InvertPwm;
    mistNozzles.Load(config.MistNozzles, static_cast<int>(MistNozzleEntries.size()));
}

void ConfigExtrasValues::Store(GeneralConfig& config) const
{
    config.MaxStopAngle = maxStopAngle;
    config.TrajectTol = trajectTol;
    config.MaxBendAngle = maxBendAngle;
    config.CvAccLimited = cvAccLimited;
    config.CvAcceler = cvAcceler;
    config.CenterTolerance = centerTolerance;
    config.CenterAbs = centerAbs;
    config.PwmFreq = pwmFreq;
    config.MinS = minS;
    config.MaxS = maxS;
    config.SpindleDelay = spindleDelay;
    config.SpindleRamp = spindleRamp;
    config.CoolantDelay = coolantDelay;
    config.DefaultFeed = defaultFeed;
    config.DefaultRPM = defaultRpm;
    config.DisplayF = displayF;
    config.DisplayS = displayS;
    config.DisplayOvr = displayOvr;
    config.InvertPwm = invertPwm;
    config.DefaultCv = defaultCv;
    config.DisplayM4 = displayM4;
    config.IgnoreD = ignoreD;
    config.DisplayM7 = displayM7;
    config.HideZeroAll = hideZeroAll;
    config.SCurveTime = sCurveTime;
    config.SCurveRate = sCurveRate;
    config.SCurveSpeed = sCurveSpeed;
    config.MistNozzles = mistNozzles.Store();
}

std::optional<double> ConfigExtrasValues::LimitCvAcceleration(double value)
{
    // Fetched at each call, not kept in the object.
    const double limit = GetMinXYZStopAccel();
    if (value > limit) return limit;
    return std::nullopt;
}
