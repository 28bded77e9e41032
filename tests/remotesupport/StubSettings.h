#pragma once

// Points the program's remote-support settings at the loopback service and relay of a test.

#include "core/ParaFile.h"

#include <cstdint>
#include <string>

inline void UseRemoteSupportStubs(const std::string& baseUrl, uint16_t relayPort, const std::string& caFile)
{
    GuiSettingsFile.SetValue("RemoteSupportBaseUrl", baseUrl);
    GuiSettingsFile.SetValue("RemoteSupportRelayHost", "localhost");
    GuiSettingsFile.SetValue("RemoteSupportRelayPort", std::to_string(relayPort));
    GuiSettingsFile.SetValue("RemoteSupportCaFile", caFile);
}
