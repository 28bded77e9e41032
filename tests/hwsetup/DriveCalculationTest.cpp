// The drive calculator's figures for the worked stepping-motor example to the last digit,
// with braking and a gear stage, the bounds of the checks, the order of the hints, and
// the results that refused inputs leave undefined.

#include "hwsetup/DriveCalculation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stepping motor row 1 and the screw of the row as the dialog shows them, nothing typed.
DriveInput CatalogueChoice(size_t screwRow)
{
    // The six motor texts go into consecutive fields, so FieldMotor1 to FieldMotor6 must stay
    // adjacent and in the order of StepperMotorTexts: f = 5 puts the inertia "300" into
    // FieldMotor6. Length, weight, microsteps and voltage stay empty here.
    DriveInput in;
    const auto motor = StepperMotorTexts(StepperMotorList[0]);
    for (int f = 0; f < 6; ++f) in.text[FieldMotor1 + f] = motor[static_cast<size_t>(f)];
    // Rows count from 1 and the list from 0: row 12 reads SpindleList[11], the 16x5 screw. A row
    // of 0 would wrap round to a huge index.
    const auto screw = SpindleTexts(SpindleList[screwRow - 1]);
    in.text[FieldDiameter] = screw[0];
    in.text[FieldPitch] = screw[1];
    in.text[FieldCoreDiameter] = screw[2];
    return in;
}

// Stepping motor row 1, 8 microsteps, 48 V, ball screw 16x5 of 1000 mm fixed - fixed,
// 50 kg, no gear, no braking.
DriveInput WorkedExample()
{
    DriveInput in = CatalogueChoice(12);
    in.text[FieldLength] = "1000";
    in.text[FieldWeight] = "50";
    in.text[FieldSteps] = "8";
    in.text[FieldVoltage] = "48";
    return in;
}

// Keeps a result that was never written apart from one shown as "---": the missing one becomes a
// text that equals no expected figure and that std::stod rejects with an exception, so either use
// fails the test.
std::string ShownResult(const DriveResult& r, DriveResultField field)
{
    return r.text[field].value_or("(not written)");
}

TEST(DriveCalculation, CatalogueTextsAsTheDialogShowsThem)
{
    // CatalogueChoice feeds these very texts into the calculation, so a changed number of decimals
    // here can also move the figures of the worked example.
    EXPECT_EQ(StepperMotorTexts(StepperMotorList[0]),
              (std::array<std::string, 6>{"1.8", "1.100", "1.80", "1.80", "5.50", "300"}));
    EXPECT_EQ(ServoMotorTexts(ServoMotorList[0]),
              (std::array<std::string, 5>{"2000.0", "1500.000", "7.20", "20.50", "7990.00"}));
    EXPECT_EQ(SpindleTexts(SpindleList[0]), (std::array<std::string, 3>{"6.00", "2.00", "4.70"}));
    EXPECT_STREQ(SpindleList[11].name, "16x5");
}

TEST(DriveCalculation, WorkedExampleToTheLastDigit)
{
    DriveInput in = WorkedExample();
    DriveResult r = CalculateDrive(in);
    EXPECT_TRUE(r.refused.empty());
    // A step angle of 1.8 degrees gives 200 full steps a turn; times 8 microsteps and divided by
    // the 5 mm pitch, that is 320 steps per mm.
    EXPECT_EQ(ShownResult(r, ResultStepsPerMm), "320.0000");
    EXPECT_EQ(ShownResult(r, ResultCriticalRpm), "2794");
    EXPECT_EQ(ShownResult(r, ResultInertiaRatio), "2.73");
    // The next three figures hang together: 926 turns a minute times 5 mm is 4630 mm/min, and 926
    // x 1600 steps / 60 is 24.69 kHz. The critical speed of 2794 lies well above, so the motor
    // sets the limit.
    EXPECT_EQ(ShownResult(r, ResultCornerRpm), "926");
    EXPECT_EQ(ShownResult(r, ResultPulseFrequency), "24.69 kHz");
    EXPECT_EQ(ShownResult(r, ResultMaxVelocity), "4630 mm/min");
    EXPECT_EQ(ShownResult(r, ResultAcceleration), "3099");
    // Speed squared over twice the acceleration: 4630 mm/min is 77.2 mm/s, and 77.2 x 77.2 / (2 x
    // 3099) gives 0.96 mm.
    EXPECT_EQ(ShownResult(r, ResultBrakingDistance), "0.96 mm");
    // Without braking or a gear these two results stay unset rather than holding an empty or zero
    // text.
    EXPECT_FALSE(r.text[ResultBrakingVelocity].has_value());
    EXPECT_FALSE(r.text[ResultGearRatio].has_value());
    EXPECT_EQ(r.hints, (std::vector<std::string>{"Choosing a bigger motor or adding a gear box improves the acceleration.",
                                                 "A higher supply voltage can improve the max. speed."}));

    in.withBraking = true;
    in.text[FieldBrakingSpace] = "10";
    // The figure matches 60 x sqrt(3099 x 10), so the 10 mm cover speeding up as well as braking;
    // braking alone would allow about 14937 mm/min.
    EXPECT_EQ(ShownResult(CalculateDrive(in), ResultBrakingVelocity), "10562 mm/min");
}

