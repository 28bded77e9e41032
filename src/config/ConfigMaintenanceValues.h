#pragma once

// The values of the machine configuration's "Maintenance" page: the maintenance
// reminder's intervals and document, the lubrication intervals and the lubrication
// pulse, all fields of the general configuration. An interval is on while its box is
// ticked: a save stores the field's number for a ticked box and 0 (for the document the
// empty text) for an unticked one, whatever the field holds. Loading ticks the box of a
// value above 0 (a document that is named); typing alone ticks nothing, Enter in a field
// ticks its box by the number typed (TickedByEntry). The pulse has no box and is stored
// as it stands. A plain value type; the configuration dialog fills its controls from it.

#include "config/ChoiceValue.h"

#include <array>
#include <string>

class GeneralConfig;

class ConfigMaintenanceValues {
public:
    enum Interval { MaintHours, MaintDays, LubeOperating, LubeElapsed, LubeDistance, NumIntervals };

    static constexpr std::array<FieldRange, NumIntervals> IntervalRanges{
        FieldRange{0, 999999.99}, FieldRange{0, 9999.99}, FieldRange{0, 9999.99}, FieldRange{0, 9999.99},
        FieldRange{0, 9999.99}};
    static constexpr FieldRange PulseRange{0, 99.99};

    struct Entry {
        bool ticked = false;
        double value = 0;
    };
    // "MaintOpHours" (h), "MaintTotDays" (days), "LubeOpMins" (min), "LubeTotMins" (min),
    // "LubeDistM" (m).
    std::array<Entry, NumIntervals> intervals;
    bool pdfTicked = false;
    std::string pdfName;
    double pulseSeconds = 0;

    void Load(const GeneralConfig& config);
    void Store(GeneralConfig& config) const;

    // The box state Enter in a field gives: ticked for a number above 0 (a text that is no
    // number reads 0), and for the document a name that is not empty.
    static bool TickedByEntry(double value) { return value > 0.0; }
    static bool TickedByEntry(const std::string& pdfName) { return !pdfName.empty(); }
};
