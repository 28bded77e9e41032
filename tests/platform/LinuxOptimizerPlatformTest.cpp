// The optimiser's Linux platform against stand-ins for systemd's service manager and the
// power-profile daemon on a private bus: what it asks, how it reads the answers and the
// refusals, and what it says when neither is on the bus.
#include "platform/LinuxOptimizerPlatform.h"

#include "PrivateBus.h"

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

// GDBus checks incoming calls against this description before it runs the handler, so
// OnManagerCall can read its arguments as strings without testing their types. A method added to
// the handler has to be declared here too.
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
class FakeDaemons : public FakeBusService {
public:
    // Both lists are filled before Start because Register hands out the address of each element of
    // unitObjects_. An element added later could move the others and leave those pointers
    // dangling.
    explicit FakeDaemons(const std::string& address) : FakeBusService(address)
    {
        units_ = {{"a.service", "active"}, {"locked.service", "active"}};
        for (const auto& [name, state] : units_) unitObjects_.push_back({this, name});
        Start({"org.freedesktop.systemd1", "org.freedesktop.UPower.PowerProfiles"});
    }
    // Stopping here, and not only in the base class, ends the callbacks while mutex_, units_ and
    // the other members still exist. They are destroyed before the base destructor runs.
    ~FakeDaemons() override { Stop(); }
    // Reads the state on the daemons' side, so a test can compare it with what the platform
    // reported. An unknown name gives an empty string and is added to the map by the lookup, so
    // ask only for units set up in the constructor.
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
    // Returns a copy made under the lock, which the test can search while the other thread goes on
    // appending.
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // The user data of one unit's object on the bus. One property handler serves all the units,
    // and this tells it which one was asked for and where the shared state lies.
    struct Unit {
        FakeDaemons* self;
        std::string name;
    };
    // Builds the object path of a unit, where a dot is not allowed: "a.service" ends as
    // "a_2eservice". Every character that is not a letter or digit becomes _2e, the code of the
    // dot, so unit names here may hold no other special character. Register and the GetUnit answer
    // both use this function and so agree on the path.
    static std::string PathOf(const std::string& unit)
    {
        std::string path = "/org/freedesktop/systemd1/unit/";
        for (char c : unit) path += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "_2e";
        return path;
    }
    // The empty slots of the tables follow the descriptions: the manager has only methods, a unit
    // only a property to read, and the profile a property to read and write. The manager and
    // profile objects get the service itself as user data, the unit objects their own Unit.
    void Register(GDBusConnection* bus) override
    {
        static const GDBusInterfaceVTable managerTable = {&FakeDaemons::OnManagerCall, nullptr, nullptr, {}};
        static const GDBusInterfaceVTable unitTable = {nullptr, &FakeDaemons::OnUnitProperty, nullptr, {}};
        static const GDBusInterfaceVTable profileTable = {nullptr, &FakeDaemons::OnGetProfile, &FakeDaemons::OnSetProfile,
                                                          {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", Interface(ManagerXml), &managerTable, this,
                                          nullptr, nullptr);
        GDBusInterfaceInfo* unit = Interface(UnitXml);
        // The loop variable must be a reference, since its address is kept as user data after the
        // loop has ended.
        for (Unit& u : unitObjects_)
            g_dbus_connection_register_object(bus, PathOf(u.name).c_str(), unit, &unitTable, &u, nullptr, nullptr);
        g_dbus_connection_register_object(bus, "/org/freedesktop/UPower/PowerProfiles", Interface(ProfilesXml),
                                          &profileTable, this, nullptr, nullptr);
    }
    static void OnManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeDaemons*>(data);
        const gchar* name = nullptr;
        // "&s" borrows the text from the parameters, so it is not freed here and must not be used
        // once the call is over.
        g_variant_get_child(parameters, 0, "&s", &name);
        std::string call = std::string(method) + " " + name;
        // GetUnit has one argument, while StopUnit and StartUnit also carry the job mode. The
        // recorded text is then "GetUnit a.service" or "StopUnit a.service replace".
        if (g_variant_n_children(parameters) > 1) {
            const gchar* mode = nullptr;
            g_variant_get_child(parameters, 1, "&s", &mode);
            call += std::string(" ") + mode;
        }
        // Held to the end of the call, so a test reading the state or the list never sees half a
        // change.
        std::lock_guard lock(self->mutex_);
        // Recorded before the unit is looked up, so calls that are refused appear in the list too.
        self->calls_.push_back(call);
        auto unit = self->units_.find(name);
        if (unit == self->units_.end()) {
            // Each call gets exactly one answer, and answering gives the invocation away. That is
            // why every refusal returns at once.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit", "no such unit");
            return;
        }
        const std::string m = method;
        // Refused before the state is touched, so the unit stays active, which the test checks
        // afterwards.
        if (m == "StopUnit" && unit->first == "locked.service") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "denied");
            return;
        }
        // The new state is set before the answer goes out, so a query made after the answer
        // already sees it. GetUnit changes nothing.
        if (m == "StopUnit") unit->second = "inactive";
        if (m == "StartUnit") unit->second = "active";
        // GetUnit answers with the object whose ActiveState can be read. The other two answer with
        // a job's path, at which no object is registered; it only has to be a valid path for the
        // "(o)" reply.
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
    // Takes any string as a profile. The text is copied into profile_ because the variant belongs
    // to the caller, and TRUE tells GDBus that the property was set, so no error has to be filled
    // in.
    static gboolean OnSetProfile(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* value, GError**, gpointer data)
    {
        auto* self = static_cast<FakeDaemons*>(data);
        std::lock_guard lock(self->mutex_);
        self->profile_ = g_variant_get_string(value, nullptr);
        return TRUE;
    }

    std::mutex mutex_;
    std::map<std::string, std::string> units_;
    std::vector<Unit> unitObjects_;
    // The profile in force before a test switches it, and so the one that restoring has to bring
    // back.
    std::string profile_ = "balanced";
    std::vector<std::string> calls_;
};

using LinuxOptimizerPlatformTest = PrivateBusTest;

} // namespace

TEST_F(LinuxOptimizerPlatformTest, StopsAndStartsUnitsAndTellsTheRefusalsApart)
{
    FakeDaemons daemons(address_);
    LinuxOptimizerPlatform platform(address_);
    unsigned error = 0;
    ASSERT_TRUE(platform.OpenServiceManager(error)) << error;

    // The daemon answers NoSuchUnit here and AccessDenied for the locked unit below; each has to
    // arrive as a result of its own.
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
    // Looks for one whole entry and leaves the number and order of the other calls open.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopUnit a.service replace"), calls.end());
}

// The profile is read from the daemon after each step, so a result that claims a switch without
// making one fails. The first restore uses up what was kept, and the second has nothing to put
// back.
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

// The bus is up, but no one owns the two service names on it. The missing manager is told as an
// errno value, ENOENT, and the missing profile daemon as Unavailable, not as a failed switch.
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
