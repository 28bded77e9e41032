/*
 * Carries out the optimiser's requests through synchronous D-Bus calls, /proc files and POSIX
 * calls, and turns their outcomes into small result values. OpenServiceManager has to succeed
 * before the service methods can do anything, because they share the connection in manager_; the
 * power-profile methods connect for themselves and drop the connection before they return.
 * Priority and power profile work as pairs: the setter records the earlier value once a change has
 * gone through, and the restorer uses that record and then clears it. Helpers in the unnamed
 * namespace hold the bus call, the error mapping and the text reading that these methods share.
 */
#include "platform/LinuxOptimizerPlatform.h"

#include "platform/SystemBus.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* Systemd = "org.freedesktop.systemd1";
constexpr const char* SystemdPath = "/org/freedesktop/systemd1";
constexpr const char* SystemdManager = "org.freedesktop.systemd1.Manager";
constexpr const char* SystemdUnit = "org.freedesktop.systemd1.Unit";
constexpr const char* Properties = "org.freedesktop.DBus.Properties";
// Error names of the peers that the optimiser tells apart.
constexpr const char* NoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// Refusals come from several layers: the bus's own policy, an authorisation that would need a
// prompt, and systemd itself. AnswerOf reports them alike as AccessDenied.
constexpr const char* AccessDeniedErrors[] = {"org.freedesktop.DBus.Error.AccessDenied",
                                              "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                              "org.freedesktop.systemd1.AccessDenied"};
// These mean that nobody answers under the name or path, so SetPerformanceProfile goes on to the
// next service; any other error ends its search.
constexpr const char* ServiceUnknownErrors[] = {"org.freedesktop.DBus.Error.ServiceUnknown",
                                                "org.freedesktop.DBus.Error.NameHasNoOwner",
                                                "org.freedesktop.DBus.Error.UnknownObject"};
// The power-profile service: the current name first, then the older one.
struct ProfileService {
    // Serves both as the bus name and as the interface name in the property calls.
    const char* name;
    const char* path;
};
constexpr ProfileService ProfileServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};
constexpr const char* PerformanceProfile = "performance";
// How often a process that was asked to end is looked at.
constexpr unsigned ProcessPollMs = 50;
// The error number of a failure that carried none.
constexpr unsigned UnknownError = 0xFFFFFFFFu;