// With a gear stage the resolution doubles, and velocity = frequency x 60000 / steps per
// mm still holds.
TEST(DriveCalculation, GearStageKeepsVelocityConsistentWithFrequency)
{
    for (const char* length : {"1000", "400"}) { // critical speed limiting, then the motor
        DriveInput in = WorkedExample();
        in.text[FieldLength] = length;
        in.hasGear = true;
        in.gearEfficiency = TransmissionEfficiencies[0];
        in.text[FieldPinionTeeth] = "20";
        in.text[FieldGearTeeth] = "40";
        const DriveResult r = CalculateDrive(in);
        EXPECT_TRUE(r.refused.empty());
        // 40 teeth over 20 give the ratio 2, which turns the 320 steps per mm of the worked
        // example into 640.
        EXPECT_EQ(ShownResult(r, ResultGearRatio), "2.000");
        EXPECT_EQ(ShownResult(r, ResultStepsPerMm), "640.0000");
        // std::stod stops at the unit, so "24.69 kHz" is read as 24.69.
        const double f = std::stod(ShownResult(r, ResultPulseFrequency));
        const double v = std::stod(ShownResult(r, ResultMaxVelocity));
        // The tolerance covers the rounding of both texts: 0.005 kHz is worth 0.47 mm/min at 640
        // steps per mm, and the velocity in whole mm/min adds up to 0.5.
        EXPECT_NEAR(v, f * 60000 / 640, 1.0) << length;
    }
}

