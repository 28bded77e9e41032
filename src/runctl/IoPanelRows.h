#pragma once

// The rows of the diagnosis page's input and output lists: one row per signal bound to a
// pin, in the mapping's order, with its list text ("#I%-3d name", "#O%-3d name") and its
// signal number. The main window fills its check lists from them (UpdateIoList). GUI
// thread (the mapping is the GUI thread's).

#include <string>
#include <vector>

class IoMapping;

struct IoPanelRow {
    int signal = 0;
    std::string text;
};

struct IoPanelOptions {
    bool hideWheelSignals = false; // "WheelHideIo"
    bool plasmaWithThcLimits = false; // a plasma machine with "ThcUseLimits"
};

// The signal of the torch-height limit input, listed on a plasma machine with
// "ThcUseLimits" even without a pin.
constexpr int ThcLimitInput = 57;

std::vector<IoPanelRow> BuildOutputRows(const IoMapping& mapping, const IoPanelOptions& options);
std::vector<IoPanelRow> BuildInputRows(const IoMapping& mapping, const IoPanelOptions& options);
