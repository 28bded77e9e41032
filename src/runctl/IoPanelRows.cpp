/*
 * Turns the pin mapping into display rows for the output and input lists. Both builders step
 * through the mapping from a null pointer, drop signals without a pin and, on request, the
 * handwheel's range, and format the rest with RowText.
 */
#include "runctl/IoPanelRows.h"

#include "io/IoMapping.h"
#include "io/Signal.h"
#include "io/SignalNames.h"

#include <cstdio>

namespace {

// The handwheel's signals, hidden with "WheelHideIo".
constexpr int FirstWheelSignal = 60;
constexpr int LastWheelOutput = 74;
constexpr int LastWheelInput = 79;

std::string RowText(char kind, int number, const std::string& name)
{
    // The number is left-aligned in three places so that the names line up: input 7 gives "#I7",
    // two padding blanks and the separating blank.
    char head[16];
    std::snprintf(head, sizeof head, "#%c%-3d ", kind, number);
    return head + name;
}

} // namespace

std::vector<IoPanelRow> BuildOutputRows(const IoMapping& mapping, const IoPanelOptions& options)
{
    std::vector<IoPanelRow> rows;
    OutputSignal* signal = nullptr;
    IoPin* pin = nullptr;
    const OutputSignal* listed = nullptr;
    while (mapping.NextOutputPin(signal, pin)) {
        // Outputs come pin by pin, so a signal with several pins is compared with the last listed
        // one; this merges only pins that follow each other.
        if (!signal || !pin || signal == listed || !pin->IsAssigned()) continue;
        if (options.hideWheelSignals && signal->number >= FirstWheelSignal && signal->number <= LastWheelOutput)
            continue;
        listed = signal;
        rows.push_back({signal->number, RowText('O', signal->number, GetOutputSignalName(*signal))});
    }
    return rows;
}

std::vector<IoPanelRow> BuildInputRows(const IoMapping& mapping, const IoPanelOptions& options)
{
    std::vector<IoPanelRow> rows;
    InputSignal* signal = nullptr;
    while (mapping.NextInput(signal)) {
        const int n = signal->number;
        bool listed = signal->pin.IsAssigned() &&
                      !(options.hideWheelSignals && n >= FirstWheelSignal && n <= LastWheelInput);
        // Placed after the pin test so that it can override a missing pin.
        if (n == ThcLimitInput && options.plasmaWithThcLimits) listed = true;
        if (listed) rows.push_back({n, RowText('I', n, GetInputSignalName(*signal, nullptr))});
    }
    return rows;
}
