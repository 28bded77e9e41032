// The system optimiser's phases against a fake computer: the order of the phases and of
// the restore, the services it stops and gives back, the time-outs and the run's budget,
// the load wait's counting, the programs it ends and spares, the warnings; and against
// the real Linux platform on a computer without the facilities, where every phase logs its
// skip line and the run keeps to its budget.
#include "app/SystemOptimizer.h"

#include "core/OperatorMessage.h"
#include "platform/LinuxOptimizerPlatform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Kept at namespace scope because the handler is passed as a plain function address and has no
// fixture to write to. Fresh() empties it, so what one test showed does not leak into the next.
std::vector<OperatorMessage> boxes;
void CaptureOptimizerBox(const OperatorMessage& message) { boxes.push_back(message); }

// The defaults describe a service that is installed, running and stops cleanly; a test changes
// just the field it is about.
struct FakeService {
    bool exists = true;
    ServiceState state = ServiceState::Running;
    ServiceResult openAnswer = ServiceResult::Ok;
    ServiceResult stopAnswer = ServiceResult::Ok;
    bool queryFails = false;
    // Polls after the stop until it reports stopped; -1: never.
    int pollsToStop = 1;
    // Makes StartService answer AlreadyRunning without touching the state, as if something else
    // had started the service in the meantime.
    bool runningAgainAtRestore = false;
};

// Stands in for the machine. Tests set the public fields first, run the optimiser, then read back
// what it did from calls, waitLimits, now and nextReading. Plain queries such as OpenService,
// QueryService and ListProcesses leave no entry in calls.
class FakeComputer : public OptimizerPlatform {
public:
    bool admin = true;
    bool managerReachable = true;
    std::map<std::string, FakeService> services;
    // Entries are in call order. Stops and terminations are entered before their outcome is
    // decided, so a refused attempt shows up here too.
    std::vector<std::string> calls;
    std::vector<ProcessEntry> processes;
    bool processListFails = false;
    // Process id to errno value; an id that is absent here is ended successfully.
    std::map<int, int> terminateErrors;
    int ownPid = 4242;
    // 0 means success. The same value decides RestorePriority, which succeeds only if raising the
    // priority did.
    int priorityError = 0;
    bool sleepLock = true;
    PowerProfileResult profile = PowerProfileResult::Switched;
    bool portable = false;
    bool onBattery = false;
    // Each reading: idle, kernel (idle included), user; a missing reading fails.
    struct Times {
        uint64_t idle, kernel, user;
        bool fails = false;
    };
    std::vector<Times> readings;
    size_t nextReading = 0;
    // Virtual clock in milliseconds, moved on by SleepMs alone within this class. It does not
    // start at 0, so tests must measure elapsed time as a difference.
    uint32_t now = 1000;

