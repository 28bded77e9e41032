#pragma once

// A connection to the D-Bus system bus, or to the bus at an address of the caller's (the
// tests run private buses). For the platform's own sources only: it shows GIO's types.
// Any thread; the connection is the caller's to unref.

#include <gio/gio.h>

#include <string>

// The connection, or nullptr with the error in *error (the caller frees it).
GDBusConnection* ConnectSystemBus(const std::string& address, GError** error);
