/*
 * Computes one axis from field texts in a single pass and returns texts again. CalculateDrive
 * reads and checks the drive train first, then the motor, because the later figures are built from
 * the gear ratio, the travel per revolution and the motor's torque, inertia and speed limit. A
 * refused field does not stop the pass: its value is still used, and Fixed turns an infinite or
 * undefined outcome into dashes. The catalogue functions produce texts for the same input fields,
 * so a chosen row and typed values take the same path.
 */
#include "hwsetup/DriveCalculation.h"

#include "core/Language.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>

// The catalogue's numbers are the single-precision constants of the motor and screw
// makers' sheets.
const std::array<StepperMotorData, 10> StepperMotorList = {{
    {"HS56-0818-03", "NEMA23", 56, 1.8, 300, 1.8, 1.8, 5.5, 1.1},
    {"HS56-1442-03", "NEMA23", 56, 1.8, 480, 4.2, 0.46, 2.2, 2},
    {"H7823-1741 Sanyo Denki", "60mm", 60, 1.8, 840, 4, 0.65, 2.4, 4},
    {"HS60-2150-03", "60mm", 60, 1.8, 840, 5, 0.52, 2, 3},
    {"HS86-3263-03", "NEMA32", 86, 1.8, 1600, 6.3, 0.36, 2.2, 4.5},
    {"SM2862-5255 Sanyo Denki", "NEMA32", 86, 1.8, 3000, 6, 0.36, 2.8, 7},
    {"SM2863-5255 Sanyo Denki", "NEMA32", 86, 1.8, 4500, 6, 0.46, 3.8, 9.2},
    {"HS86-5880-03", "NEMA32", 86, 1.8, 3200, 8, 0.42, 3.7, 8.2},
    {"SY42STH47", "NEMA17", 42, 1.8, 68, 1.68, 1.65, 2.8, 0.43},
    {"SY60STH86", "NEMA32", 86, 1.8, 840, 4.2, 0.65, 3.2, 3},
}};

const std::array<ServoMotorData, 8> ServoMotorList = {{
    {"Q2AA10150", 1500, 2000, 7.2, 20.5, 7990},
    {"R2AA06020FX", 200, 3000, 0.637, 2.2, 220},
    {"R2AA06020FC", 200, 3000, 0.637, 2.2, 220},
    {"R2AA06040FX", 400, 3000, 1.27, 4.8, 410},
    {"R2AA06040FC", 400, 3000, 1.27, 4.8, 410},
    {"R2AA08075FX", 750, 3000, 2.39, 8.5, 1800},
    {"R2AA08075FC", 750, 3000, 2.39, 8.5, 1800},
    {"G403-534 MOOG", 950, 6300, 1.65, 3, 390},
}};

const std::array<SpindleData, 30> SpindleList = {{
    {"6x2", 6, 2, 4.7},     {"8x2,5", 8, 2.5, 6.3},  {"10x2", 10, 2, 8.3},    {"10x3", 10, 3, 7.9},
    {"10x4", 10, 4, 7.4},   {"12x2", 12, 2, 9.9},    {"12x4", 12, 4, 9.4},    {"12x5", 12, 5, 9.3},
    {"14x4", 14, 4, 11.9},  {"16x2", 16, 2, 14.3},   {"16x4", 16, 4, 13.8},   {"16x5", 16, 5, 12.7},
    {"16x10", 16, 10, 12.6}, {"20x5", 20, 5, 16.7},  {"25x5", 25, 5, 21.7},   {"25x10", 25, 10, 20.5},
    {"25x20", 25, 20, 21.7}, {"25x25", 25, 25, 21.5}, {"32x5", 32, 5, 28.7},  {"32x10", 32, 10, 27.8},
    {"32x20", 32, 20, 27.5}, {"32x32", 32, 32, 28.4}, {"32x40", 32, 40, 26.9}, {"40x5", 40, 5, 36.7},
    {"40x10", 40, 10, 34},  {"40x20", 40, 20, 35.2}, {"40x40", 40, 40, 34.2}, {"50x10", 50, 10, 44},
    {"50x50", 50, 50, 43.5}, {"63x10", 63, 10, 57},
}};

