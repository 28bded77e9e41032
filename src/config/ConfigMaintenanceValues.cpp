/*
 * Copies the maintenance and lubrication settings between the general configuration and the page,
 * with one table of member pointers pairing each interval with its field in both directions.
 */
#include "config/ConfigMaintenanceValues.h"

#include "core/GeneralConfig.h"

namespace {

// The interval fields of the record, in the order of ConfigMaintenanceValues::Interval.
constexpr std::array<SharedValue<double> GeneralConfig::*, ConfigMaintenanceValues::NumIntervals> Fields{
    &GeneralConfig::MaintOpHours, &GeneralConfig::MaintTotDays, &GeneralConfig::LubeOpMins,
    &GeneralConfig::LubeTotMins, &GeneralConfig::LubeDistM};

} // namespace

void ConfigMaintenanceValues::Load(const GeneralConfig& config)
{
    for (size_t i = 0; i < Fields.size(); ++i) {
        intervals[i].value = (config.*Fields[i]).Get();
        intervals[i].ticked = TickedByEntry(intervals[i].value);
    }
    pdfName = config.MaintPdfName.Get();
    pdfTicked = TickedByEntry(pdfName);
    pulseSeconds = config.LubePulsSecs;
}

void ConfigMaintenanceValues::Store(GeneralConfig& config) const
{
    // A field holding 500 with its box unticked is stored as 0, so the next Load shows 0 and the
    // number is gone.
    for (size_t i = 0; i < Fields.size(); ++i) config.*Fields[i] = intervals[i].ticked ? intervals[i].value : 0.0;
    config.MaintPdfName = pdfTicked ? pdfName : std::string();
    config.LubePulsSecs = pulseSeconds;
}