// The remote error name of a failed call ("" for a local failure).
std::string RemoteError(GError* error)
{
    // A local failure, such as a call that timed out, carries no remote name; AnswerOf then falls
    // through to Failed.
    if (!error || !g_dbus_error_is_remote_error(error)) return {};
    gchar* name = g_dbus_error_get_remote_error(error);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// The array is taken by reference so that its length N is deduced and a list can grow without a
// separate count.
template <size_t N>
bool IsOneOf(const std::string& name, const char* const (&names)[N])
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// A GError code has a meaning only within its error domain, which is dropped here, so the number
// alone does not identify the failure.
unsigned ErrorCode(GError* error) { return error ? static_cast<unsigned>(error->code) : UnknownError; }

// A method call on the bus; the reply (or nullptr, with the error in *error).
GVariant* Call(GDBusConnection* bus, const char* service, const char* path, const char* interface,
               const char* method, GVariant* args, const GVariantType* replyType, GError** error)
{
    // A floating `args` is consumed by the call, so callers never release it. A reply of another
    // type than `replyType` counts as an error, which lets callers unpack the reply unchecked;
    // nullptr accepts any type.
    return g_dbus_connection_call_sync(bus, service, path, interface, method, args, replyType,
                                       G_DBUS_CALL_FLAGS_NONE, LinuxOptimizerPlatform::BusCallMs, nullptr, error);
}

// Takes over the error and frees it: the caller must not touch it afterwards. No error means Ok,
// so callers pass what the call left behind without testing the reply first.
ServiceAnswer AnswerOf(GError* error)
{
    ServiceAnswer answer;
    if (!error) {
        answer.result = ServiceResult::Ok;
        return answer;
    }
    const std::string name = RemoteError(error);
    if (name == NoSuchUnit)
        answer.result = ServiceResult::NotFound;
    else if (IsOneOf(name, AccessDeniedErrors))
        answer.result = ServiceResult::AccessDenied;
    else
        answer.result = ServiceResult::Failed;
    answer.code = ErrorCode(error);
    g_error_free(error);
    return answer;
}

// A file that is missing or cannot be read gives an empty string, which callers treat as "no such
// value".
std::string ReadFirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The program's file name of a process: its first argument, else its short name.
std::string ProcessName(const fs::path& dir)
{
    // The arguments in cmdline are separated by NUL bytes, so reading up to the first NUL gives
    // the program alone: "/usr/bin/foo", NUL, "--bar" becomes "foo". Kernel threads have an empty
    // cmdline and fall back to comm.
    std::ifstream in(dir / "cmdline", std::ios::binary);
    std::string first;
    std::getline(in, first, '\0');
    if (!first.empty()) return fs::path(first).filename().string();
    return ReadFirstLine(dir / "comm");
}

bool IsNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

PowerSupplyStatus ReadPowerSupplies(const std::string& root)
{
    PowerSupplyStatus status;
    bool mainsPresent = false;
    bool mainsOnline = false;
    bool discharging = false;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, and the machine then counts as having neither battery nor mains.
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        const std::string type = ReadFirstLine(entry.path() / "type");
        if (type == "Battery") {
            // A mouse's or a keyboard's battery reports the scope "Device".
            if (ReadFirstLine(entry.path() / "scope") == "Device") continue;
            // Set by a battery of the machine itself, whatever its charge state.
            status.portable = true;
            if (ReadFirstLine(entry.path() / "status") == "Discharging") discharging = true;
        } else if (type == "Mains" || type.rfind("USB", 0) == 0) {
            // The prefix test also takes types that merely begin with USB, such as "USB_C".
            mainsPresent = true;
            if (ReadFirstLine(entry.path() / "online") == "1") mainsOnline = true;
        }
    }
    // A mains entry that is offline is enough to say battery, even if the battery's status is not
    // "Discharging". Without any mains entry the battery's own status decides. One online supply
    // among several rules battery power out.
    status.onBattery = status.portable && !mainsOnline && (mainsPresent || discharging);
    return status;
}

// Splits the counters so that `kernel` includes the idle time and kernel + user is the total. For
// "cpu 100 5 50 800 20 1 4 0", idle is 820, kernel 50 + 1 + 4 + 820 = 875 and user 105, so the
// busy time is 875 + 105 - 820 = 160. The outputs stay untouched on failure.
bool ParseSystemTimes(const std::string& procStat, uint64_t& idle, uint64_t& kernel, uint64_t& user)
{
    // cpu  user nice system idle iowait irq softirq steal ...
    if (procStat.rfind("cpu ", 0) != 0) return false;
    // The blank in the prefix tested above keeps out the lines of single processors, such as
    // "cpu0".
    uint64_t v[8] = {};
    const char* p = procStat.c_str() + 4;
    for (uint64_t& value : v) {
        // strtoull skips leading blanks and leaves `end` at the start when it finds no number, so
        // a line with fewer than eight values is refused. Its overflow shows only in errno, hence
        // the reset before each call.
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(p, &end, 10);
        if (end == p || errno != 0) return false;
        value = n;
        p = end;
    }
    const uint64_t idleTicks = v[3] + v[4];
    idle = idleTicks;
    kernel = v[2] + v[5] + v[6] + idleTicks;
    user = v[0] + v[1] + v[7];
    return true;
}

LinuxOptimizerPlatform::LinuxOptimizerPlatform(std::string busAddress, std::string powerSupplies)
    : busAddress_(std::move(busAddress)), powerSupplies_(std::move(powerSupplies))
{
}

LinuxOptimizerPlatform::~LinuxOptimizerPlatform() { CloseServiceManager(); }

// The caller owns the returned reference and must release it. `error` is written only when nullptr
// is returned.
GDBusConnection* LinuxOptimizerPlatform::Connect(unsigned& error)
{
    GError* failure = nullptr;
    GDBusConnection* bus = ConnectSystemBus(busAddress_, &failure);
    if (!bus) {
        error = ErrorCode(failure);
        if (failure) g_error_free(failure);
    }
    return bus;
}

bool LinuxOptimizerPlatform::IsRunningAsAdmin() { return geteuid() == 0; }

