/*
 * Turns away a port whose version word differs before its own opening code runs, so
 * OpenCheckedAdapter can assume a match.
 */
#include "driver/src/PacketPort.h"

std::unique_ptr<PacketAdapter> PacketPort::OpenAdapter(const std::string& name, std::string& error)
{
    if (version_ != PacketPortVersion) {
        error = "packet port version " + std::to_string(version_) + ", the driver needs version " +
                std::to_string(PacketPortVersion);
        return nullptr;
    }
    return OpenCheckedAdapter(name, error);
}
