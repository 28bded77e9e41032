// The optimiser's Linux platform against stand-ins for systemd's service manager and the
// power-profile daemon on a private bus: what it asks, how it reads the answers and the
// refusals, and what it says when neither is on the bus.
#include "platform/LinuxOptimizerPlatform.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const ManagerXml =
    "<node><interface name='org.freedesktop.systemd1.Manager'>"
    "<method name='GetUnit'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='StopUnit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='StartUnit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "</interface></node>";
const char* const UnitXml = "<node><interface name='org.freedesktop.systemd1.Unit'>"
                            "<property name='ActiveState' type='s' access='read'/></interface></node>";
const char* const ProfilesXml = "<node><interface name='org.freedesktop.UPower.PowerProfiles'>"
                                "<property name='ActiveProfile' type='s' access='readwrite'/></interface></node>";

// systemd with a few units ("locked.service" refuses to be stopped) and the power-profile
// daemon, on their own thread.
class FakeDaemons {
public:
    explicit FakeDaemons(const std::string& address) : address_(address)
    {
        units_ = {{"a.service", "active"}, {"locked.service", "active"}};
        thread_ = std::thread([this] { Run(); });
        while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeDaemons()
    {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    std::string State(const std::string& unit)
    {
        std::lock_guard lock(mutex_);
        return units_[unit];
    }
    std::string Profile()
    {
        std::lock_guard lock(mutex_);
        return profile_;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    struct Unit {
        FakeDaemons* self;
        std::string name;
    };
    static std::string PathOf(const std::string& unit)
    {
        std::string path = "/org/freedesktop/systemd1/unit/";
        for (char c : unit) path += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "_2e";
        return path;
    }
    void Run()
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, false);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
        GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(ManagerXml, nullptr);
        GDBusNodeInfo* unit = g_dbus_node_info_new_for_xml(UnitXml, nullptr);
        GDBusNodeInfo* profiles = g_dbus_node_info_new_for_xml(ProfilesXml, nullptr);
        static const GDBusInterfaceVTable managerTable = {&FakeDaemons::OnManagerCall, nullptr, nullptr, {}};
        static const GDBusInterfaceVTable unitTable = {nullptr, &FakeDaemons::OnUnitProperty, nullptr, {}};
        static const GDBusInterfaceVTable profileTable = {nullptr, &FakeDaemons::OnGetProfile, &FakeDaemons::OnSetProfile,
                                                          {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", manager->interfaces[0], &managerTable, this,
                                          nullptr, nullptr);
        std::vector<Unit> units;
        for (const auto& [name, state] : units_) units.push_back({this, name});
        for (Unit& u : units)
            g_dbus_connection_register_object(bus, PathOf(u.name).c_str(), unit->interfaces[0], &unitTable, &u, nullptr,
                                              nullptr);
        g_dbus_connection_register_object(bus, "/org/freedesktop/UPower/PowerProfiles", profiles->interfaces[0],
                                          &profileTable, this, nullptr, nullptr);
        for (const char* name : {"org.freedesktop.systemd1", "org.freedesktop.UPower.PowerProfiles"}) {
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName",
                                                          g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
        }
        ready_ = true;
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        for (GDBusNodeInfo* info : {manager, unit, profiles}) g_dbus_node_info_unref(info);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    static void OnManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeDaemons*>(data);
        const gchar* name = nullptr;
        g_variant_get_child(parameters, 0, "&s", &name);
        std::string call = std::string(method) + " " + name;
        if (g_variant_n_children(parameters) > 1) {
            const gchar* mode = nullptr;
            g_variant_get_child(parameters, 1, "&s", &mode);
            call += std::string(" ") + mode;
        }
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back(call);
        auto unit = self->units_.find(name);
        if (unit == self->units_.end()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit", "no such unit");
            return;
        }
        const std::string m = method;
        if (m == "StopUnit" && unit->first == "locked.service") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "denied");
            return;
        }
        if (m == "StopUnit") unit->second = "inactive";
        if (m == "StartUnit") unit->second = "active";
        const std::string path = m == "GetUnit" ? PathOf(name) : "/org/freedesktop/systemd1/job/1";
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    }
    static GVariant* OnUnitProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                    gpointer data)
    {
        auto* unit = static_cast<Unit*>(data);
        std::lock_guard lock(unit->self->mutex_);
        return g_variant_new_string(unit->self->units_[unit->name].c_str());
    }
    static GVariant* OnGetProfile(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                  gpointer data)
    {
        auto* self = static_cast<FakeDaemons*>(data);
        std::lock_guard lock(self->mutex_);
        return g_variant_new_string(self->profile_.c_str());
    }
    static gboolean OnSetProfile(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* value, GError**, gpointer data)
    {
        auto* self = static_cast<FakeDaemons*>(data);
        std::lock_guard lock(self->mutex_);
        self->profile_ = g_variant_get_string(value, nullptr);
        return TRUE;
    }

    std::string address_;
    std::mutex mutex_;
    std::map<std::string, std::string> units_;
    std::string profile_ = "balanced";
    std::vector<std::string> calls_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> ready_{false};
};

