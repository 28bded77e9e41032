#pragma once

// The system optimiser's platform on Linux: systemd's service manager on the system bus
// (D-Bus through GIO), the process list under /proc, the nice values of the process's
// threads (setpriority), the login manager's sleep lock (StayAwake), the power profile of
// power-profiles-daemon and the power supplies under /sys/class/power_supply. Where a
// facility is absent (no system bus, no systemd, no daemon) its calls fail quickly with a
// reason, and the optimiser logs its skip line.
//
// GUI thread only. Every bus call waits at most BusCallMs for its answer.

#include "platform/OptimizerPlatform.h"
#include "platform/StayAwake.h"

#include <map>
#include <memory>
#include <string>

struct _GDBusConnection;

class LinuxOptimizerPlatform : public OptimizerPlatform {
public:
    static constexpr int BusCallMs = 2000;
    // The nice value the process's threads take at most while the optimiser holds them.
    static constexpr int HighNice = -10;

    // busAddress: the system bus when empty (tests give a private bus); powerSupplies:
    // the folder of the power supplies.
    explicit LinuxOptimizerPlatform(std::string busAddress = {},
                                    std::string powerSupplies = "/sys/class/power_supply");
    ~LinuxOptimizerPlatform() override;

    bool IsRunningAsAdmin() override;
    bool OpenServiceManager(unsigned& error) override;
    void CloseServiceManager() override;
    ServiceAnswer OpenService(const std::string& name) override;
    bool QueryService(const std::string& name, ServiceState& state) override;
    ServiceAnswer StopService(const std::string& name) override;
    ServiceAnswer StartService(const std::string& name) override;
    bool ListProcesses(std::vector<ProcessEntry>& processes) override;
    int OwnProcessId() override;
    int TerminateProcess(int pid) override;
    void WaitProcessEnd(int pid, unsigned limitMs) override;
    int SetHighPriority() override;
    bool RestorePriority() override;
    bool PreventSleep() override;
    void AllowSleep() override;
    PowerProfileResult SetPerformanceProfile() override;
    bool RestorePowerProfile() override;
    bool IsPortableDevice() override;
    bool IsOnBatteryPower() override;
    bool ReadSystemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) override;
    uint32_t TickMs() override;
    void SleepMs(unsigned ms) override;

private:
    // A connection to the system bus (or the test's), or nullptr with the reason.
    _GDBusConnection* Connect(unsigned& error);

    std::string busAddress_;
    std::string powerSupplies_;
    _GDBusConnection* manager_ = nullptr;
    // Thread id -> nice value before SetHighPriority.
    std::map<int, int> savedNice_;
    StayAwake sleepLock_;
    // The power-profile service that answered, and the profile it had before.
    std::string profileService_;
    std::string savedProfile_;
};
