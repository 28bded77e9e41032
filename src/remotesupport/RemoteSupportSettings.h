#pragma once

#include <cstdint>
#include <string>

class ParaFile;

// Where the remote-support service and its relay are, and how their certificates are
// checked; kept in the GUI settings file.
struct RemoteSupportSettings
{
    std::string BaseUrl = "https://remote-support.invalid/support";
    std::string RelayHost;  // empty: the host of BaseUrl
    uint16_t RelayPort = 9443;
    bool VerifyCertificates = true;
    std::string CaFile;  // extra trusted authorities (PEM); empty: the system's store
};

// Keys "RemoteSupportBaseUrl", "RemoteSupportRelayHost", "RemoteSupportRelayPort",
// "RemoteSupportVerifyCertificates" and "RemoteSupportCaFile"; missing keys keep the defaults.
RemoteSupportSettings ReadRemoteSupportSettings(ParaFile& file);
