#pragma once

// What the error texts read of the machine's signals (HardwareSignalInfo): the inputs of
// the active machine, the names of the input signals of TheIoMapping in the current
// language, and the axes of the machine's axis assignment. The application installs
// TheIoSignalInfo at start.
//
// Any thread: the signal names are read under the mapping tables' lock.

#include "core/HardwareSignalInfo.h"

class IoSignalInfo : public HardwareSignalInfo {
public:
    bool GetInput(int signal) const override;
    std::optional<std::string> GetInputSignalName(int signal) const override;
    bool HasAxis(int axis) const override;
    std::string GetAxisName(int axis) const override;
};

extern IoSignalInfo TheIoSignalInfo;