    bool IsRunningAsAdmin() override { return admin; }
    bool OpenServiceManager(unsigned& error) override
    {
        calls.push_back("open manager");
        error = managerReachable ? 0 : 111;
        return managerReachable;
    }
    void CloseServiceManager() override { calls.push_back("close manager"); }
    ServiceAnswer OpenService(const std::string& name) override
    {
        auto it = services.find(name);
        // A name absent from the map and an entry with exists set to false give the same answer.
        // The error 77 goes with Failed alone, which lets the outcome table recognise it in the
        // log line.
        if (it == services.end() || !it->second.exists) return {ServiceResult::NotFound, 1060};
        return {it->second.openAnswer, it->second.openAnswer == ServiceResult::Failed ? 77u : 0u};
    }
    bool QueryService(const std::string& name, ServiceState& state) override
    {
        // at() throws for a name that is not in the map, so asking for the state of a service
        // OpenService did not find breaks the test loudly.
        FakeService& s = services.at(name);
        if (s.queryFails) return false;
        // With pollsToStop at 1, the first query after the stop still reports StopPending and
        // lowers it to 0; the second finds 0 and reports Stopped. A value of -1 fails the >= 0
        // check and stays pending for good. A completed stop leaves the counter at -1, so a test
        // that stops the same service again must set it anew.
        if (s.state == ServiceState::StopPending && s.pollsToStop >= 0 && s.pollsToStop-- == 0)
            s.state = ServiceState::Stopped;
        state = s.state;
        return true;
    }
    ServiceAnswer StopService(const std::string& name) override
    {
        calls.push_back("stop " + name);
        FakeService& s = services.at(name);
        // A refused stop leaves the state as it was, so the service keeps running in the fake.
        if (s.stopAnswer != ServiceResult::Ok) return {s.stopAnswer, 99};
        s.state = ServiceState::StopPending;
        return {ServiceResult::Ok, 0};
    }
    ServiceAnswer StartService(const std::string& name) override
    {
        calls.push_back("start " + name);
        FakeService& s = services.at(name);
        if (s.runningAgainAtRestore) return {ServiceResult::AlreadyRunning, 0};
        s.state = ServiceState::Running;
        return {ServiceResult::Ok, 0};
    }
    bool ListProcesses(std::vector<ProcessEntry>& list) override
    {
        // The list is filled even when failure is reported, so a caller that ignored the result
        // would act on these entries.
        list = processes;
        return !processListFails;
    }
    int OwnProcessId() override { return ownPid; }
    int TerminateProcess(int pid) override
    {
        calls.push_back("terminate " + std::to_string(pid));
        auto it = terminateErrors.find(pid);
        return it == terminateErrors.end() ? 0 : it->second;
    }
    // Returns at once and does not move the clock; just the limit is kept, one entry per wait.
    void WaitProcessEnd(int, unsigned limitMs) override { waitLimits.push_back(limitMs); }
    int SetHighPriority() override
    {
        calls.push_back("raise priority");
        return priorityError;
    }
    bool RestorePriority() override
    {
        calls.push_back("restore priority");
        return priorityError == 0;
    }
    bool PreventSleep() override { return sleepLock; }
    void AllowSleep() override { calls.push_back("allow sleep"); }
    PowerProfileResult SetPerformanceProfile() override { return profile; }
    bool RestorePowerProfile() override
    {
        calls.push_back("restore profile");
        return true;
    }
    bool IsPortableDevice() override { return portable; }
    bool IsOnBatteryPower() override { return onBattery; }
    bool ReadSystemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) override
    {
        // Running out of readings and a reading marked as failing look the same to the caller:
        // false, with the outputs untouched. Both still advance nextReading, so it counts attempts
        // rather than successes.
        if (nextReading >= readings.size() || readings[nextReading].fails) {
            ++nextReading;
            return false;
        }
        const Times& t = readings[nextReading++];
        idle = t.idle;
        kernel = t.kernel;
        user = t.user;
        return true;
    }
    uint32_t TickMs() override { return now; }
    void SleepMs(unsigned ms) override { now += ms; }

    // Readings whose loads after the first are the given percentages (100 ticks each).
    void LoadsOf(std::initializer_list<double> loads)
    {
        uint64_t idle = 1000, kernel = 2000, user = 500;
        readings.push_back({idle, kernel, user});
        for (double load : loads) {
            // A negative load stands for a failed reading. The counters do not advance, so the
            // next good reading lies 100 ticks after the last good one.
            if (load < 0) {
                readings.push_back({0, 0, 0, true});
                continue;
            }
            // The cast drops fractions, so pass whole percentages: 10.5 would give 89 idle ticks
            // and hence a load of 11.
            const auto idleStep = static_cast<uint64_t>(100 - load);
            const uint64_t busy = 100 - idleStep;
            idle += idleStep;
            kernel += idleStep + busy / 2;
            // User time takes the remainder of the halving, so odd loads keep their sum: 5 busy
            // ticks become 2 in kernel and 3 in user.
            user += busy - busy / 2;
            readings.push_back({idle, kernel, user});
        }
    }

    std::vector<unsigned> waitLimits;
};

