#pragma once

// A private D-Bus message bus for one test, and the scaffolding of a stand-in service on
// it: the service runs its own main loop on its own thread, registers its objects and
// claims its well-known names before the constructor returns, and closes its connection
// when destroyed. Tests of the platform layer play the system's daemons this way.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

// The bus itself; every test of the fixture is skipped where no dbus-daemon is installed.
class PrivateBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        const bool installed = daemon != nullptr;
        g_free(daemon);
        if (!installed) GTEST_SKIP() << "dbus-daemon is not installed";
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        address_ = g_test_dbus_get_bus_address(bus_);
    }
    void TearDown() override
    {
        if (!bus_) return;
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    GTestDBus* bus_ = nullptr;
    std::string address_;
};

// A stand-in service. A derived class calls Start from its constructor (once its own
// members are set) and Stop from its destructor; Register runs on the service's thread
// and registers the objects, whose callbacks then run there too.
class FakeBusService {
public:
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

protected:
    explicit FakeBusService(std::string address) : address_(std::move(address)) {}
    virtual ~FakeBusService() = default;

    virtual void Register(GDBusConnection* bus) = 0;

    void Start(std::initializer_list<const char*> names)
    {
        names_.assign(names.begin(), names.end());
        thread_ = std::thread([this] { Run(); });
        while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void Stop()
    {
        if (!thread_.joinable()) return;
        g_main_loop_quit(loop_);
        thread_.join();
    }

    // Keeps a parsed interface description until the service stops.
    GDBusInterfaceInfo* Interface(const char* xml)
    {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        nodes_.push_back(info);
        return info->interfaces[0];
    }

private:
    void Run()
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, false);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
        Register(bus);
        for (const std::string& name : names_) {
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName",
                                                          g_variant_new("(su)", name.c_str(), 0u), G_VARIANT_TYPE("(u)"),
                                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
        }
        ready_ = true;
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        for (GDBusNodeInfo* info : nodes_) g_dbus_node_info_unref(info);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::string address_;
    std::vector<std::string> names_;
    std::vector<GDBusNodeInfo*> nodes_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> ready_{false};
};
