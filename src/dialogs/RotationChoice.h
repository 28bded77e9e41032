#pragma once

// What the "Rotation" dialog lets the operator prepare, without a window: the workpiece
// rotation in the XY plane (G68) and target angles of the rotary axes A, B and C, each
// changed in steps of 90 and 15 degrees. A step wraps once into 0..360 (one wrap only,
// so an angle far outside comes back over several steps); "Reset" sets the workpiece
// angle to 0 and marks it changed only when it was not 0 already. The workpiece angle and
// the selected axis are kept from one opening to the next (one dialog exists at a time);
// the axis angles and all changed marks start fresh with each choice.
//
// The gauges show whole degrees: the workpiece gauge truncates toward zero, the axis gauge
// rounds (floor of value + 0.5).
//
// GUI thread only.

#include <array>
#include <string>
#include <vector>

class RotationChoice {
public:
    static constexpr int NumRotaryAxes = 3;      // A, B, C
    static constexpr int FirstRotaryAxisId = 4;  // the axis id of A

    // `present`: which of A, B, C the machine has; `positions`: their current positions
    // (program coordinates). The stored axis opens when present, else the first present
    // one (which is then stored); with none present the stored axis becomes A.
    RotationChoice(const std::array<bool, NumRotaryAxes>& present, const std::array<double, NumRotaryAxes>& positions);

    // The workpiece angle kept between openings, stored as given (no wrap, no rounding);
    // setting it does not mark it changed.
    static void SetAngle(double degrees) { workpieceAngle_ = degrees; }
    static double GetAngle() { return workpieceAngle_; }
    // The axis index (0 A, 1 B, 2 C) kept between openings.
    static int GetSelectedAxis() { return selectedAxis_; }
    // Back to the program's start (both 0).
    static void ResetStored();

    void StepWorkpiece(double delta);
    void ResetWorkpiece();
    bool IsAngleChanged() const { return angleChanged_; }

    // The letters the axis choice holds ("A", "C", ...) and which of them is selected
    // (-1 when the machine has none of the three).
    const std::vector<std::string>& GetAxisLetters() const { return letters_; }
    int GetLetterSelection() const;
    // The operator picks a letter: "B" selects B, "C" selects C, any other text A.
    void SelectAxisLetter(const std::string& letter);
    bool HasAxes() const { return !letters_.empty(); }

    void StepAxis(double delta);
    // By axis id 4 (A), 5 (B), 6 (C); other ids answer false / 0.
    bool IsAxisChanged(int axisId) const;
    double GetValue(int axisId) const;

    int GetWorkpieceGaugeValue() const;
    int GetAxisGaugeValue() const;

    // One step with one wrap: 360 or more loses 360, below 0 gains 360.
    static double Wrap(double degrees);

private:
    static double workpieceAngle_;
    static int selectedAxis_;

    std::array<double, NumRotaryAxes> axisAngles_{};
    std::array<bool, NumRotaryAxes> axisChanged_{};
    bool angleChanged_ = false;
    std::vector<std::string> letters_;
};

// The interpreter command of a confirmed workpiece rotation: "G69" (cancel) within 0.01
// degrees of zero, else "G17 G68 R<angle>" with the angle in up to nine decimals, at
// least one.
std::string RotationCommand(double degrees);