// Order of use: Fresh() builds the fake, the test configures it through computer, Make() hands it
// to an optimiser. Make() empties platform_, so a further optimiser in the same test needs another
// Fresh() first.
class SystemOptimizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBox_ = SetOperatorMessageBox(&CaptureOptimizerBox);
        Fresh();
    }
    void TearDown() override
    {
        // The optimiser goes while the capturing handler is still installed, so a message shown
        // during its destruction could not reach the previous handler.
        optimizer_.reset();
        SetOperatorMessageBox(previousBox_);
    }
    // A new computer, no optimiser, nothing logged or shown.
    void Fresh()
    {
        // Destroyed before the log is cleared, because its callback writes into log; anything
        // logged on the way out is wiped with the rest.
        optimizer_.reset();
        log.clear();
        boxes.clear();
        auto fake = std::make_unique<FakeComputer>();
        // The raw pointer has to be taken before the move, which leaves fake empty.
        computer = fake.get();
        platform_ = std::move(fake);
    }
    SystemOptimizer& Make(std::vector<std::string> serviceNames, std::vector<std::string> processes = {})
    {
        std::vector<SystemOptimizer::ServiceRow> rows;
        // The same text serves as both parts of the row, so a log line shows the name the test
        // used whichever part it is built from.
        for (const std::string& name : serviceNames) rows.push_back({name, name});
        optimizer_ = std::make_unique<SystemOptimizer>(std::move(platform_), std::move(rows), std::move(processes),
                                                       [this](const std::string& line) { log.push_back(line); });
        return *optimizer_;
    }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Gives log.size() for a line that is absent, which is larger than any real index. A lone
    // "before" comparison therefore passes when the later line is missing.
    size_t IndexOf(const std::string& line) const
    {
        return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
    }
    // Matches at the start of the text only and keeps the call order. The trailing space in
    // prefixes such as "stop " separates the verb from the name.
    std::vector<std::string> CallsStarting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : computer->calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    // Not owned: the object belongs to platform_ and, after Make(), to the optimiser. It is valid
    // until the next Fresh() or TearDown().
    FakeComputer* computer = nullptr;
    std::vector<std::string> log;
    std::unique_ptr<OptimizerPlatform> platform_;
    std::unique_ptr<SystemOptimizer> optimizer_;
    OperatorMessageBox previousBox_ = nullptr;
};

} // namespace

TEST_F(SystemOptimizerTest, RunsThePhasesInOrderAndRestoresInReverse)
{
    for (const char* name : {"A", "B", "C"}) computer->services[name] = FakeService{};
    // Three loads below the 10% threshold in a row are what the load wait needs to succeed.
    computer->LoadsOf({1, 1, 1});
    SystemOptimizer& optimizer = Make({"A", "B", "C"});
    EXPECT_TRUE(optimizer.Optimize(10000));

    const std::vector<std::string> phases = {"  SystemOptimizer - starting optimisation",
                                             "=== Phase 1: stopping services ===",
                                             "  [OK]   A stopped",
                                             "  [OK]   C stopped",
                                             "=== 3 of 3 services stopped ===",
                                             "=== Phase 2: ending background processes ===",
                                             "=== Phase 3: setting priority ===",
                                             "  [OK]   Standby/sleep/display-off prevented",
                                             "  [OK]   Power profile set to performance",
                                             "=== Waiting for CPU < 10% ===",
                                             "  [OK]   CPU steady below 10%",
                                             "  Services stopped: 3",
                                             "  Processes ended:  0"};
    // Strictly rising indices rule out a missing line anywhere but at the end, since a missing
    // line has the largest index and nothing can follow it. The check on the last phase after the
    // loop closes that gap.
    for (size_t i = 1; i < phases.size(); ++i)
        EXPECT_LT(IndexOf(phases[i - 1]), IndexOf(phases[i])) << phases[i - 1] << " before " << phases[i];
    EXPECT_LT(IndexOf(phases.back()), log.size());
    EXPECT_EQ(CallsStarting("stop "), (std::vector<std::string>{"stop A", "stop B", "stop C"}));
    EXPECT_TRUE(boxes.empty()) << "a desktop computer gets no warning";

    log.clear();
    optimizer.RestoreSystem();
    // The services come back last stopped first, so one that depends on an earlier entry is
    // stopped after it and started before it.
    EXPECT_EQ(CallsStarting("start "), (std::vector<std::string>{"start C", "start B", "start A"}));
    EXPECT_TRUE(Logged("  Restarting 3 services..."));
    EXPECT_LT(IndexOf("  [OK]   C restarted"), IndexOf("  [OK]   A restarted"));
    for (const char* line : {"  [OK]   Priority restored", "  [OK]   Sleep allowed again",
                             "  [OK]   Power profile restored", "  System restored."})
        EXPECT_TRUE(Logged(line)) << line;

    log.clear();
    const size_t callsBefore = computer->calls.size();
    optimizer.RestoreSystem();
    EXPECT_TRUE(log.empty()) << "a second restore finds nothing to do";
    // An unchanged call count shows that the second restore does not even open the service
    // manager.
    EXPECT_EQ(computer->calls.size(), callsBefore);
}