// A private message bus for one test; skipped where no dbus-daemon is installed.
class LinuxOptimizerPlatformTest : public testing::Test {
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

} // namespace

TEST_F(LinuxOptimizerPlatformTest, StopsAndStartsUnitsAndTellsTheRefusalsApart)
{
    FakeDaemons daemons(address_);
    LinuxOptimizerPlatform platform(address_);
    unsigned error = 0;
    ASSERT_TRUE(platform.OpenServiceManager(error)) << error;

    EXPECT_EQ(platform.OpenService("missing.service").result, ServiceResult::NotFound);
    ASSERT_EQ(platform.OpenService("a.service").result, ServiceResult::Ok);
    ServiceState state = ServiceState::Unknown;
    ASSERT_TRUE(platform.QueryService("a.service", state));
    EXPECT_EQ(state, ServiceState::Running);

    EXPECT_EQ(platform.StopService("a.service").result, ServiceResult::Ok);
    EXPECT_EQ(daemons.State("a.service"), "inactive");
    ASSERT_TRUE(platform.QueryService("a.service", state));
    EXPECT_EQ(state, ServiceState::Stopped);
    EXPECT_EQ(platform.StopService("a.service").result, ServiceResult::NotActive);

    EXPECT_EQ(platform.StartService("a.service").result, ServiceResult::Ok);
    EXPECT_EQ(daemons.State("a.service"), "active");
    EXPECT_EQ(platform.StartService("a.service").result, ServiceResult::AlreadyRunning);

    EXPECT_EQ(platform.StopService("locked.service").result, ServiceResult::AccessDenied);
    EXPECT_EQ(daemons.State("locked.service"), "active");
    platform.CloseServiceManager();
    // The unit's job mode is "replace", as systemctl does.
    const std::vector<std::string> calls = daemons.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopUnit a.service replace"), calls.end());
}

TEST_F(LinuxOptimizerPlatformTest, SwitchesToThePerformanceProfileAndBack)
{
    FakeDaemons daemons(address_);
    LinuxOptimizerPlatform platform(address_);
    EXPECT_EQ(platform.SetPerformanceProfile(), PowerProfileResult::Switched);
    EXPECT_EQ(daemons.Profile(), "performance");
    EXPECT_TRUE(platform.RestorePowerProfile());
    EXPECT_EQ(daemons.Profile(), "balanced");
    EXPECT_FALSE(platform.RestorePowerProfile()) << "nothing kept any more";
}

TEST_F(LinuxOptimizerPlatformTest, ABusWithoutTheDaemonsSkipsQuickly)
{
    LinuxOptimizerPlatform platform(address_);
    unsigned error = 0;
    EXPECT_FALSE(platform.OpenServiceManager(error));
    EXPECT_EQ(error, static_cast<unsigned>(ENOENT));
    EXPECT_EQ(platform.SetPerformanceProfile(), PowerProfileResult::Unavailable);
    EXPECT_FALSE(platform.PreventSleep());
    EXPECT_FALSE(platform.RestorePowerProfile());
}
