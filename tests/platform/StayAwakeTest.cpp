// The sleep lock asked of the login manager over D-Bus, against a stand-in login manager
// on a private bus: what is asked for, that the lock holds while its descriptor is open,
// and what happens without a login manager.
#include "platform/StayAwake.h"

#include "PrivateBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* const LoginManagerXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
    "</interface></node>";

// A login manager that answers Inhibit with the write end of a pipe, as logind does: the
// lock is held until every copy of that end is closed, which the read end sees as EOF.
class FakeLoginManager : public FakeBusService {
public:
    explicit FakeLoginManager(const std::string& address) : FakeBusService(address)
    {
        if (pipe(pipe_) != 0) ADD_FAILURE() << "pipe";
        Start({"org.freedesktop.login1"});
    }
    ~FakeLoginManager() override
    {
        Stop();
        close(pipe_[0]);
        if (pipe_[1] >= 0) close(pipe_[1]);
    }
    // True while some copy of the handed-out descriptor is open.
    bool LockHeld() const
    {
        pollfd p{pipe_[0], POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
    // Waits until every copy is closed (the bus library lets go of its own copy a little
    // after the answer has gone out); true when that happened within the limit.
    bool WaitReleased(int limitMs) const
    {
        pollfd p{pipe_[0], POLLIN, 0};
        return poll(&p, 1, limitMs) == 1;
    }

    std::string what, who, why, mode;

private:
    void Register(GDBusConnection* bus) override
    {
        static const GDBusInterfaceVTable vtable = {&FakeLoginManager::OnCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/login1", Interface(LoginManagerXml), &vtable, this,
                                          nullptr, nullptr);
    }
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* fake = static_cast<FakeLoginManager*>(self);
        const gchar *what, *who, *why, *mode;
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        fake->what = what;
        fake->who = who;
        fake->why = why;
        fake->mode = mode;
        GUnixFDList* fds = g_unix_fd_list_new();
        const int index = g_unix_fd_list_append(fds, fake->pipe_[1], nullptr);
        // Only the client's copy keeps the lock from now on.
        close(fake->pipe_[1]);
        fake->pipe_[1] = -1;
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
        g_object_unref(fds);
        (void)method;
    }

    int pipe_[2] = {-1, -1};
};

using StayAwakeTest = PrivateBusTest;

} // namespace

TEST_F(StayAwakeTest, HoldsTheLoginManagersSleepLockUntilReleased)
{
    FakeLoginManager manager(address_);
    StayAwake awake;
    std::string problem;
    ASSERT_TRUE(awake.Acquire(problem, address_)) << problem;
    EXPECT_TRUE(awake.IsHeld());
    EXPECT_EQ(manager.what, "sleep:idle");
    EXPECT_EQ(manager.who, "Corvanto2");
    EXPECT_EQ(manager.mode, "block");
    EXPECT_FALSE(manager.why.empty());
    EXPECT_TRUE(manager.LockHeld());

    awake.Release();
    EXPECT_FALSE(awake.IsHeld());
    EXPECT_TRUE(manager.WaitReleased(2000));
}

TEST_F(StayAwakeTest, WithoutALoginManagerItSaysWhyAndHoldsNothing)
{
    StayAwake awake;
    std::string problem;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(awake.Acquire(problem, address_, 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(awake.IsHeld());
    EXPECT_NE(problem.find("login manager"), std::string::npos) << problem;
}

TEST(StayAwakeNoBusTest, ABusThatIsNotThereIsReported)
{
    StayAwake awake;
    std::string problem;
    EXPECT_FALSE(awake.Acquire(problem, "unix:path=/nonexistent/corvanto-test-bus"));
    EXPECT_FALSE(awake.IsHeld());
    EXPECT_NE(problem.find("D-Bus"), std::string::npos) << problem;
}