namespace {

// The single-precision constants of the formulas and bounds.
constexpr double Pi = 3.14159274;
constexpr double TorqueShare = 0.699999988;
constexpr double SteelDensity = 7.80000019; // g/cm^3
constexpr double LowInertiaRatio = 0.800000012;
constexpr double Tenth = 0.100000001;
constexpr double Hundredth = 0.00999999978;

// The value as printf's "%.<decimals>f" writes it, "---" when it is no finite number.
std::string Fixed(double value, int decimals, const char* unit = "")
{
    if (!std::isfinite(value)) return "---";
    return FixedToString(value, decimals) + unit;
}

// Reads fields as numbers and records refusals. It holds references only, so the input and the
// result must outlive it. Refuse adds to both lists at once, so the hint at index k belongs to the
// refused field at index k; advice may be appended only after the last check.
class Checker {
public:
    Checker(const DriveInput& input, DriveResult& result) : input_(input), result_(result) {}

    double Real(DriveField field) const { return StringToDouble(input_.text[field]); }
    // Returned as double so that later divisions keep their fraction: 50 / 20 teeth must give 2.5,
    // not 2.
    double Integer(DriveField field) const { return StringToInt(input_.text[field]); }

    // Refuses the field when the value lies outside minimum..maximum.
    void Range(DriveField field, double value, double minimum, double maximum, const char* message)
    {
        if (value < minimum || value > maximum) Refuse(field, message);
    }
    void Refuse(DriveField field, const char* message)
    {
        result_.refused.push_back(field);
        result_.hints.push_back(Translate(message));
    }

private:
    const DriveInput& input_;
    DriveResult& result_;
};

} // namespace

// The order is that of FieldMotor1 to FieldMotor6, not that of the struct. The calculation reads
// these rounded texts, so the decimals chosen here limit its precision.
std::array<std::string, 6> StepperMotorTexts(const StepperMotorData& m)
{
    return {FixedToString(m.stepAngle, 1), FixedToString(m.torque, 3),     FixedToString(m.current, 2),
            FixedToString(m.resistance, 2), FixedToString(m.inductance, 2), FixedToString(m.inertia, 0)};
}

// Speed precedes power, the reverse of ServoMotorData, because FieldMotor1 is read as speed and
// FieldMotor2 as power.
std::array<std::string, 5> ServoMotorTexts(const ServoMotorData& m)
{
    return {FixedToString(m.speed, 1), FixedToString(m.power, 3), FixedToString(m.nominalTorque, 2),
            FixedToString(m.stallTorque, 2), FixedToString(m.inertia, 2)};
}

// Pitch comes second here, while DriveField lists the core diameter before the pitch, so these
// texts cannot be stored under consecutive field numbers.
std::array<std::string, 3> SpindleTexts(const SpindleData& s)
{
    return {FixedToString(s.diameter, 2), FixedToString(s.pitch, 2), FixedToString(s.coreDiameter, 2)};
}

