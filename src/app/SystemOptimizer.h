#pragma once

// The system optimiser: prepares the computer for machine control once the main window
// is built, and undoes its reversible changes when the window closes. In one pass it
// stops the configured system services, ends the configured background programs, raises
// the process's priority, keeps the computer awake, warns about portable and
// battery-powered computers, selects the performance power profile and waits until the
// processor load has settled. Every step logs its outcome (in English, like every log
// line); no failure stops the following steps or the program, and where a
// facility is absent the step logs its skip line and the run goes on. The whole run keeps
// to its time budget, so the start never blocks for long.
//
// Ended programs are not started again; services are restarted only when this optimiser
// stopped them, in the reverse order. A second restore finds nothing to do and logs
// nothing.
//
// The application creates the one instance (TheSystemOptimizer) with the Linux platform;
// the main window's construction runs Optimize as its last step and its close runs
// RestoreSystem. GUI thread only; no locks.

#include "platform/OptimizerPlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SystemOptimizer {
public:
    // A service the optimiser may stop: its unit name and the name it is logged under.
    struct ServiceRow {
        std::string name;
        std::string displayName;
    };
    // A service this optimiser stopped, with the state to give it back.
    struct StoppedService {
        std::string name;
        std::string displayName;
        ServiceState restoreState = ServiceState::Running;
    };
    // Where the log lines go (LogMessage when empty).
    using LogLine = std::function<void(const std::string& line)>;

    static constexpr double LowCpuThreshold = 10.0;
    static constexpr unsigned LowCpuIntervalMs = 500;
    static constexpr unsigned ServicePollMs = 200;
    static constexpr unsigned ProcessEndWaitMs = 3000;
    static constexpr unsigned FirstCpuSampleMs = 100;
    // Consecutive samples below the threshold that make the load settled.
    static constexpr int LowCpuSamples = 3;

    // The protected programs are added here (lower case); services and processesToEnd
    // come from the settings.
    SystemOptimizer(std::unique_ptr<OptimizerPlatform> platform, std::vector<ServiceRow> services,
                    std::vector<std::string> processesToEnd, LogLine log = {});
    // Restores first.
    ~SystemOptimizer();
    SystemOptimizer(const SystemOptimizer&) = delete;
    SystemOptimizer& operator=(const SystemOptimizer&) = delete;

    // The whole run; timeoutMs bounds each service stop and the load wait, and the run
    // as a whole. Always true.
    bool Optimize(unsigned timeoutMs);
    // The same run in three pieces, for a caller that must not block while the load
    // settles (the main window samples the load from a timer): every step before the
    // wait; the wait (BeginLowCpuWait, then SampleLowCpuWait every LowCpuIntervalMs until
    // it is no longer Waiting); the closing summary.
    void BeginOptimize(unsigned timeoutMs);
    void EndOptimize();
    // Undoes what the run recorded; safe to call again.
    void RestoreSystem();

    // The steps, each true on success.
    bool StopServices(unsigned timeoutMs);
    bool StopService(const ServiceRow& row, unsigned timeoutMs);
    bool KillBackgroundProcesses();
    bool SetHighPriority();
    bool PreventSleep();
    bool SetHighPerformancePlan();
    bool WaitForLowCpu(double threshold, unsigned timeoutMs, unsigned intervalMs);
    enum class LoadWait { Waiting, Settled, TimedOut };
    void BeginLowCpuWait(double threshold, unsigned timeoutMs);
    // One sample of the wait: settled after LowCpuSamples samples in a row below the
    // threshold, timed out once the time is up.
    LoadWait SampleLowCpuWait();
    // The load of the last sample (-1 when it could not be read).
    double GetLastLoad() const { return wait_.load; }
    bool RestartService(const StoppedService& record);
    // The system's processor load in percent since the previous sample (the first covers
    // FirstCpuSampleMs), or -1 when the system times cannot be read.
    double GetSystemCpuLoad();

    void AddProtectedProcess(const std::string& name);
    bool IsProtectedProcess(const std::string& name) const;

    const std::vector<StoppedService>& GetStoppedServices() const { return stoppedServices_; }
    int GetProcessesEnded() const { return processesEnded_; }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // limitMs, cut to what is left of the run's budget while a run is going on.
    unsigned WithinBudget(unsigned limitMs);

    std::unique_ptr<OptimizerPlatform> platform_;
    std::vector<ServiceRow> services_;
    std::vector<std::string> processesToEnd_;
    LogLine log_;
    std::vector<StoppedService> stoppedServices_;
    std::vector<std::string> protectedProcesses_;
    bool priorityChanged_ = false;
    int processesEnded_ = 0;
    bool sleepPrevented_ = false;
    bool powerPlanChanged_ = false;
    // The previous load sample (all 0 before the first).
    uint64_t sampleIdle_ = 0;
    uint64_t sampleKernel_ = 0;
    uint64_t sampleUser_ = 0;
    // The load wait under way.
    struct LowCpuWait {
        double threshold = LowCpuThreshold;
        unsigned timeoutMs = 0;
        unsigned limitMs = 0;
        uint32_t start = 0;
        int lowSamples = 0;
        double load = -1.0;
    };
    LowCpuWait wait_;
    // The run's budget: its start and length while Optimize runs.
    bool inRun_ = false;
    uint32_t runStart_ = 0;
    unsigned runBudgetMs_ = 0;
};

// The one instance, or nullptr (tests of the main window run without one).
extern SystemOptimizer* TheSystemOptimizer;

// The comma-separated names of a setting, trimmed, empty ones left out.
std::vector<std::string> SplitNameList(const std::string& text);