TEST_F(SystemOptimizerTest, ServiceStillStoppingAtTheTimeOutIsNotRecordedNorRestarted)
{
    computer->services["quick"] = FakeService{};
    computer->services["slow"] = FakeService{};
    // Listed after quick, so that quick is stopped while there is still time left.
    computer->services["slow"].pollsToStop = -1;
    computer->LoadsOf({1, 1, 1});
    SystemOptimizer& optimizer = Make({"quick", "slow"});
    const uint32_t start = computer->now;
    optimizer.Optimize(1000);
    EXPECT_TRUE(Logged("  [WARN] Time-out while stopping slow"));
    EXPECT_FALSE(Logged("  [OK]   slow stopped"));
    EXPECT_TRUE(Logged("  [OK]   quick stopped"));
    ASSERT_EQ(optimizer.GetStoppedServices().size(), 1u);
    EXPECT_EQ(optimizer.GetStoppedServices()[0].name, "quick");
    // The slow service took the run's whole budget: the load wait ends after one interval.
    EXPECT_TRUE(Logged("  [WARN] Time-out after 1000 ms, CPU still at 1.0%"));
    // The clock can pass the budget because a wait may begin just before the limit. The slack is
    // one service poll, one load interval and the first load sample.
    EXPECT_LE(computer->now - start, 1000u + SystemOptimizer::ServicePollMs + SystemOptimizer::LowCpuIntervalMs +
                                         SystemOptimizer::FirstCpuSampleMs);

    optimizer.RestoreSystem();
    EXPECT_EQ(CallsStarting("start "), (std::vector<std::string>{"start quick"}));
}

TEST_F(SystemOptimizerTest, EachServiceOutcomeHasItsLine)
{
    struct Case {
        const char* what;
        FakeService service;
        const char* line; // nullptr: no line at all
        bool stopped;
    };
    FakeService missing;
    missing.exists = false;
    FakeService notRunning;
    notRunning.state = ServiceState::Stopped;
    FakeService denied;
    denied.openAnswer = ServiceResult::AccessDenied;
    FakeService broken;
    broken.openAnswer = ServiceResult::Failed;
    FakeService unreadable;
    unreadable.queryFails = true;
    FakeService stopDenied;
    stopDenied.stopAnswer = ServiceResult::AccessDenied;
    FakeService stopFailed;
    stopFailed.stopAnswer = ServiceResult::Failed;
    // The fake still reports Running when queried, but the stop answers NotActive: a service that
    // ended between the two calls. It is treated as silently as one found stopped.
    FakeService inactive;
    inactive.stopAnswer = ServiceResult::NotActive;
    FakeService starting;
    starting.state = ServiceState::StartPending;
    const Case cases[] = {
        {"missing service", missing, nullptr, false},
        {"installed but stopped", notRunning, nullptr, false},
        {"open refused", denied, "  [SKIP] s - access denied (protected service)", false},
        {"open failed", broken, "  [WARN] Cannot open s (error 77)", false},
        {"state unreadable", unreadable, "  [WARN] State of s cannot be queried", false},
        {"stop refused", stopDenied, "  [SKIP] s - stop refused (protected)", false},
        {"stop failed", stopFailed, "  [WARN] Stopping s failed (error 99)", false},
        {"not active after all", inactive, nullptr, false},
        {"still starting is stopped too", starting, "  [OK]   s stopped", true},
    };
    for (const Case& c : cases) {
        // Each case needs its own computer, since Make() uses the platform up, and an empty log,
        // since the whole log is compared.
        Fresh();
        computer->services["s"] = c.service;
        SystemOptimizer& optimizer = Make({"s"});
        // Called directly rather than through StopServices, so no phase heading gets into the
        // compared log.
        EXPECT_EQ(optimizer.StopService({"s", "s"}, 1000), c.stopped) << c.what;
        if (c.line) {
            EXPECT_EQ(log, std::vector<std::string>{c.line}) << c.what;
        } else {
            EXPECT_TRUE(log.empty()) << c.what;
        }
    }
}

