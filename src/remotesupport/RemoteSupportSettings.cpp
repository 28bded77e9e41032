/*
 * Fills a settings struct from the GUI settings file, each key laid over its default.
 */
#include "remotesupport/RemoteSupportSettings.h"

#include "core/ParaFile.h"

RemoteSupportSettings ReadRemoteSupportSettings(ParaFile& file)
{
    RemoteSupportSettings settings;
    GetParaText(file, "RemoteSupportBaseUrl", settings.BaseUrl);
    GetParaText(file, "RemoteSupportRelayHost", settings.RelayHost);
    // The default port goes in first; only 1 to 65535 replaces it, as the cast would turn 70000
    // into 4464.
    int port = settings.RelayPort;
    if (GetParaInt(file, "RemoteSupportRelayPort", port) && port > 0 && port <= 65535)
        settings.RelayPort = static_cast<uint16_t>(port);
    GetParaBool(file, "RemoteSupportVerifyCertificates", settings.VerifyCertificates);
    GetParaText(file, "RemoteSupportCaFile", settings.CaFile);
    return settings;
}
