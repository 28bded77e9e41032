#include "DryRunFrontEnd.h"

#include "machine/MachineState.h"

#include <charconv>
#include <cmath>

// Nothing is kept of the calls: the printed lines are the record, so a program of any
// length (or one that loops) runs in constant memory.
DryRunFrontEnd::DryRunFrontEnd(std::FILE* out) : RecordingFrontEnd(ExecLevelSimulated, false), out_(out) {}

void DryRunFrontEnd::SetLine(std::int32_t line)
{
    ++linesRun_;
    RecordingFrontEnd::SetLine(line);
}

std::string DryRunFrontEnd::Number(double value)
{
    char buffer[400];
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    if (text == "-0.0000") text.erase(0, 1);
    return text;
}

AxisVector DryRunFrontEnd::ToMachine(const AxisVector& program) const
{
    const MachineState* state = GetMachineState();
    return state ? state->GetCurrentTransformation().ToMachine(program) : program;
}

void DryRunFrontEnd::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC)
{
    const AxisVector machine = ToMachine(target);
    std::string line = "L " + std::to_string(GetLine()) + (rapid ? " 1 " : " 0 ") + Number(feed);
    for (int axis = 0; axis < NumAxes; ++axis) line += " " + Number(machine[axis]);
    Emit(line);
    RecordingFrontEnd::AddLine(target, feed, rapid, condition, keepC);
}

void DryRunFrontEnd::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                            bool clockwise)
{
    const AxisVector machine = ToMachine(target);
    const AxisVector machineCentre = ToMachine(AxisVector::FromPoint(centre));
    std::string line = "A " + std::to_string(GetLine()) + (clockwise ? " 1 " : " 0 ") + std::to_string(normalAxis) +
                       " " + Number(feed);
    for (int axis = 0; axis < NumAxes; ++axis) line += " " + Number(machine[axis]);
    for (int axis = 0; axis < 3; ++axis) line += " " + Number(machineCentre[axis]);
    Emit(line);
    RecordingFrontEnd::AddArc(target, centre, feed, normalAxis, clockwise);
}

void DryRunFrontEnd::Emit(std::string& line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out_);
}