TEST(DriveCalculation, BoundsOfTheChecks)
{
    struct Case {
        const char* name;
        DriveField field;
        const char* text;
        bool refused;
    };
    // Each text replaces one field of the worked example. The lower bounds differ by field: 0.1 is
    // already refused for step angle, current and inertia, while 0.01 passes for torque,
    // resistance, inductance and weight. The core must be strictly thinner than the 16 mm screw.
    const std::vector<Case> cases = {
        {"step angle 0.1", FieldMotor1, "0.1", true},      {"current 0.1", FieldMotor3, "0.1", true},
        {"inertia 0.1", FieldMotor6, "0.1", true},         {"torque 0.01", FieldMotor2, "0.01", false},
        {"resistance 0.01", FieldMotor4, "0.01", false},   {"inductance 0.01", FieldMotor5, "0.01", false},
        {"weight 0.01", FieldWeight, "0.01", false},       {"core = diameter", FieldCoreDiameter, "16", true},
        {"core just below", FieldCoreDiameter, "15.99", false}, {"weight empty", FieldWeight, "", true},
        {"microsteps 100001", FieldSteps, "100001", true}, {"voltage 12", FieldVoltage, "12", false},
    };
    for (const Case& c : cases) {
        DriveInput in = WorkedExample();
        in.text[c.field] = c.text;
        const DriveResult r = CalculateDrive(in);
        // Looks only for the changed field, so a further refusal caused by the same value would
        // not matter here.
        const bool refused = std::find(r.refused.begin(), r.refused.end(), c.field) != r.refused.end();
        EXPECT_EQ(refused, c.refused) << c.name;
        // Every result is still written.
        EXPECT_TRUE(r.text[ResultAcceleration].has_value()) << c.name;
    }
    // The braking space: 1 accepted, 0.99 refused.
    DriveInput in = WorkedExample();
    in.withBraking = true;
    for (const auto& [text, refused] : std::vector<std::pair<const char*, bool>>{{"1", false}, {"0.99", true}}) {
        in.text[FieldBrakingSpace] = text;
        // The comparison is true only when the braking space is the one refused field.
        EXPECT_EQ(CalculateDrive(in).refused == std::vector<DriveField>{FieldBrakingSpace}, refused) << text;
    }
    // A servo's stall torque below its nominal torque, both within their ranges.
    DriveInput servo = WorkedExample();
    servo.isStepper = false;
    const auto texts = ServoMotorTexts(ServoMotorList[0]);
    // A servo has five texts, so FieldMotor6 keeps the stepper's "300".
    for (int f = 0; f < 5; ++f) servo.text[FieldMotor1 + f] = texts[static_cast<size_t>(f)];
    servo.text[FieldSteps] = "10000";
    EXPECT_TRUE(CalculateDrive(servo).refused.empty());
    EXPECT_FALSE(CalculateDrive(servo).text[ResultCornerRpm].has_value());
    // The nominal torque in FieldMotor3 is 7.20, so 7.1 falls just below it; the refusal names the
    // stall torque, not the nominal one.
    servo.text[FieldMotor4] = "7.1";
    EXPECT_EQ(CalculateDrive(servo).refused, std::vector<DriveField>{FieldMotor4});
    EXPECT_EQ(CalculateDrive(servo).hints.front(), "Wrong stall torque");
}

TEST(DriveCalculation, EmptyFormListsEveryRefusalInOrderAndMarksUndefinedResults)
{
    // Motor and screw are filled from the catalogue, which leaves exactly the four typed fields
    // empty.
    const DriveInput in = CatalogueChoice(1);
    const DriveResult r = CalculateDrive(in);
    EXPECT_EQ(r.refused, (std::vector<DriveField>{FieldLength, FieldWeight, FieldSteps, FieldVoltage}));
    // One "Wrong ..." hint per refused field comes first, in the order of the refusals; the advice
    // follows, since a refusal does not stop the calculation.
    EXPECT_EQ(r.hints, (std::vector<std::string>{"Wrong spindle length", "Wrong axis weight", "Wrong microsteps",
                                                 "Wrong supply voltage",
                                                 "You can choose a smaller motor without loosing performance.",
                                                 "A higher supply voltage can improve the max. speed."}));
    EXPECT_EQ(ShownResult(r, ResultCriticalRpm), "---") << "a length of 0 gives no critical speed";
    // The empty microsteps count as 0, which makes the resolution 0 instead of undefined.
    EXPECT_EQ(ShownResult(r, ResultStepsPerMm), "0.0000");
}

TEST(DriveCalculation, BeltDriveAndHintThresholds)
{
    // The screw's texts and the length stay in the form; isScrewDrive alone must keep the critical
    // speed from being written.
    DriveInput belt = WorkedExample();
    belt.isScrewDrive = false;
    belt.driveEfficiency = BeltDriveEfficiency;
    belt.text[FieldBeltTeeth] = "20";
    belt.text[FieldBeltPitch] = "5";
    const DriveResult r = CalculateDrive(belt);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_FALSE(r.text[ResultCriticalRpm].has_value());
    for (const std::string& hint : r.hints) EXPECT_NE(hint, "A higher supply voltage can improve the max. speed.");
    // A higher supply voltage raises the corner speed beyond 25 kHz.
    DriveInput exact = belt;
    // At 48 V the worked example reaches 24.69 kHz, just short of the threshold, so the voltage is
    // the only value changed.
    exact.text[FieldVoltage] = "60";
    const DriveResult above = CalculateDrive(exact);
    EXPECT_EQ(above.hints.back(), "Check if your motor driver supports the pulse frequency.");
}

} // namespace
