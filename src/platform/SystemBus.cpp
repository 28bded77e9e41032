/*
 * Shares GLib's system bus connection or opens a separate one to a given address; either way the
 * caller owns a reference, or gets null.
 */
#include "platform/SystemBus.h"

GDBusConnection* ConnectSystemBus(const std::string& address, GError** error)
{
    if (address.empty()) return g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, error);
}