// Lengths are in mm, masses in kg and rotor inertias in g cm^2. The figures in the comments below
// follow one axis: a 16x5 screw 1000 mm long with fixed - fixed bearings, moving 50 kg without a
// gear, driven by the HS56-1442-03 at 48 V with 10 microsteps.
DriveResult CalculateDrive(const DriveInput& in)
{
    DriveResult result;
    Checker check(in, result);
    auto& out = result.text;

    // The drive train.
    const double L = check.Real(FieldLength);
    const double D = check.Real(FieldDiameter);
    const double Dc = check.Real(FieldCoreDiameter);
    const double P = check.Real(FieldPitch);
    const double z = check.Integer(FieldBeltTeeth);
    const double b = check.Real(FieldBeltPitch);
    // Both drive types' fields are read above, but only those of the chosen type are checked, so a
    // leftover text of the other type refuses nothing.
    if (in.isScrewDrive) {
        check.Range(FieldLength, L, 10, 10000, "Wrong spindle length");
        check.Range(FieldDiameter, D, 3, 100, "Wrong spindle diameter");
        // The core must be strictly thinner than the screw. The negated form also refuses a NaN,
        // which a plain out-of-range test would let through.
        if (!(Dc >= 3 && Dc < D)) check.Refuse(FieldCoreDiameter, "Wrong spindle core diameter");
        check.Range(FieldPitch, P, 2, 50, "Wrong spindle pitch");
    } else {
        check.Range(FieldBeltTeeth, z, 5, 500, "Wrong belt pinion teeth");
        check.Range(FieldBeltPitch, b, 0.5, 30, "Wrong belt pitch");
    }
    const double m = check.Real(FieldWeight);
    check.Range(FieldWeight, m, Hundredth, 5000, "Wrong axis weight");
    // Stays 1 without a gear, so the formulas below need no separate case for it.
    double i = 1.0;
    if (in.hasGear) {
        const double z1 = check.Integer(FieldPinionTeeth);
        const double z2 = check.Integer(FieldGearTeeth);
        check.Range(FieldPinionTeeth, z1, 5, 500, "Wrong pinion teeth");
        check.Range(FieldGearTeeth, z2, 5, 500, "Wrong gear wheel");
        i = z2 / z1;
        out[ResultGearRatio] = Fixed(i, 3);
    }

    // The motor.
    const double steps = check.Integer(FieldSteps);
    double S = 0.0;       // steps per motor revolution
    double T = 0.0;       // usable torque
    double Jm = 0.0;      // rotor inertia
    double limit = 0.0;   // the motor's speed limit
    double nc = 0.0;      // corner speed
    double I = 0.0;
    double Lm = 0.0;
    double U = 0.0;
    if (in.isStepper) {
        check.Range(FieldSteps, steps, 1, 100000, "Wrong microsteps");
        const double alpha = check.Real(FieldMotor1);
        check.Range(FieldMotor1, alpha, Tenth, 90, "Wrong step angle");
        const double Th = check.Real(FieldMotor2);
        check.Range(FieldMotor2, Th, Hundredth, 100, "Wrong torque value");
        // The entered torque is divided by the root of 2 and then cut to 70 %: 2 N m leaves about
        // 0.99 N m.
        T = Th / std::sqrt(2.0) * TorqueShare;
        I = check.Real(FieldMotor3);
        check.Range(FieldMotor3, I, Tenth, 50, "Wrong current");
        check.Range(FieldMotor4, check.Real(FieldMotor4), Hundredth, 100, "Wrong resistance value");
        Lm = check.Real(FieldMotor5);
        check.Range(FieldMotor5, Lm, Hundredth, 100, "Wrong induction value");
        Jm = check.Real(FieldMotor6);
        check.Range(FieldMotor6, Jm, Tenth, 30000, "Wrong inertia");
        U = check.Real(FieldVoltage);
        check.Range(FieldVoltage, U, 12, 1000, "Wrong supply voltage");
        // 360 / 1.8 gives 200 full steps, times 10 microsteps 2000 steps per revolution. A servo
        // motor's encoder pulses already count per revolution.
        S = 360.0 / alpha * steps;
    } else {
        check.Range(FieldSteps, steps, 1, 20000000, "Wrong encoder pulses");
        check.Range(FieldMotor1, check.Real(FieldMotor1), 1, 100000, "Wrong nom rpm");
        const double Pw = check.Real(FieldMotor2);
        check.Range(FieldMotor2, Pw, 5, 30000, "Wrong power value");
        const double Tn = check.Real(FieldMotor3);
        check.Range(FieldMotor3, Tn, Hundredth, 100, "Wrong nom torque");
        const double Ts = check.Real(FieldMotor4);
        if (Ts < Hundredth || Ts > 1000 || Ts < Tn) check.Refuse(FieldMotor4, "Wrong stall torque");
        Jm = check.Real(FieldMotor5);
        check.Range(FieldMotor5, Jm, Tenth, 30000, "Wrong inertia");
        T = Tn;
        S = steps;
        // The limit follows from power and nominal torque, not from the entered rpm: 200 W at
        // 0.637 N m gives about 2998 rpm.
        limit = Pw / (2 * Pi * Tn) * 60;
    }
    const double s = check.Real(FieldBrakingSpace);
    if (in.withBraking && !(s >= 1)) check.Refuse(FieldBrakingSpace, "Wrong limit switch space.");

    // Resolution and critical speed.
    const double X = in.isScrewDrive ? P : z * b;
    out[ResultStepsPerMm] = Fixed(S * i / X, 4);
    double ncrit = 0.0;
    if (in.isScrewDrive) {
        // 12.7 / 1000^2 x 220000000 gives 2794 rpm; doubling the length quarters it. On a belt
        // ncrit stays 0 and the result entry stays empty.
        ncrit = Dc / (L * L) * in.bearingFactor;
        out[ResultCriticalRpm] = Fixed(ncrit, 0);
    }

    // Inertia ratio.
    double Js = 0.0;
    double rho = 0.0;
    if (in.isScrewDrive) {
        // D / 20 is the radius in cm and L / 10 the length in cm. The screw counts as a solid
        // steel cylinder of its outer diameter: about 1.57 kg, and Js about 0.50 kg cm^2.
        const double ms = (D / 20) * (D / 20) * Pi * (L / 10) * SteelDensity / 1000;
        Js = (D / 20) * (D / 20) * ms * 0.5;
        // The moved mass as an inertia at the screw, m x (P / 2 Pi)^2, divided by 100 to turn mm^2
        // into cm^2: about 0.32 kg cm^2.
        const double Jl = m / ((2 * Pi / P) * (2 * Pi / P)) / 100;
        // The load seen by the motor shrinks with the square of the ratio; Jm / 1000 brings the
        // rotor to kg cm^2. Here 0.82 / 0.48 gives about 1.71.
        rho = (Js + Jl) / (i * i) / (Jm / 1000);
    } else {
        const double Jl = m / ((2 * Pi / z / b) * (2 * Pi / z / b)) / 100;
        rho = Jl / (i * i) / (Jm / 1000);
    }
    out[ResultInertiaRatio] = Fixed(rho, 2);
    // From 0.8 up to and including 2 there is no advice. An undefined ratio fails both comparisons
    // and gives none either.
    if (rho > 2) {
        result.hints.push_back(Translate("Choosing a bigger motor or adding a gear box improves the acceleration."));
    } else if (rho < LowInertiaRatio) {
        result.hints.push_back(i != 1.0 ? Translate("You can decrease the Gear ratio to get a better performance.")
                                        : Translate("You can choose a smaller motor without loosing performance."));
    }

    // Corner speed.
    if (in.isStepper) {
        // 48 V, 4.2 A and 2.2 mH give about 992 rpm. This becomes the stepping motor's speed limit
        // below.
        nc = U / (2 * Pi * I * Lm) * 1200;
        out[ResultCornerRpm] = Fixed(nc, 0);
        if (ncrit > nc) result.hints.push_back(Translate("A higher supply voltage can improve the max. speed."));
        limit = nc;
    }

    // Equivalent mass, feed force.
    const double w = 2 * Pi / X * 10;
    // The rotor turns i times as often as the screw, so only its share carries i * i. Here 50 +
    // 75.8 + 79.3 gives about 205 kg.
    const double M = in.isScrewDrive ? m + i * i * w * w * Jm / 1000 + w * w * Js : m + i * i * w * w * Jm / 1000;
    // X in mm brings the factor 1000 into 2000 * Pi, so the force is in N: about 995 with 80 %
    // efficiency.
    const double F = T / X * 2000 * Pi * in.driveEfficiency * in.gearEfficiency * i;

    // Speed, pulse frequency, velocity: the motor turns i times per revolution of the
    // screw, whose critical speed bounds it.
    const double motorSpeed = in.isScrewDrive ? std::min(limit, ncrit * i) : limit;
    // Steps per minute over 60000 are steps per millisecond, that is kHz: 2000 x 992 / 60000 gives
    // about 33, which triggers the advice below.
    const double f = S * motorSpeed / 60000;
    const double v = motorSpeed * X / i;
    out[ResultPulseFrequency] = Fixed(f, 2, " kHz");
    out[ResultMaxVelocity] = Fixed(v, 0, " mm/min");
    if (f > 25) result.hints.push_back(Translate("Check if your motor driver supports the pulse frequency."));

    // Acceleration and braking.
    const double a = F / M * 1000;
    out[ResultAcceleration] = Fixed(a, 0);
    if (in.withBraking) out[ResultBrakingVelocity] = Fixed(60 * std::sqrt(a * s), 0, " mm/min");
    // Computed in m/s and m/s^2, then turned back to mm: 4960 mm/min at about 4850 mm/s^2 needs
    // about 0.70 mm.
    const double d = (v / 60000) * (v / 60000) * 0.5 / (a / 1000) * 1000;
    out[ResultBrakingDistance] = Fixed(d, 2, " mm");
    return result;
}
