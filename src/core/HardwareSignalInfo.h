#pragma once

#include <optional>
#include <string>

// What the error texts read of the machine at the moment they are built: the live input
// states of the active machine, the input signals of the I/O mapping table with their
// display names, and the logical axes of the axis assignment. The hardware link
// implements it and installs it at start; until then the texts name no signal or axis
// and let the raised code decide.
//
// Called from the GUI thread and from worker threads: implementations only read.
class HardwareSignalInfo {
public:
    virtual ~HardwareSignalInfo() = default;

    // Current state of numbered input signal 0..2047 of the active machine; false when
    // there is no active machine.
    virtual bool GetInput(int signal) const = 0;

    // Display name in the current language of the input signal that the I/O mapping
    // table defines under that number; nullopt when the table defines none.
    virtual std::optional<std::string> GetInputSignalName(int signal) const = 0;

    // Whether the axis assignment has logical axis 0..8, and that axis's name.
    virtual bool HasAxis(int axis) const = 0;
    virtual std::string GetAxisName(int axis) const = 0;
};

// Installs the implementation (nullptr for none) and returns the previous one. An
// installed object must outlive every thread that may still build an error text.
HardwareSignalInfo* SetHardwareSignalInfo(HardwareSignalInfo* info);

// The installed implementation, or nullptr.
HardwareSignalInfo* GetHardwareSignalInfo();
