/*
 * Answers each query by forwarding it to the active machine, the I/O mapping or the axis
 * assignment.
 */
#include "io/IoSignalInfo.h"

#include "core/AxisAssignment.h"
#include "io/IoMapping.h"
#include "io/SignalNames.h"
#include "machine/BackEnd.h"

IoSignalInfo TheIoSignalInfo;

bool IoSignalInfo::GetInput(int signal) const
{
    BackEnd* machine = ActiveBackEnd.load();
    // Without an active machine the input reads as false.
    return machine && machine->GetInput(signal);
}

std::optional<std::string> IoSignalInfo::GetInputSignalName(int signal) const
{
    // Held until the name is built, because `input` points into the mapping tables.
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input) return std::nullopt;
    return ::GetInputSignalName(*input, nullptr);
}

bool IoSignalInfo::HasAxis(int axis) const
{
    return TheAxisAssignment.HasAxis(axis);
}

std::string IoSignalInfo::GetAxisName(int axis) const
{
    return TheAxisAssignment.GetAxisName(axis);
}
