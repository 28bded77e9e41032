#pragma once

// What the hidapi transport needs to know of a device's report descriptor (read from
// sysfs beside its hidraw node): whether the device numbers its reports (then hidraw hands
// them over with the id in byte 0; otherwise the transport puts a 0 there, so that the
// reader always sees the id), and its top-level collections, each of which the device list
// shows as an entry of its own. Pure functions, any thread.

#include <cstdint>
#include <vector>

struct HidCollectionUsage {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// The descriptor has a Report ID item.
bool HidUsesReportIds(const std::vector<std::uint8_t>& descriptor);
// The usage page and usage of each top-level collection, in order. A truncated item ends
// the walk; what was read before it stands.
std::vector<HidCollectionUsage> HidTopLevelCollections(const std::vector<std::uint8_t>& descriptor);
