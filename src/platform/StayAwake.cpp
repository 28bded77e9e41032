/*
 * Takes the login manager's inhibitor lock with one blocking D-Bus call and keeps the descriptor
 * it returns. That descriptor alone is the lock: the connection is let go as soon as the answer is
 * in, and closing the descriptor ends the hold.
 */
#include "platform/StayAwake.h"

#include "platform/SystemBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <unistd.h>

namespace {

// What the lock holds off, who holds it and why, as the login manager lists it.
constexpr const char* InhibitWhat = "sleep:idle";
constexpr const char* InhibitWho = "Corvanto2";
constexpr const char* InhibitWhy = "A machine controller is running";
constexpr const char* InhibitMode = "block";

// Frees the error, so the caller must not touch it afterwards; null gives "unknown error".
std::string TakeMessage(GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

GDBusConnection* ConnectBus(const std::string& address, std::string& problem)
{
    GError* error = nullptr;
    GDBusConnection* bus = ConnectSystemBus(address, &error);
    if (!bus) problem = "no D-Bus system bus: " + TakeMessage(error);
    return bus;
}

} // namespace

StayAwake::~StayAwake() { Release(); }

void StayAwake::Release()
{
    if (fd_ >= 0) close(fd_);
    // Back to -1, so a second release, such as the destructor's, closes nothing and Acquire may
    // ask again.
    fd_ = -1;
}

bool StayAwake::Acquire(std::string& problem, const std::string& busAddress, int timeoutMs)
{
    if (IsHeld()) return true;
    GDBusConnection* bus = ConnectBus(busAddress, problem);
    if (!bus) return false;

    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", InhibitWhat, InhibitWho, InhibitWhy, InhibitMode), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &fds, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        problem = "the login manager refused the inhibitor lock: " + TakeMessage(error);
        return false;
    }
    gint32 index = -1;
    // The "h" value is an index into the descriptor list sent with the reply, not a descriptor
    // itself.
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The list hands out a duplicate that is ours to close, so it outlives the list released next.
    const int fd = fds ? g_unix_fd_list_get(fds, index, &error) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) {
        problem = "the login manager's answer carried no lock: " + TakeMessage(error);
        return false;
    }
    fd_ = fd;
    return true;
}