bool LinuxOptimizerPlatform::OpenServiceManager(unsigned& error)
{
    // Drops an earlier connection first, so reopening does not leak it and a failed attempt leaves
    // manager_ null.
    CloseServiceManager();
    GDBusConnection* bus = Connect(error);
    if (!bus) return false;
    // The manager must be on the bus: a bus without systemd has no services to stop.
    GError* failure = nullptr;
    // This question goes to the bus daemon itself, not to systemd, so it is answered even where
    // systemd is absent.
    GVariant* reply = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", Systemd), G_VARIANT_TYPE("(b)"), &failure);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    if (!owned) {
        // A reply that says "not owned" is no bus error, so it gets ENOENT; without a reply the
        // call's own error is reported.
        error = reply ? static_cast<unsigned>(ENOENT) : ErrorCode(failure);
        if (failure) g_error_free(failure);
        g_object_unref(bus);
        return false;
    }
    manager_ = bus;
    return true;
}

void LinuxOptimizerPlatform::CloseServiceManager()
{
    if (manager_) g_object_unref(manager_);
    manager_ = nullptr;
}

// Nothing is held open by this: it only asks whether the unit is known. GetUnit finds units that
// systemd has loaded, so one that is installed but not loaded answers NotFound.
ServiceAnswer LinuxOptimizerPlatform::OpenService(const std::string& name)
{
    if (!manager_) return {ServiceResult::Failed, static_cast<unsigned>(ENOTCONN)};
    GError* error = nullptr;
    GVariant* reply = Call(manager_, Systemd, SystemdPath, SystemdManager, "GetUnit", g_variant_new("(s)", name.c_str()),
                           G_VARIANT_TYPE("(o)"), &error);
    if (reply) g_variant_unref(reply);
    return AnswerOf(error);
}

// Takes two calls: GetUnit turns the name into an object path, then the ActiveState property is
// read from that object. `state` is Unknown whenever the result is false.
bool LinuxOptimizerPlatform::QueryService(const std::string& name, ServiceState& state)
{
    state = ServiceState::Unknown;
    if (!manager_) return false;
    GError* error = nullptr;
    GVariant* unit = Call(manager_, Systemd, SystemdPath, SystemdManager, "GetUnit", g_variant_new("(s)", name.c_str()),
                          G_VARIANT_TYPE("(o)"), &error);
    if (!unit) {
        g_error_free(error);
        return false;
    }
    const gchar* path = nullptr;
    // "&o" lends a pointer into `unit` instead of copying, so `unit` may be released only after
    // the call that uses `path`.
    g_variant_get(unit, "(&o)", &path);
    GVariant* reply = Call(manager_, Systemd, path, Properties, "Get", g_variant_new("(ss)", SystemdUnit, "ActiveState"),
                           G_VARIANT_TYPE("(v)"), &error);
    g_variant_unref(unit);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The text is copied into a std::string before the variant that owns it is released. A value
    // of another type becomes "" and so ends as Unknown.
    const std::string active = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(reply);
    // A reloading unit is still up and counts as running, while a failed one counts as stopped.
    // Any state not listed stays Unknown and makes the query fail.
    if (active == "active" || active == "reloading")
        state = ServiceState::Running;
    else if (active == "activating")
        state = ServiceState::StartPending;
    else if (active == "deactivating")
        state = ServiceState::StopPending;
    else if (active == "inactive" || active == "failed")
        state = ServiceState::Stopped;
    return state != ServiceState::Unknown;
}

ServiceAnswer LinuxOptimizerPlatform::StopService(const std::string& name)
{
    if (!manager_) return {ServiceResult::Failed, static_cast<unsigned>(ENOTCONN)};
    ServiceState state = ServiceState::Unknown;
    // Only a certain Stopped ends here. If the query fails, the stop is tried all the same and its
    // own error gives the answer.
    if (QueryService(name, state) && state == ServiceState::Stopped) return {ServiceResult::NotActive, 0};
    GError* error = nullptr;
    // StopUnit replies with the path of a queued job, so Ok means that the stop was accepted, not
    // that the unit has ended; QueryService shows when it has. "replace" lets the job supersede a
    // conflicting one already queued.
    GVariant* reply = Call(manager_, Systemd, SystemdPath, SystemdManager, "StopUnit",
                           g_variant_new("(ss)", name.c_str(), "replace"), G_VARIANT_TYPE("(o)"), &error);
    if (reply) g_variant_unref(reply);
    return AnswerOf(error);
}

