#pragma once

// Information records of modules as the driver delivers them, for the hardware setup's
// tests: an identification name, versions, a MAC whose last byte tells them apart, and a
// link state.

#include "driver/src/DriverRecords.h"
#include "driver/src/NetworkBuffer.h"

#include <cstdio>
#include <cstring>
#include <string>

inline ModuleInfoRecord MakeRecord(const std::string& name, uint8_t macByte, const char* software = "Sw V1.40",
                                   int32_t link = NetworkBuffer::StatFree, const char* hardware = "Hw V1.00")
{
    ModuleInfoRecord record;
    record.moduleId = 0x1000U + macByte;
    std::snprintf(record.name, sizeof record.name, "%s Talvesk-Electronics", name.c_str());
    std::snprintf(record.software, sizeof record.software, "%s", software);
    std::snprintf(record.hardware, sizeof record.hardware, "%s", hardware);
    const uint8_t mac[6] = {0x02, 0xC2, 0x38, 0x00, 0x00, macByte};
    std::memcpy(record.mac, mac, 6);
    record.linkState = link;
    return record;
}
