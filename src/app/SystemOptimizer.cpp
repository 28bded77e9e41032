/*
 * Readies the computer for machine control: it stops services, ends listed processes, raises the
 * priority, blocks sleep and selects the performance profile, all through the platform object.
 * Optimize does this and waits for a low processor load in one blocking call; the same work can be
 * split into BeginOptimize, BeginLowCpuWait, repeated SampleLowCpuWait and EndOptimize. Successful
 * changes are recorded in members, from which RestoreSystem undoes them. Ended processes are the
 * exception: they are counted but not started again.
 */
#include "app/SystemOptimizer.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

SystemOptimizer* TheSystemOptimizer = nullptr;

namespace {

constexpr const char* Banner = "========================================";

// Programs never ended, whatever the settings name: the system's own and the desktop's.
constexpr const char* ProtectedProcesses[] = {
    "systemd",      "init",       "dbus-daemon", "dbus-broker", "systemd-logind", "polkitd",
    "xorg",         "xwayland",   "xvfb",        "gnome-shell", "kwin_x11",       "kwin_wayland",
    "plasmashell",  "sshd",       "login",       "agetty",      "pipewire",       "pulseaudio",
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

} // namespace

// Blanks around a name are cut and empty entries dropped, so " a, ,b," gives "a" and "b".
std::vector<std::string> SplitNameList(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    // start may equal the size after a trailing comma; substr allows that and yields an empty
    // name, which is dropped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        // For a name of blanks only, npos makes this erase everything. In the next line npos + 1
        // wraps to 0, which is valid on the empty string.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

SystemOptimizer::SystemOptimizer(std::unique_ptr<OptimizerPlatform> platform, std::vector<ServiceRow> services,
                                 std::vector<std::string> processesToEnd, LogLine log)
    : platform_(std::move(platform)), services_(std::move(services)), processesToEnd_(std::move(processesToEnd)),
      log_(std::move(log))
{
    // Goes through AddProtectedProcess so the names are stored in lower case, as
    // IsProtectedProcess expects.
    for (const char* name : ProtectedProcesses) AddProtectedProcess(name);
}

// Undoes what is still in effect. After an explicit RestoreSystem the records are empty and this
// does nothing.
SystemOptimizer::~SystemOptimizer() { RestoreSystem(); }

void SystemOptimizer::Log(const char* format, ...)
{
    // Longer messages are cut to 511 characters plus the terminating zero.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (log_)
        log_(line);
    else
        LogMessage(LogUserMessage, "%s", line);
}

// Shortens a wait to what is left of the run's total time. With a budget of 10000 ms, 7000 of them
// used, a limit of 5000 becomes 3000. Outside a run the limit is returned unchanged.
unsigned SystemOptimizer::WithinBudget(unsigned limitMs)
{
    if (!inRun_) return limitMs;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32.
    const uint32_t elapsed = platform_->TickMs() - runStart_;
    // Also keeps the subtraction below from going under zero and wrapping to a huge limit.
    if (elapsed >= runBudgetMs_) return 0;
    return std::min(limitMs, runBudgetMs_ - elapsed);
}

void SystemOptimizer::AddProtectedProcess(const std::string& name) { protectedProcesses_.push_back(Lower(name)); }

// Compares the whole name regardless of case; a name that merely begins with a protected one does
// not match.
bool SystemOptimizer::IsProtectedProcess(const std::string& name) const
{
    const std::string lower = Lower(name);
    return std::find(protectedProcesses_.begin(), protectedProcesses_.end(), lower) != protectedProcesses_.end();
}

// Start tick and budget must be set before the phases, because their waits are cut by
// WithinBudget. The phases are independent: one that fails is logged and the next still runs. The
// run stays open until EndOptimize, so that a following load wait draws on the same budget.
void SystemOptimizer::BeginOptimize(unsigned timeoutMs)
{
    inRun_ = true;
    runStart_ = platform_->TickMs();
    runBudgetMs_ = timeoutMs;
    Log("%s", Banner);
    Log("  SystemOptimizer - starting optimisation");
    Log("%s", Banner);
    // Missing rights skip the services only; the later phases are tried regardless.
    if (!platform_->IsRunningAsAdmin())
        Log("[ERROR] No administrator rights! Please start as administrator.");
    else
        StopServices(timeoutMs);
    KillBackgroundProcesses();
    SetHighPriority();
    PreventSleep();
    if (platform_->IsPortableDevice()) {
        for (const char* line : {"  [WARNING] =========================================",
                                 "  [WARNING] Laptop/notebook/tablet detected!",
                                 "  [WARNING] Energy saving features can disturb",
                                 "  [WARNING] CNC operation (network shutdown,",
                                 "  [WARNING] CPU throttling, USB suspend).",
                                 "  [WARNING] Recommendation: use a desktop PC!",
                                 "  [WARNING] ========================================="})
            Log("%s", line);
        ShowOperatorMessage({Translate("Performance Warning"),
                             Translate("The Computer this software runs on seems to be a\nportable device.\nWARNING: It "
                                       "is not recommended to run machine control\non a laptop or tablet. This can "
                                       "cause problems due to\nenergy saving features that shutdown network and "
                                       "USB\ninterfaces or throttle CPU speed. It is strongly\nrecommended to use a "
                                       "full sized desktop PC.")});
        if (platform_->IsOnBatteryPower()) {
            Log("  [WARNING] System runs on BATTERY! Connect a power supply!");
            ShowOperatorMessage({Translate("Performance Warning"),
                                 Translate("WARNING: The Computer seems to run on batteries.\nIt is strongly "
                                           "recommended to connect a\npower supply.")});
        }
    }
    SetHighPerformancePlan();
}

// True even when the load wait timed out; that outcome is only in the log.
bool SystemOptimizer::Optimize(unsigned timeoutMs)
{
    BeginOptimize(timeoutMs);
    WaitForLowCpu(LowCpuThreshold, timeoutMs, LowCpuIntervalMs);
    EndOptimize();
    return true;
}

void SystemOptimizer::EndOptimize()
{
    Log("%s", Banner);
    Log("  Optimisation finished!");
    // Counts all services recorded since the last restore, while the process count restarts with
    // each process phase.
    Log("  Services stopped: %d", static_cast<int>(stoppedServices_.size()));
    Log("  Processes ended:  %d", processesEnded_);
    Log("%s", Banner);
    inRun_ = false;
}

// True means that the service manager could be used, not that every service stopped; the count
// goes to the log. The rights are checked again here for calls that do not come from
// BeginOptimize.
bool SystemOptimizer::StopServices(unsigned timeoutMs)
{
    Log("=== Phase 1: stopping services ===");
    if (!platform_->IsRunningAsAdmin()) {
        Log("[ERROR] No administrator rights! Services cannot be stopped.");
        return false;
    }
    unsigned error = 0;
    if (!platform_->OpenServiceManager(error)) {
        Log("[ERROR] Service manager not reachable (error %u)", error);
        return false;
    }
    int stopped = 0;
    for (const ServiceRow& row : services_) stopped += StopService(row, timeoutMs) ? 1 : 0;
    platform_->CloseServiceManager();
    Log("=== %d of %d services stopped ===", stopped, static_cast<int>(services_.size()));
    return true;
}

// Opens, queries, stops and then polls the service until it reports Stopped. True, and a record
// for the restore, only when that state was seen. A service that is not installed is passed over
// without a log line.
bool SystemOptimizer::StopService(const ServiceRow& row, unsigned timeoutMs)
{
    const char* name = row.name.c_str();
    const ServiceAnswer opened = platform_->OpenService(row.name);
    if (opened.result != ServiceResult::Ok) {
        if (opened.result == ServiceResult::AccessDenied)
            Log("  [SKIP] %s - access denied (protected service)", name);
        else if (opened.result != ServiceResult::NotFound)
            Log("  [WARN] Cannot open %s (error %u)", name, opened.code);
        return false;
    }
    ServiceState state = ServiceState::Unknown;
    if (!platform_->QueryService(row.name, state)) {
        Log("  [WARN] State of %s cannot be queried", name);
        return false;
    }
    // A service that was not active is left alone and not recorded, so the restore will not start
    // something that had been off.
    if (state != ServiceState::Running && state != ServiceState::StartPending) return false;
    const ServiceAnswer stop = platform_->StopService(row.name);
    if (stop.result != ServiceResult::Ok) {
        if (stop.result == ServiceResult::AccessDenied)
            Log("  [SKIP] %s - stop refused (protected)", name);
        else if (stop.result != ServiceResult::NotActive)
            Log("  [WARN] Stopping %s failed (error %u)", name, stop.code);
        return false;
    }
    // The time-out applies to each service, but all of them share the run's budget. With 0 ms left
    // a service can still get one poll, as 0 > 0 is false in the test below.
    const unsigned limitMs = WithinBudget(timeoutMs);
    const uint32_t start = platform_->TickMs();
    while (state != ServiceState::Stopped) {
        const uint32_t now = platform_->TickMs();
        // A tick count that went backwards counts as elapsed.
        if (now < start || now - start > limitMs) {
            Log("  [WARN] Time-out while stopping %s", name);
            break;
        }
        platform_->SleepMs(ServicePollMs);
        if (!platform_->QueryService(row.name, state)) break;
    }
    if (state != ServiceState::Stopped) return false;
    Log("  [OK]   %s stopped", name);
    // Running is recorded even if the service was only starting, so the restore brings it up
    // fully.
    stoppedServices_.push_back({row.name, row.displayName, ServiceState::Running});
    return true;
}

// False only when the process list cannot be read. Single processes that refuse to end are logged
// and do not change the result.
bool SystemOptimizer::KillBackgroundProcesses()
{
    Log("=== Phase 2: ending background processes ===");
    processesEnded_ = 0;
    std::vector<ProcessEntry> processes;
    if (!platform_->ListProcesses(processes)) {
        Log("[ERROR] Process list could not be read");
        return false;
    }
    const int own = platform_->OwnProcessId();
    for (const ProcessEntry& process : processes) {
        // Tested before the settings' list, so protection wins for a name that stands in both. The
        // program's own process is skipped by its id, whatever its name.
        if (process.pid == own || process.pid == 0 || IsProtectedProcess(process.name)) continue;
        const bool listed = std::any_of(processesToEnd_.begin(), processesToEnd_.end(),
                                        [&](const std::string& name) { return SameName(name, process.name); });
        if (!listed) continue;
        const unsigned pid = static_cast<unsigned>(process.pid);
        const int error = platform_->TerminateProcess(process.pid);
        if (error == 0) {
            // The result of this wait is not used: the process counts as ended once the request
            // was accepted. The wait itself is limited by the remaining budget.
            platform_->WaitProcessEnd(process.pid, WithinBudget(ProcessEndWaitMs));
            Log("  [KILL] %s (PID %u)", process.name.c_str(), pid);
            ++processesEnded_;
        } else if (error == EPERM) {
            Log("  [SKIP] %s (PID %u) - protected process", process.name.c_str(), pid);
        } else if (error != ESRCH) {
            // A process that is gone already is passed over silently.
            Log("  [WARN] %s (PID %u) cannot be ended (error %u)", process.name.c_str(), pid,
                static_cast<unsigned>(error));
        }
    }
    Log("=== %d processes ended ===", processesEnded_);
    return true;
}

bool SystemOptimizer::SetHighPriority()
{
    Log("=== Phase 3: setting priority ===");
    const int error = platform_->SetHighPriority();
    if (error != 0) {
        Log("[WARN] Priority could not be set (error %u)", static_cast<unsigned>(error));
        return false;
    }
    Log("  [OK]   Process priority set to HIGH");
    // Set only after success, so the restore leaves alone a priority that was never changed. The
    // sleep and power profile flags follow the same rule.
    priorityChanged_ = true;
    return true;
}

bool SystemOptimizer::PreventSleep()
{
    if (!platform_->PreventSleep()) {
        Log("  [WARN] Sleep could not be prevented");
        return false;
    }
    sleepPrevented_ = true;
    Log("  [OK]   Standby/sleep/display-off prevented");
    return true;
}

// Only Switched marks the profile for restoring; the other outcomes are logged and give false.
bool SystemOptimizer::SetHighPerformancePlan()
{
    switch (platform_->SetPerformanceProfile()) {
    case PowerProfileResult::Switched:
        powerPlanChanged_ = true;
        Log("  [OK]   Power profile set to performance");
        return true;
    case PowerProfileResult::Unavailable: Log("  [WARN] power-profiles-daemon not reachable"); break;
    case PowerProfileResult::NoCurrent: Log("  [WARN] Current power profile cannot be read"); break;
    case PowerProfileResult::Refused:
        Log("  [WARN] Power profile could not be set to performance");
        break;
    }
    return false;
}

// Load in percent since the previous call, or -1 when the times cannot be read. The kernel time
// must include the idle time, which is taken off the total: differences of 150 idle, 160 kernel
// and 40 user give (200 - 150) * 100 / 200 = 25.
double SystemOptimizer::GetSystemCpuLoad()
{
    uint64_t idle = 0, kernel = 0, user = 0;
    if (!platform_->ReadSystemTimes(idle, kernel, user)) return -1.0;
    // An idle time of 0 marks that no sample was taken yet. The first call therefore blocks for
    // FirstCpuSampleMs.
    if (sampleIdle_ == 0) {
        // No earlier sample: the first result covers a short span of its own.
        sampleIdle_ = idle;
        sampleKernel_ = kernel;
        sampleUser_ = user;
        platform_->SleepMs(FirstCpuSampleMs);
        if (!platform_->ReadSystemTimes(idle, kernel, user)) return -1.0;
    }
    const uint64_t idleDiff = idle - sampleIdle_;
    const uint64_t total = (kernel - sampleKernel_) + (user - sampleUser_);
    // Moves the base forward at each call, so all callers share one measuring span.
    sampleIdle_ = idle;
    sampleKernel_ = kernel;
    sampleUser_ = user;
    // No time was counted between the samples; the division below would fail.
    if (total == 0) return 0.0;
    // (1 - idle / total) * 100, computed so that a whole percentage comes out exact.
    return (static_cast<double>(total) - static_cast<double>(idleDiff)) * 100.0 / static_cast<double>(total);
}

// The blocking form of the wait. True when the load settled, false on time-out.
bool SystemOptimizer::WaitForLowCpu(double threshold, unsigned timeoutMs, unsigned intervalMs)
{
    BeginLowCpuWait(threshold, timeoutMs);
    for (;;) {
        const LoadWait state = SampleLowCpuWait();
        if (state != LoadWait::Waiting) return state == LoadWait::Settled;
        platform_->SleepMs(intervalMs);
    }
}

void SystemOptimizer::BeginLowCpuWait(double threshold, unsigned timeoutMs)
{
    Log("=== Waiting for CPU < %.0f%% ===", threshold);
    // Holds both the time-out asked for, which the log names, and the limit left by the run's
    // budget, which decides. The low-sample count starts at 0 and the load at -1, meaning none
    // measured.
    wait_ = LowCpuWait{threshold, timeoutMs, WithinBudget(timeoutMs), platform_->TickMs(), 0, -1.0};
}

// Takes one sample and judges it; the caller pauses between calls. LowCpuSamples low readings are
// needed without a high one between them: were it 3, then low, low, high, low, low, low would
// settle at the sixth. A failed reading neither counts nor resets the count.
SystemOptimizer::LoadWait SystemOptimizer::SampleLowCpuWait()
{
    const double load = GetSystemCpuLoad();
    wait_.load = load;
    if (load >= 0.0) {
        Log("  CPU load: %.1f%%", load);
        if (load < wait_.threshold) {
            if (++wait_.lowSamples == LowCpuSamples) {
                Log("  [OK]   CPU steady below %.0f%%", wait_.threshold);
                return LoadWait::Settled;
            }
        } else {
            wait_.lowSamples = 0;
        }
    }
    // Checked after the sample, so at least one is taken even with a limit of 0, and a reading
    // that completes the count wins over the time-out.
    const uint32_t now = platform_->TickMs();
    if (now < wait_.start || now - wait_.start > wait_.limitMs) {
        Log("  [WARN] Time-out after %u ms, CPU still at %.1f%%", wait_.timeoutMs, load);
        return LoadWait::TimedOut;
    }
    return LoadWait::Waiting;
}

// Can be called repeatedly: each record is cleared once handled, whether or not the platform
// succeeded, so a change gets one attempt at being undone. With nothing recorded it returns before
// logging.
void SystemOptimizer::RestoreSystem()
{
    if (stoppedServices_.empty() && !priorityChanged_ && !sleepPrevented_ && !powerPlanChanged_) return;
    Log("%s", Banner);
    Log("  SystemOptimizer - restoring the system");
    Log("%s", Banner);
    if (priorityChanged_) {
        if (platform_->RestorePriority()) Log("  [OK]   Priority restored");
        priorityChanged_ = false;
    }
    if (!stoppedServices_.empty()) {
        unsigned error = 0;
        if (platform_->OpenServiceManager(error)) {
            Log("  Restarting %d services...", static_cast<int>(stoppedServices_.size()));
            // Last stopped, first started: services stopped as A, B, C come back as C, B, A. This
            // suits a list that names a service before the ones it depends on.
            for (auto it = stoppedServices_.rbegin(); it != stoppedServices_.rend(); ++it) RestartService(*it);
            platform_->CloseServiceManager();
        } else {
            Log("  [ERROR] Service manager not reachable for the restore!");
        }
        stoppedServices_.clear();
    }
    if (sleepPrevented_) {
        platform_->AllowSleep();
        sleepPrevented_ = false;
        Log("  [OK]   Sleep allowed again");
    }
    if (powerPlanChanged_) {
        if (platform_->RestorePowerProfile()) Log("  [OK]   Power profile restored");
        powerPlanChanged_ = false;
    }
    Log("%s", Banner);
    Log("  System restored.");
    Log("%s", Banner);
}

// True says that the service could be opened, not that it started; a failed start is only logged.
bool SystemOptimizer::RestartService(const StoppedService& record)
{
    const char* name = record.name.c_str();
    if (platform_->OpenService(record.name).result != ServiceResult::Ok) {
        Log("  [WARN] Cannot open %s for the restore", name);
        return false;
    }
    if (record.restoreState == ServiceState::Running) {
        const ServiceAnswer start = platform_->StartService(record.name);
        if (start.result == ServiceResult::Ok)
            Log("  [OK]   %s restarted", name);
        else if (start.result == ServiceResult::AlreadyRunning)
            Log("  [OK]   %s already running", name);
        else
            Log("  [WARN] Starting %s failed (error %u)", name, start.code);
    }
    return true;
}