ServiceAnswer LinuxOptimizerPlatform::StartService(const std::string& name)
{
    if (!manager_) return {ServiceResult::Failed, static_cast<unsigned>(ENOTCONN)};
    ServiceState state = ServiceState::Unknown;
    // A unit that is still starting does not count as running, so the start is requested again for
    // it. As with StopService, Ok means only that the job was accepted.
    if (QueryService(name, state) && state == ServiceState::Running) return {ServiceResult::AlreadyRunning, 0};
    GError* error = nullptr;
    GVariant* reply = Call(manager_, Systemd, SystemdPath, SystemdManager, "StartUnit",
                           g_variant_new("(ss)", name.c_str(), "replace"), G_VARIANT_TYPE("(o)"), &error);
    if (reply) g_variant_unref(reply);
    return AnswerOf(error);
}

bool LinuxOptimizerPlatform::ListProcesses(std::vector<ProcessEntry>& processes)
{
    processes.clear();
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : it) {
        const std::string id = entry.path().filename().string();
        // Process folders in /proc are named by their number; entries such as "meminfo" or "self"
        // are passed over.
        if (!IsNumber(id)) continue;
        ProcessEntry process;
        process.pid = std::atoi(id.c_str());
        process.name = ProcessName(entry.path());
        // A process that ended meanwhile has no name any more.
        if (!process.name.empty()) processes.push_back(process);
    }
    return true;
}

int LinuxOptimizerPlatform::OwnProcessId() { return static_cast<int>(getpid()); }

int LinuxOptimizerPlatform::TerminateProcess(int pid)
{
    // kill gives zero and negative numbers a wider meaning: 0 is the caller's whole process group
    // and -1 every process it may signal. They must never get that far.
    if (pid <= 0) return EINVAL;
    // SIGTERM is a request that the process may handle or ignore, so 0 means delivered, not ended;
    // WaitProcessEnd does the waiting.
    return kill(static_cast<pid_t>(pid), SIGTERM) == 0 ? 0 : errno;
}

void LinuxOptimizerPlatform::WaitProcessEnd(int pid, unsigned limitMs)
{
    // Looks first and sleeps afterwards, so a process already gone costs no delay. The limit is
    // rounded up to whole polls: 120 ms means looks at 0, 50 and 100 and a return at about 150.
    // Nothing tells the caller whether the process ended or time ran out.
    for (unsigned waited = 0; waited < limitMs; waited += ProcessPollMs) {
        // Signal 0 only checks for existence. Just ESRCH means gone; EPERM comes from a process
        // that exists but belongs to somebody else.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return;
        SleepMs(ProcessPollMs);
    }
}

int LinuxOptimizerPlatform::SetHighPriority()
{
    // On Linux a nice value belongs to one thread: every thread of the process gets it,
    // and keeps a higher priority it has of its own (the machines' worker threads).
    savedNice_.clear();
    std::error_code ec;
    int failure = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/task", ec)) {
        const std::string id = entry.path().filename().string();
        if (!IsNumber(id)) continue;
        const id_t tid = static_cast<id_t>(std::atoi(id.c_str()));
        // -1 is a valid nice value as well as getpriority's error return, so only errno, cleared
        // beforehand, tells them apart.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno != 0) continue;
        // Lower nice means higher priority: a thread at 0 goes to -10 and is saved as 0, one at
        // -15 is left alone and not saved.
        if (nice <= HighNice) continue;
        if (setpriority(PRIO_PROCESS, tid, HighNice) != 0) {
            failure = errno;
            break;
        }
        // Saved only after the change succeeded, so RestorePriority touches just the threads that
        // were changed.
        savedNice_[static_cast<int>(tid)] = nice;
    }
    if (ec) failure = ec.value();
    if (failure != 0) {
        // All or nothing: threads already raised are set back before the failure is reported. The
        // code sits in `failure` because these further calls may overwrite errno.
        RestorePriority();
        return failure;
    }
    return 0;
}

