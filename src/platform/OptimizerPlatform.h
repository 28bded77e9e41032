#pragma once

// What the system optimiser changes on the computer, behind one small interface so that
// its phases can run against a fake in tests: the service manager (systemd units over
// D-Bus), the process list, the process's scheduling priority, the sleep lock of the
// login manager, the power profile (power-profiles-daemon) and the power supplies, the
// system's processor times and a clock. LinuxOptimizerPlatform is the real one.
//
// GUI thread only (the optimiser runs inside the main window's construction and close).
// Every call that waits for a peer has a time limit of its own.

#include <cstdint>
#include <string>
#include <vector>

// The outcome of a service call. Codes that name no outcome of their own carry the
// peer's error number in `code`.
enum class ServiceResult {
    Ok,
    NotFound,       // no such service on this computer
    AccessDenied,   // the service manager refused us
    NotActive,      // stop: the service was not running
    AlreadyRunning, // start: the service runs already
    Failed,         // anything else; see code
};
struct ServiceAnswer {
    ServiceResult result = ServiceResult::Failed;
    unsigned code = 0;
};

enum class ServiceState { Unknown, Stopped, StartPending, StopPending, Running };

// The outcome of switching to the performance profile.
enum class PowerProfileResult {
    Switched,   // on the performance profile; the one before is kept for the restore
    Unavailable, // no power-profile service on this computer
    NoCurrent,  // the current profile could not be read
    Refused,    // the service did not switch
};

struct ProcessEntry {
    int pid = 0;
    std::string name; // the program's file name, without folder
};

class OptimizerPlatform {
public:
    virtual ~OptimizerPlatform() = default;

    // May change system services (the superuser).
    virtual bool IsRunningAsAdmin() = 0;

    // The service manager: connected until closed; false with the error number when it
    // cannot be reached.
    virtual bool OpenServiceManager(unsigned& error) = 0;
    virtual void CloseServiceManager() = 0;
    // Whether the service exists and may be handled (NotFound, AccessDenied, Failed).
    virtual ServiceAnswer OpenService(const std::string& name) = 0;
    // Its current state; false when it cannot be read.
    virtual bool QueryService(const std::string& name, ServiceState& state) = 0;
    virtual ServiceAnswer StopService(const std::string& name) = 0;
    virtual ServiceAnswer StartService(const std::string& name) = 0;

    // The running processes; false when the list cannot be read.
    virtual bool ListProcesses(std::vector<ProcessEntry>& processes) = 0;
    virtual int OwnProcessId() = 0;
    // Asks the process to end: 0, or the errno (ESRCH: gone already, EPERM: not ours).
    virtual int TerminateProcess(int pid) = 0;
    // Waits up to limitMs for it to be gone.
    virtual void WaitProcessEnd(int pid, unsigned limitMs) = 0;

    // Raises the scheduling priority of every thread of the process, keeping what it had
    // for the restore: 0, or the errno of the refusal (nothing is then changed).
    virtual int SetHighPriority() = 0;
    // Gives each thread its kept priority back; false when nothing was kept.
    virtual bool RestorePriority() = 0;

    // The login manager's lock against sleep and idle, and its release.
    virtual bool PreventSleep() = 0;
    virtual void AllowSleep() = 0;

    virtual PowerProfileResult SetPerformanceProfile() = 0;
    // Back to the profile kept by SetPerformanceProfile; false when that failed.
    virtual bool RestorePowerProfile() = 0;

    // A computer with a system battery, and one that runs from it now.
    virtual bool IsPortableDevice() = 0;
    virtual bool IsOnBatteryPower() = 0;

    // The system's idle, kernel (idle included) and user times, in clock ticks.
    virtual bool ReadSystemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) = 0;

    // A millisecond tick (it may wrap) and a sleep.
    virtual uint32_t TickMs() = 0;
    virtual void SleepMs(unsigned ms) = 0;
};

// The power supplies under root (the system's /sys/class/power_supply): portable when a
// system battery is present (a device's own battery, such as a mouse's, does not count);
// on battery when such a battery is there and no mains or USB supply is online, or the
// battery reports that it is discharging.
struct PowerSupplyStatus {
    bool portable = false;
    bool onBattery = false;
};
PowerSupplyStatus ReadPowerSupplies(const std::string& root = "/sys/class/power_supply");

// The idle, kernel (idle included) and user ticks of the first line of a /proc/stat
// text; false when it cannot be parsed.
bool ParseSystemTimes(const std::string& procStat, uint64_t& idle, uint64_t& kernel, uint64_t& user);