TEST_F(SystemOptimizerTest, RestoreCountsAServiceRunningAgainAsRestored)
{
    computer->services["s"] = FakeService{};
    SystemOptimizer& optimizer = Make({"s"});
    optimizer.StopServices(1000);
    // Set after the stop, so the service is recorded as stopped first and the restore then meets
    // it running.
    computer->services["s"].runningAgainAtRestore = true;
    optimizer.RestoreSystem();
    EXPECT_TRUE(Logged("  [OK]   s already running"));
    // An AlreadyRunning answer clears the record as a real start does, so a later restore would
    // not try again.
    EXPECT_TRUE(optimizer.GetStoppedServices().empty());
}

TEST_F(SystemOptimizerTest, WithoutRightsOrFacilitiesNothingChangesAndTheRestoreIsSilent)
{
    computer->admin = false;
    computer->services["s"] = FakeService{};
    computer->priorityError = EACCES;
    computer->sleepLock = false;
    computer->profile = PowerProfileResult::Unavailable;
    computer->processListFails = true;
    computer->LoadsOf({1, 1, 1});
    SystemOptimizer& optimizer = Make({"s"}, {"anything"});
    // True although the services, the process list, the priority, the sleep lock and the profile
    // all failed: the result does not tell whether the phases worked.
    EXPECT_TRUE(optimizer.Optimize(10000));
    for (const char* line : {"[ERROR] No administrator rights! Please start as administrator.",
                             "[ERROR] Process list could not be read",
                             "[WARN] Priority could not be set (error 13)",
                             "  [WARN] Sleep could not be prevented",
                             "  [WARN] power-profiles-daemon not reachable"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_FALSE(Logged("=== Phase 1: stopping services ===")) << "no service is touched without rights";
    EXPECT_TRUE(CallsStarting("stop ").empty());
    log.clear();
    optimizer.RestoreSystem();
    // Nothing had been changed, so there is nothing to undo and not even the closing "System
    // restored." line appears.
    EXPECT_TRUE(log.empty());
}

TEST_F(SystemOptimizerTest, UnreachableServiceManagerSkipsTheServices)
{
    computer->managerReachable = false;
    computer->services["s"] = FakeService{};
    SystemOptimizer& optimizer = Make({"s"});
    EXPECT_FALSE(optimizer.StopServices(1000));
    // The whole log is compared: the phase ends at the failed open and no service is mentioned.
    EXPECT_EQ(log, (std::vector<std::string>{"=== Phase 1: stopping services ===",
                                             "[ERROR] Service manager not reachable (error 111)"}));
}

TEST_F(SystemOptimizerTest, LoadWaitCountsConsecutiveSamplesStrictlyBelowTheThreshold)
{
    // Exactly 10.0 % resets the count; a failed sample neither counts nor resets.
    computer->LoadsOf({5, 10, 5, -1, 5, 5});
    SystemOptimizer& optimizer = Make({});
    EXPECT_TRUE(optimizer.WaitForLowCpu(10.0, 60000, 500));
    const std::vector<std::string> expected = {"=== Waiting for CPU < 10% ===", "  CPU load: 5.0%",
                                               "  CPU load: 10.0%",     "  CPU load: 5.0%",
                                               "  CPU load: 5.0%",      "  CPU load: 5.0%",
                                               "  [OK]   CPU steady below 10%"};
    EXPECT_EQ(log, expected);
    // All seven readings are used up, so the wait stopped exactly at the third consecutive low
    // sample. The failed one has no load line.
    EXPECT_EQ(computer->nextReading, computer->readings.size());
}

TEST_F(SystemOptimizerTest, LoadWaitGivesUpAfterItsTimeOut)
{
    // More loads than the wait can use, so it is the clock that ends it and not a lack of
    // readings.
    computer->LoadsOf({50, 50, 50, 50, 50});
    SystemOptimizer& optimizer = Make({});
    EXPECT_FALSE(optimizer.WaitForLowCpu(10.0, 1000, 500));
    EXPECT_EQ(log.back(), "  [WARN] Time-out after 1000 ms, CPU still at 50.0%");
    // The first sample covers 100 ms, the next come at 600 and 1100 ms: past the limit.
    EXPECT_EQ(std::count(log.begin(), log.end(), "  CPU load: 50.0%"), 3);
}

TEST_F(SystemOptimizerTest, EndsListedProgramsInAnyCaseButNeverProtectedOnes)
{
    // Id 10 matches the listed discord.exe despite its case, 11 is listed but protected, and 12 is
    // not listed.
    computer->processes = {{0, "discord"},   {4242, "Discord"}, {10, "discord.EXE"}, {11, "Xorg"},
                           {12, "editor"},   {13, "DISCORD"},   {14, "discord"},     {15, "discord"}};
    // Three failures with different results: EPERM is logged as protected, ESRCH means the process
    // has already gone and gives no line, and EIO gives a warning with its number. None of them
    // counts as ended.
    computer->terminateErrors = {{13, EPERM}, {14, ESRCH}, {15, EIO}};
    SystemOptimizer& optimizer = Make({}, {"discord", "discord.exe", "Xorg"});
    EXPECT_TRUE(optimizer.KillBackgroundProcesses());
    EXPECT_EQ(CallsStarting("terminate "),
              (std::vector<std::string>{"terminate 10", "terminate 13", "terminate 14", "terminate 15"}))
        << "not pid 0, not ourselves, not the X server";
    const std::vector<std::string> expected = {"=== Phase 2: ending background processes ===",
                                               "  [KILL] discord.EXE (PID 10)",
                                               "  [SKIP] DISCORD (PID 13) - protected process",
                                               "  [WARN] discord (PID 15) cannot be ended (error 5)",
                                               "=== 1 processes ended ==="};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(optimizer.GetProcessesEnded(), 1);
    // One entry for four attempts: the optimiser waits just for the process it managed to end, id
    // 10.
    EXPECT_EQ(computer->waitLimits, std::vector<unsigned>{SystemOptimizer::ProcessEndWaitMs});
    EXPECT_TRUE(optimizer.IsProtectedProcess("XWAYLAND"));
    optimizer.AddProtectedProcess("Editor");
    EXPECT_TRUE(optimizer.IsProtectedProcess("editor"));
}

TEST_F(SystemOptimizerTest, PortableComputersAreWarnedAboutOnceOrTwice)
{
    struct Case {
        bool portable, battery;
        size_t boxes;
    };
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
        Fresh();
        computer->portable = c.portable;
        computer->onBattery = c.battery;
        computer->LoadsOf({1, 1, 1});
        Make({}).Optimize(10000);
        // Must be an ASSERT, because the lines below index into boxes.
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes > 0) {
            EXPECT_EQ(boxes[0].caption, "Performance Warning");
            EXPECT_TRUE(Logged("  [WARNING] Laptop/notebook/tablet detected!"));
        }
        if (c.boxes > 1) {
            EXPECT_EQ(boxes[1].text.rfind("WARNING: The Computer seems to run on batteries.", 0), 0u);
        }
        EXPECT_EQ(Logged("  [WARNING] System runs on BATTERY! Connect a power supply!"), c.battery);
        EXPECT_TRUE(Logged("  [OK]   Power profile set to performance")) << "in both branches";
    }
}