// True means that there were saved values to put back; the outcome of the single setpriority calls
// is not part of it, as a thread may have ended meanwhile.
bool LinuxOptimizerPlatform::RestorePriority()
{
    if (savedNice_.empty()) return false;
    for (const auto& [tid, nice] : savedNice_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    savedNice_.clear();
    return true;
}

bool LinuxOptimizerPlatform::PreventSleep()
{
    std::string problem;
    return sleepLock_.Acquire(problem, busAddress_, BusCallMs);
}

void LinuxOptimizerPlatform::AllowSleep() { sleepLock_.Release(); }

// Reads the active profile before setting the new one, because RestorePowerProfile needs it. Only
// an absent service leads on to the next entry; once one has answered, its outcome is final.
PowerProfileResult LinuxOptimizerPlatform::SetPerformanceProfile()
{
    unsigned code = 0;
    GDBusConnection* bus = Connect(code);
    if (!bus) return PowerProfileResult::Unavailable;
    PowerProfileResult result = PowerProfileResult::Unavailable;
    for (const ProfileService& service : ProfileServices) {
        GError* error = nullptr;
        GVariant* reply = Call(bus, service.name, service.path, Properties, "Get",
                               g_variant_new("(ss)", service.name, "ActiveProfile"), G_VARIANT_TYPE("(v)"), &error);
        if (!reply) {
            const bool absent = IsOneOf(RemoteError(error), ServiceUnknownErrors);
            g_error_free(error);
            if (absent) continue;
            result = PowerProfileResult::NoCurrent;
            break;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool isText = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING);
        const std::string current = isText ? g_variant_get_string(value, nullptr) : "";
        g_variant_unref(value);
        g_variant_unref(reply);
        // Without a readable current profile there would be nothing to go back to, so the switch
        // is not attempted.
        if (current.empty()) {
            result = PowerProfileResult::NoCurrent;
            break;
        }
        GVariant* set = Call(bus, service.name, service.path, Properties, "Set",
                             g_variant_new("(ssv)", service.name, "ActiveProfile", g_variant_new_string(PerformanceProfile)),
                             nullptr, &error);
        if (!set) {
            g_error_free(error);
            result = PowerProfileResult::Refused;
            break;
        }
        g_variant_unref(set);
        // Recorded only after the switch went through; a non-empty profileService_ is what tells
        // RestorePowerProfile that there is something to undo. A second successful call would
        // overwrite the saved profile, so restore comes before switching again.
        profileService_ = service.name;
        savedProfile_ = current;
        result = PowerProfileResult::Switched;
        break;
    }
    g_object_unref(bus);
    return result;
}

bool LinuxOptimizerPlatform::RestorePowerProfile()
{
    // No switch is outstanding, so the bus is not contacted at all.
    if (profileService_.empty()) return false;
    unsigned code = 0;
    GDBusConnection* bus = Connect(code);
    bool restored = false;
    for (const ProfileService& service : ProfileServices) {
        // The profile goes back to the very service it was read from, even if another one would
        // answer by now. Without a bus each entry is skipped and the result stays false.
        if (!bus || profileService_ != service.name) continue;
        GError* error = nullptr;
        GVariant* set = Call(bus, service.name, service.path, Properties, "Set",
                             g_variant_new("(ssv)", service.name, "ActiveProfile",
                                           g_variant_new_string(savedProfile_.c_str())),
                             nullptr, &error);
        if (set) g_variant_unref(set);
        if (error) g_error_free(error);
        restored = set != nullptr;
    }
    if (bus) g_object_unref(bus);
    // Forgotten even when the restore failed: there is one attempt per switch, and a further call
    // returns false.
    profileService_.clear();
    savedProfile_.clear();
    return restored;
}

bool LinuxOptimizerPlatform::IsPortableDevice() { return ReadPowerSupplies(powerSupplies_).portable; }

bool LinuxOptimizerPlatform::IsOnBatteryPower() { return ReadPowerSupplies(powerSupplies_).onBattery; }

bool LinuxOptimizerPlatform::ReadSystemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user)
{
    std::ifstream in("/proc/stat");
    std::string line;
    // The first line of /proc/stat sums up all processors, so one line is enough.
    return std::getline(in, line) && ParseSystemTimes(line, idle, kernel, user);
}

uint32_t LinuxOptimizerPlatform::TickMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void LinuxOptimizerPlatform::SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
