#pragma once

// The packet port on the machine's own network cards: one AF_PACKET raw socket per opened
// card, bound to that card and to the link's EtherType 0x15B3, so the kernel hands it
// nothing else. Frames the machine sends itself come back to such a socket marked as
// outgoing and are skipped. The read time-out is a poll; Close wakes it through an
// eventfd. Cards and their addresses come from getifaddrs and SIOCGIFHWADDR.
//
// Opening a raw socket needs root or the CAP_NET_RAW capability; CheckAccess tells
// whether this process has it and, if not, how to grant it. Threads as PacketPort.h says.

#include "driver/src/PacketPort.h"

class RawSocketPort : public PacketPort {
public:
    RawSocketPort();

    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override;

    // True when this process may open raw sockets; otherwise `message` says what to do.
    static bool CheckAccess(std::string& message);

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override;
};