TEST(SystemOptimizerNames, SettingListsSplitAtCommas)
{
    // Blanks around a name are trimmed and the empty item between two commas is dropped.
    EXPECT_EQ(SplitNameList(" a.service, b ,,c"), (std::vector<std::string>{"a.service", "b", "c"}));
    EXPECT_TRUE(SplitNameList("").empty());
}

namespace {

// The real platform with the test's clock: sleeps advance it instead of waiting.
class LinuxWithTestClock : public LinuxOptimizerPlatform {
public:
    using LinuxOptimizerPlatform::LinuxOptimizerPlatform;
    uint32_t TickMs() override { return now; }
    void SleepMs(unsigned ms) override { now += ms; }
    // Starts at 0, so its value is the elapsed time itself.
    uint32_t now = 0;
};

} // namespace

TEST(SystemOptimizerOnLinux, WithoutBusOrDaemonsEachPhaseLogsItsSkipLineWithinTheBudget)
{
    // A bus address that leads nowhere stands for a computer without logind, systemd and
    // power-profiles-daemon; a power-supply folder with a battery on mains power.
    TempDir supplies;
    // The battery makes the computer count as portable, while charging with the mains online keeps
    // it from counting as running on battery: one message box, not two.
    supplies.Write("BAT0/type", "Battery\n");
    supplies.Write("BAT0/status", "Charging\n");
    supplies.Write("AC/type", "Mains\n");
    supplies.Write("AC/online", "1\n");
    // The socket name lies in the fresh temporary folder and is not created, so connecting to it
    // fails.
    auto platform = std::make_unique<LinuxWithTestClock>("unix:path=" + (supplies.Path() / "no-bus").string(),
                                                         supplies.Path().string());
    // Taken before the platform is moved away; it may be used only while the optimiser in the
    // block below lives.
    LinuxWithTestClock* clock = platform.get();
    std::vector<std::string> log;
    std::vector<OperatorMessage> shown;
    // A handler passed as a function pointer cannot capture, so the lambda reaches the local
    // vector through this static pointer, which is set anew on each run.
    static std::vector<OperatorMessage>* sink = nullptr;
    sink = &shown;
    const OperatorMessageBox previous =
        SetOperatorMessageBox([](const OperatorMessage& message) { sink->push_back(message); });
    {
        // The program list is empty on purpose: this is the real platform, and a name here could
        // end a program on the machine running the test.
        SystemOptimizer optimizer(std::move(platform), {{"corvanto-test-none.service", "none"}}, {},
                                  [&](const std::string& line) { log.push_back(line); });
        const unsigned budgetMs = 2000;
        optimizer.Optimize(budgetMs);
        const auto logged = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
        // The outcome depends on who runs the test: root gets as far as the unreachable service
        // manager, another user is stopped at the rights check. The error number is left open by
        // comparing just the start of the line.
        if (geteuid() == 0) {
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
                return line.rfind("[ERROR] Service manager not reachable (error ", 0) == 0;
            }));
        } else {
            EXPECT_TRUE(logged("[ERROR] No administrator rights! Please start as administrator."));
        }
        EXPECT_TRUE(logged("  [WARN] Sleep could not be prevented"));
        EXPECT_TRUE(logged("  [WARN] power-profiles-daemon not reachable"));
        EXPECT_TRUE(logged("=== 0 processes ended ===")) << "no program is named: none is ended";
        EXPECT_TRUE(logged("  [WARNING] Laptop/notebook/tablet detected!"));
        EXPECT_FALSE(logged("  [WARNING] System runs on BATTERY! Connect a power supply!"));
        EXPECT_TRUE(logged("  Optimisation finished!"));
        // No allowance for a service poll here, since no service gets as far as being stopped.
        EXPECT_LE(clock->now, budgetMs + SystemOptimizer::LowCpuIntervalMs + SystemOptimizer::FirstCpuSampleMs);
        EXPECT_EQ(shown.size(), 1u);
    }
    // Has to happen before shown goes out of scope, as the test's handler still writes to it
    // through sink.
    SetOperatorMessageBox(previous);
}
