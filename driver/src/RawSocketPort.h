#pragma once

// The packet port on the machine's own network cards: one AF_PACKET raw socket per opened
// card, bound to that card and to the link's EtherType 0x15B3, so the kernel hands it
// nothing else. Frames the machine sends itself come back to such a socket marked as
// outgoing and are skipped. The read time-out is a poll; Close wakes it through an
// eventfd. Cards and their addresses come from getifaddrs and SIOCGIFHWADDR.
//
// Opening a raw socket needs root or the CAP_NET_RAW capability; CheckAccess tells
// whether this process has it and, if not, how to grant it. Binding and using a socket once
// open needs neither: a port that has opened its sockets in advance (OpenSocketsInAdvance)
// opens its cards without the right, so that the program can give it up before it runs code
// it does not control. Threads as PacketPort.h says.

#include "driver/src/PacketPort.h"

#include <vector>

class RawSocketPort : public PacketPort {
public:
    RawSocketPort();
    ~RawSocketPort() override;

    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override;

    // Opens now one raw socket for every card listed with an Ethernet address (one at the
    // least) and keeps them unbound, so that they receive nothing yet. From then on
    // OpenAdapter binds one of these to the card it opens and opens no socket of its own; a
    // card beyond those counted here is refused. False, and `message` says what to do, when
    // not one socket can be opened. Once.
    bool OpenSocketsInAdvance(std::string& message);

    // True when this process may open raw sockets, or has opened its sockets in advance
    // (OpenSocketsInAdvance) and so reaches its cards; otherwise `message` says what to do.
    static bool CheckAccess(std::string& message);

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override;

private:
    // A raw socket: one opened in advance when there are any, else a new one; -1 (and
    // `error` says why) when there is none.
    int TakeSocket(std::string& error);

    bool inAdvance_ = false;
    std::vector<int> opened_;
};
