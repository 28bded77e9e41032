#pragma once

// The jog speed and jog step of the main window's manual control: the speed and step
// lists built from the machine configuration's jog tables, the positions the operator
// selects in them (list rows, the "Cycle jogspeed" / "Cycle jogstep" commands, the
// "Set jogspeed n" commands), the custom step, the jog speed steps of the + and - buttons
// and of a pendant, and the quarter turns of the XY jog pad. The window owns one and
// mirrors it in its lists; pure logic, GUI thread only.
//
// Speeds are held per second (the configuration's table is per minute); speed 0 means
// rapid, step 0 a continuous jog. Every position indexes the tables only within the
// entries that exist.

#include <array>
#include <string_view>

class JogSettings {
public:
    static constexpr int TableSize = 5;
    // Speeds of the + and - steps.
    static constexpr double JogFactor = 1.1;
    static constexpr double MinJogSpeed = 0.01;
    // A custom step below this is a continuous jog.
    static constexpr double MinCustomStep = 0.0001;
    // The largest custom step, length units.
    static constexpr double MaxCustomStep = 1000.0;
    // The fastest jog that needs no homing, units per second (996 per minute).
    static constexpr double SafeJogSpeed = 16.6;

    // The tables of the configuration: speeds per minute, steps in length units, and
    // whether a rapid row heads the speed list. The non-zero entries count, in table order.
    void SetTables(const std::array<double, TableSize>& speedsPerMinute, const std::array<double, TableSize>& steps,
                   bool rapid);
    // The cap of the jog speed: two thirds of the highest axis velocity.
    void SetSpeedCap(double highestAxisVelocity) { cap_ = highestAxisVelocity * 2.0 / 3.0; }
    double GetSpeedCap() const { return cap_; }

    int GetSpeedCount() const { return speedCount_; }
    int GetStepCount() const { return stepCount_; }
    bool HasRapid() const { return rapid_; }
    // Speed list rows: with rapid, row 0 "rapid", then the speeds from the highest table
    // entry down; the rapid position is the speed count.
    int GetSpeedRowCount() const { return speedCount_ + (rapid_ ? 1 : 0); }
    int SpeedRowOfPosition(int position) const;
    int SpeedPositionOfRow(int row) const;
    // The speed (per minute) and step shown in a row; 0 for the rapid and continuous rows.
    double SpeedOfRow(int row) const;
    double StepOfRow(int row) const;

    // Selects a speed position (-1: the next row down, wrapping to the top). A position
    // beyond the list selects its last one. Returns the selected row, -1 when the list is
    // empty (nothing changes then).
    int SelectSpeed(int position);
    // "Jog rapid" (0) and "Set jogspeed n" (the n-th speed row from the top): the speed of
    // that row without changing the speed position. Returns the row, -1 when there is no
    // such row (nothing changes).
    int SetSpeedRow(int n);
    // The speed per second of a position; 0 for the rapid position; `fallback` for a
    // position outside the list.
    double SpeedValue(int position, double fallback) const;
    // Selects a step position (-1: the next; beyond the list wraps to "continuous").
    // Returns the selected row (the position itself). Clears the custom step.
    int SelectStep(int position);
    // The custom step field's text: empty, not a number or a number beyond 0 ..
    // MaxCustomStep restores the list step and returns false (a value beyond the range is
    // not cut to another step); otherwise the step becomes the value (below MinCustomStep:
    // 0 and the step position 0) and true.
    bool ApplyCustomStep(std::string_view text);
    // The text is a number beyond 0 .. MaxCustomStep.
    static bool IsCustomStepBeyondRange(std::string_view text);
    bool IsCustomStep() const { return customStep_; }

    int GetSpeedPosition() const { return speedPosition_; }
    int GetStepPosition() const { return stepPosition_; }
    void SetPositions(int speedPosition, int stepPosition)
    {
        speedPosition_ = speedPosition;
        stepPosition_ = stepPosition;
    }
    double GetSpeed() const { return speed_; }
    double GetStep() const { return step_; }
    // Rapid is shown when the rapid row exists and the speed is exactly 0.
    bool IsRapid() const { return rapid_ && speed_ == 0.0; }

    // The + and - buttons and commands, and a pendant's speed (Increment / Decrement
    // JogFeed, SetJogFeed). SetJogFeed below the cap switches the rapid row off (returns
    // true then: the caller drops "JogRapid" from the loaded configuration).
    void IncreaseSpeed();
    void DecreaseSpeed();
    bool SetFeed(double speed);
    // A speed kept from the last run (per second), taken as it was: the + and - steps
    // leave the position alone, so the position's speed is not always the one in use.
    // Rapid (0) only where the rapid row exists; otherwise limited to the cap. False, with
    // nothing changed, for a value that cannot be a speed.
    bool RestoreSpeed(double speed);

    // The compass code of an XY button (0 X+, 1 X+Y+, 2 Y+, 3 X-Y+, 4 X-, 5 X-Y-, 6 Y-,
    // 7 X+Y-) turned by the pad's quarter turns.
    static int TurnCompassCode(int code, int orientXY);
    // The X and Y directions (+1, -1 or 0) of a compass code.
    static int CompassX(int code);
    static int CompassY(int code);

private:
    std::array<double, TableSize> speeds_{}; // per minute, the non-zero entries first
    std::array<double, TableSize> steps_{};
    int speedCount_ = 0;
    int stepCount_ = 0;
    bool rapid_ = false;
    double cap_ = 0.0;
    int speedPosition_ = -1;
    int stepPosition_ = 0;
    double speed_ = 100.0 / 60.0;
    double step_ = 0.0;
    bool customStep_ = false;
};
