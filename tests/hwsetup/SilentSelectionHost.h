#pragma once

// The hardware lists' host of the runs without an operator: notices are dropped, a
// question is answered OK and the name input is cancelled.

#include "hwsetup/HardwareSelection.h"

#include <string>

class SilentSelectionHost : public HardwareSelectionHost {
public:
    void Notify(const std::string&, const std::string&) override {}
    bool Confirm(const std::string&, const std::string&) override { return true; }
    bool AskName(const std::string&, const std::string&, std::string&) override { return false; }
    void CloseModule(ModuleId) override {}
};
