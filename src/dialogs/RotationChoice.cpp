/*
 * Holds the angles being prepared in the rotation dialog and turns a confirmed workpiece angle
 * into a command. The workpiece angle and selected axis are static and so shared by every
 * instance; the constructor fills the rest from the machine's axes and may replace the stored
 * axis. Steps pass through Wrap and set a changed mark.
 */
#include "dialogs/RotationChoice.h"

#include <cstddef>

#include "core/Coordinates.h"
#include "core/NumberFormat.h"

#include <cmath>

namespace {

constexpr double FullTurn = 360.0;
// Below this the rotation counts as none.
constexpr double NoRotation = 0.01;
constexpr const char* Letters[RotationChoice::NumRotaryAxes] = {"A", "B", "C"};

bool ValidIndex(int index)
{
    return index >= 0 && index < RotationChoice::NumRotaryAxes;
}

} // namespace

double RotationChoice::workpieceAngle_ = 0.0;
int RotationChoice::selectedAxis_ = 0;

RotationChoice::RotationChoice(const std::array<bool, NumRotaryAxes>& present,
                               const std::array<double, NumRotaryAxes>& positions)
{
    bool storedPresent = false;
    for (int i = 0; i < NumRotaryAxes; ++i) {
        if (!present[static_cast<std::size_t>(i)]) continue;
        letters_.emplace_back(Letters[i]);
        // Angles are kept by axis index, not by place in letters_: with only A and C present, C is
        // letters_[1] but axisAngles_[2]. An absent axis keeps 0.
        axisAngles_[static_cast<std::size_t>(i)] = positions[static_cast<std::size_t>(i)];
        if (i == selectedAxis_) storedPresent = true;
    }
    // A stored C on a machine with A and B is replaced by A, and this outlasts the dialog because
    // the selection is static.
    if (letters_.empty())
        selectedAxis_ = 0;
    else if (!storedPresent)
        SelectAxisLetter(letters_.front());
}

void RotationChoice::ResetStored()
{
    workpieceAngle_ = 0.0;
    selectedAxis_ = 0;
}

double RotationChoice::Wrap(double degrees)
{
    // 375 becomes 15 and -15 becomes 345, but 800 only comes down to 440.
    if (degrees >= FullTurn) return degrees - FullTurn;
    if (degrees < 0.0) return degrees + FullTurn;
    return degrees;
}

void RotationChoice::StepWorkpiece(double delta)
{
    workpieceAngle_ = Wrap(workpieceAngle_ + delta);
    angleChanged_ = true;
}

void RotationChoice::ResetWorkpiece()
{
    // Not a number counts as not 0.
    angleChanged_ = !(workpieceAngle_ == 0.0);
    // Cleared only after the comparison above, which needs the old angle.
    workpieceAngle_ = 0.0;
}

int RotationChoice::GetLetterSelection() const
{
    for (std::size_t i = 0; i < letters_.size(); ++i)
        if (letters_[i] == Letters[selectedAxis_]) return static_cast<int>(i);
    return -1;
}

void RotationChoice::SelectAxisLetter(const std::string& letter)
{
    selectedAxis_ = letter == "B" ? 1 : letter == "C" ? 2 : 0;
}

void RotationChoice::StepAxis(double delta)
{
    if (!HasAxes()) return;
    auto& angle = axisAngles_[static_cast<std::size_t>(selectedAxis_)];
    angle = Wrap(angle + delta);
    // The mark records that a step was made, not a difference: four steps of 90 return to the
    // start and still count as changed.
    axisChanged_[static_cast<std::size_t>(selectedAxis_)] = true;
}

bool RotationChoice::IsAxisChanged(int axisId) const
{
    const int index = axisId - FirstRotaryAxisId;
    // The index is checked first, so a foreign id never reaches the array.
    return ValidIndex(index) && axisChanged_[static_cast<std::size_t>(index)];
}

double RotationChoice::GetValue(int axisId) const
{
    const int index = axisId - FirstRotaryAxisId;
    return ValidIndex(index) ? axisAngles_[static_cast<std::size_t>(index)] : 0.0;
}

int RotationChoice::GetWorkpieceGaugeValue() const
{
    return static_cast<int>(std::trunc(workpieceAngle_));
}

int RotationChoice::GetAxisGaugeValue() const
{
    // 359.6 shows as 360. Without axes the selection is 0 and its angle was never filled, so this
    // gives 0.
    return RoundToInt(axisAngles_[static_cast<std::size_t>(selectedAxis_)]);
}

std::string RotationCommand(double degrees)
{
    // Written as a negated comparison so that not a number also yields G69.
    if (!(std::fabs(degrees) > NoRotation)) return "G69";
    return "G17 G68 R" + DoubleToString(degrees, 9, true);
}
