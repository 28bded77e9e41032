#pragma once

// Whether this process may talk to the hardware modules. The modules are reached by raw
// Ethernet frames of their own EtherType, which Linux hands out only to root or to a
// program holding the capability CAP_NET_RAW. The start-up check asks this once, on the
// GUI thread, before any window exists; any thread may call it.

#include <cstdint>

// The EtherType of the module link's frames.
inline constexpr uint16_t ModuleLinkEtherType = 0x15B3;

// Opens a raw packet socket for the EtherType and closes it again at once. Returns 0 when
// the socket could be opened, else the errno that refused it (EPERM without the right,
// EAFNOSUPPORT on a kernel without packet sockets, ...).
int ProbeRawSocket(uint16_t etherType = ModuleLinkEtherType);
