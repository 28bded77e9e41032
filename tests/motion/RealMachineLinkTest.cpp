// The real machine on its module link, end to end: the real driver against an emulated
// Tarvik on an in-memory wire. Start-up and shut-down, the position stream with its
// buffer throttle, polls and trace buffer, the stop states and a failed driver call.

#include "RealMachineLinkFixture.h"
#include "RealTimeGrant.h"

#include "core/ErrorText.h"
#include "platform/RealTimeScheduling.h"

#include <algorithm>
#include <filesystem>

#include <sched.h>
#include <set>

namespace {

// What a start-up sends to a Tarvik whose motor 4 is used and motor 5 free, with the PWM
// on pin 17 (period 200 for PwmFreq 0.05), the charge pump on pin 16 and outputs on pins
// 24 and 26.
const std::vector<ConfigPair> TarvikSetUp = {
    // PWM on pin 17, then its period.
    {0x1B, 0x00}, {0x2A, 0x11}, {0x1F, 0x25}, {0x18, 0x01}, {43, 200},
    // The charge pump on pin 16.
    {0x1A, 0x00}, {0x28, 0x10},
    // Pins 22, 23 step and direction of motor 4: no general outputs.
    {32, 0}, {33, 0},
    // Pins 24, 25 general outputs as allocated (motor 5 is free).
    {34, 24}, {35, 0},
    // Pins 26..29 as allocated.
    {36, 26}, {37, 0}, {38, 0}, {39, 0},
    // The first step pin of motor 4 and of motor 5 (none).
    {45, 22}, {46, 0},
};

} // namespace

TEST_F(RealMachineLinkTest, StartUpSendsTheTarvikSetUpAndEndsOperative)
{
    ASSERT_TRUE(machine->InitInOut());
    EXPECT_TRUE(machine->safety.IsOperative());
    EXPECT_EQ(machine->GetBufferLimit(), 400) << "a capacity of 512 less 112";
    EXPECT_EQ(ConfigPairs(), TarvikSetUp);
    EXPECT_EQ(Emulator().ConfigRegister(43), 200);

    // The trace buffer starts at the reference number of the first position sent, which
    // the module reaches at once; the charge pump's output follows it with the next one.
    TraceBuffer* trace = machine->GetTraceBuffer();
    ASSERT_NE(trace, nullptr);
    // (The output runs at the module's next cycle.)
    EXPECT_TRUE(WaitUntil([&] {
        return static_cast<std::uint16_t>(trace->CurrentRef() + 1) ==
               static_cast<std::uint16_t>(Emulator().GetSnapshot().refNum);
    }));
    EXPECT_TRUE(machine->GetOutput(SafetySignal::ChargePumpOut));
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopCircuit) << "operative; no poll has seen the circuit yet";
}

// The stream's thread, and the driver's timer, send and receive threads that carry its
// frames and the module's reports, run real-time where the system grants it (as for the
// tests run as root), the driver's above the stream's; where it grants none they run in
// the normal class.
TEST_F(RealMachineLinkTest, TheStreamAndItsLinkRunRealTimeWhereTheSystemGrantsIt)
{
    const int granted = RealTimeGrantedUpTo(MotionLinkRealTimePriority);
    ASSERT_TRUE(machine->InitInOut());
    std::atomic<int> worker{-1};
    runner.body = [&](LinkedRealMachine&) { worker = GetRealTimePriority(); };
    ASSERT_TRUE(RunToEnd("%\nM30\n"));
    EXPECT_EQ(worker.load(), std::min(granted, MotionWorkerRealTimePriority));
    int linkThreads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        sched_param param{};
        if (sched_getscheduler(tid) == SCHED_RR && sched_getparam(tid, &param) == 0 &&
            param.sched_priority == MotionLinkRealTimePriority)
            ++linkThreads;
    }
    if (granted == MotionLinkRealTimePriority) {
        EXPECT_GE(linkThreads, 3) << "the driver's timer, send and receive threads";
    } else if (granted == 0) {
        EXPECT_EQ(linkThreads, 0);
    }
}

// The PWM frequency maps to the module's period: 10 / PwmFreq, 2 up to 0.0392.
TEST_F(RealMachineLinkTest, ThePwmFrequencyGoesThroughThePeriodTable)
{
    const std::vector<std::pair<double, int>> table = {{0.0, 2}, {0.0392, 2}, {1.0, 10}, {0.05, 200}, {0.1, 100}};
    for (const auto& [freq, period] : table) {
        TheGeneralConfig.PwmFreq = freq;
        ClearRecords();
        ASSERT_TRUE(machine->InitInOut()) << freq;
        const std::vector<ConfigPair> pairs = ConfigPairs();
        const auto found = std::find_if(pairs.begin(), pairs.end(), [](const ConfigPair& p) { return p.first == 43; });
        ASSERT_NE(found, pairs.end()) << freq;
        EXPECT_EQ(found->second, period) << "PwmFreq " << freq;
        machine->ShutdownInOut();
    }
}

TEST_F(RealMachineLinkTest, ShutDownLeavesTheOutputsOffAndASecondIsHarmless)
{
    ASSERT_TRUE(machine->InitInOut());
    // Outputs on, at the module and in the mapping.
    const ModuleId id = TheIoMapping.GetPrimaryModule()->GetModuleId();
    ASSERT_TRUE(TheDriver.load()->SendOutputSync(id, 0xFFFF, nullptr, false));
    ASSERT_TRUE(WaitUntil([&] { return (Emulator().GetSnapshot().outputs & 0xFFFF) == 0xFFFF; }));
    for (const int signal : {SafetySignal::SpindleForwardOut, SafetySignal::MistCoolantOut})
        TheIoMapping.GetOutput(signal)->isOn = true;

    machine->ShutdownInOut();
    EXPECT_FALSE(machine->safety.IsOperative());
    EXPECT_EQ(machine->GetTraceBuffer(), nullptr);
    EXPECT_EQ(Emulator().GetSnapshot().outputs & 0xFFFF, 0u) << "every output off at the module";
    EXPECT_EQ(Emulator().GetSnapshot().pwmDuty, 0u);
    for (const int signal : {SafetySignal::SpindleForwardOut, SafetySignal::MistCoolantOut})
        EXPECT_FALSE(TheIoMapping.GetOutput(signal)->isOn) << signal;
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetModuleId(), 0u) << "closed";
    ASSERT_TRUE(WaitUntil([&] { return !Emulator().GetSnapshot().linked; }));

    const auto before = Emulator().GetCounters();
    machine->ShutdownInOut();
    EXPECT_FALSE(machine->safety.IsOperative());
    EXPECT_EQ(Emulator().GetCounters().framesReceived, before.framesReceived) << "nothing sent";
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopLinkDown);

    // And it starts again.
    ASSERT_TRUE(machine->InitInOut());
    EXPECT_TRUE(machine->safety.IsOperative());
}

// A start that fails after the primary module opened (a second listed module does not
// answer) leaves nothing open: the machine is not operative and no module stays linked.
TEST_F(RealMachineLinkTest, AFailedStartLeavesNoModuleOpen)
{
    ListModules(TheIoMapping, {ModuleMacB});
    EXPECT_FALSE(machine->InitInOut());
    EXPECT_FALSE(machine->safety.IsOperative());
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetModuleId(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !Emulator().GetSnapshot().linked; })) << "the primary module was closed";
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopLinkDown);
}

// In real time: the test's thread samples what the machine reports, and at ten times real
// time a busy computer kept it off the processor for longer than a line of the program
// lasted (and the stream then did not always fill the module's buffer).
class RealMachineRealTimeLinkTest : public RealMachineLinkTest {
protected:
    RealMachineRealTimeLinkTest() { timeScale = 1.0; }
};

// A program streams into the module: the buffer fills up to the limit and no further,
// the I/O is polled at least every 20 positions, the line and
// the feed the trace buffer reports back follow the program, and the module ends on the
// program's end point, step for step.
TEST_F(RealMachineRealTimeLinkTest, AProgramStreamsWithThrottlePollsAndTrace)
{
    ASSERT_TRUE(machine->InitInOut());
    const std::string program = "%\n"
                                "G90 G64\n"      // line 2
                                "G1 X20 F1200\n"  // 3
                                "G1 Y20\n"        // 4
                                "G1 X5\n"         // 5
                                "G1 Y7\n"         // 6
                                "M30\n";
    std::vector<int> lines;
    double maxFeed = 0.0;
    int maxBuffered = 0;
    machine->RunText(program);
    while (machine->IsBusy()) {
        const int line = RealState->GetCurrLine();
        if (lines.empty() || lines.back() != line) lines.push_back(line);
        maxFeed = std::max(maxFeed, machine->GetFeed());
        maxBuffered = std::max(maxBuffered, Emulator().GetSnapshot().positionsBuffered);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << "the reported line never goes back";
    for (const int line : {3, 4, 5, 6})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "line " << line << " reported";
    EXPECT_GT(maxFeed, 1000.0);
    EXPECT_LE(maxFeed, 1200.0 + 1e-6) << "the programmed feed, units per minute";

    const int limit = machine->GetBufferLimit();
    EXPECT_GE(maxBuffered, limit - 40) << "the stream filled the buffer";
    EXPECT_LE(maxBuffered, limit + 1) << "and held at its limit";
    const auto motion = Emulator().GetMotionCounters();
    // (Whether the module runs dry depends on the load of the machine at ten times real
    // time; the soak on the veth pair holds that.)
    EXPECT_EQ(motion.positionsRefused, 0u);
    EXPECT_GT(machine->forcedPolls.load(), 0);
    EXPECT_EQ(machine->maxPositionsBetweenPolls.load(), RealMachine::PollEveryPositions);

    AxisIntVector end;
    end[0] = RoundToInt(5 * CountsPerUnit);
    end[1] = RoundToInt(7 * CountsPerUnit);
    EXPECT_EQ(StreamedSteps(), end);
    const auto snapshot = Emulator().GetSnapshot();
    EXPECT_EQ(snapshot.counters[0], end[0]);
    EXPECT_EQ(snapshot.counters[1], end[1]);
    ExpectNear(machine->GetCurrentPosition(), Axes({5, 7}), 1e-9);
}

// At twice real time, as the stream soak runs.
class RealMachineTwiceRealTimeLinkTest : public RealMachineLinkTest {
protected:
    RealMachineTwiceRealTimeLinkTest() { timeScale = 2.0; }
};

// The computer grows busy once a program has filled the module's buffer: from then on it
// wakes the machine's thread from every pause later than the 20 positions between two
// forced polls last. The stream pauses only while the moving module holds at least half its
// buffer, so the module never runs dry (a real machine would stutter); a pause on every
// forced poll emptied the buffer within seconds.
TEST_F(RealMachineTwiceRealTimeLinkTest, AStreamWokenLateFromItsPausesKeepsTheModuleFed)
{
    ASSERT_TRUE(machine->InitInOut());
    machine->RunText("%\nG90 G64 F1200\nG1 X100\nG1 X0\nG1 X100\nG1 X0\nM30\n");
    const int limit = machine->GetBufferLimit();
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().positionsBuffered >= limit - 40; }));
    machine->lateWakeMs = 150;
    ASSERT_TRUE(WaitManualIdle(60000));
    machine->lateWakeMs = 0;
    EXPECT_EQ(runner.lastError, 0);
    const auto motion = Emulator().GetMotionCounters();
    EXPECT_EQ(motion.underruns, 0u);
    EXPECT_EQ(motion.positionsRefused, 0u);
    EXPECT_EQ(Emulator().GetSnapshot().counters[0], 0);
}

// A busy computer holds one side off the processor for longer than the module's buffer
// lasts (2 s of machine time, a second of ours at twice real time), once a program has
// filled it. The module's own threads held off are the emulator's affair, not the
// program's: its time stands still meanwhile (a module's firmware has a processor of its
// own), so it neither runs dry nor falls silent while positions wait for it at its card.
// The machine's thread held off is the program's affair: the module runs dry, and that is
// counted.
TEST_F(RealMachineTwiceRealTimeLinkTest, OnlyTheProgramsOwnStallRunsTheModuleDry)
{
    using Thread = EmulatorStation::Thread;
    struct Case {
        const char* held;
        std::set<Thread> station;
        bool stream;
        bool runsDry;
    };
    const Case cases[] = {
        {"the module's threads", {Thread::Receive, Thread::Cycle}, false, false},
        {"the module's receive thread", {Thread::Receive}, false, false},
        {"the machine's thread", {}, true, true},
    };
    ASSERT_TRUE(machine->InitInOut());
    ModuleOnWire& module = *WireModule();
    const int limit = machine->GetBufferLimit();
    // Longer than the buffer lasts, in our time.
    const auto stall = std::chrono::duration<double>(1.5 * limit * CycleSeconds / timeScale);
    for (const Case& c : cases) {
        const auto before = Emulator().GetMotionCounters();
        const std::int64_t heldBefore = module.Clock().HeldUs();
        machine->RunText("%\nG90 G64 F1200\nG1 X100\nG1 X0\nG1 X100\nG1 X0\nM30\n");
        ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().positionsBuffered >= limit - 40; })) << c.held;
        if (c.stream) {
            // Its next pause ends only when the buffer's time has passed twice over.
            machine->lateWakeMs = static_cast<int>(2 * limit * CycleSeconds * 1000.0);
            ASSERT_TRUE(WaitUntil([&] { return Emulator().GetMotionCounters().underruns > before.underruns; }, 20000))
                << c.held;
            machine->lateWakeMs = 0;
        } else {
            module.HoldOff(c.station);
            ASSERT_TRUE(WaitUntil([&] {
                return std::all_of(c.station.begin(), c.station.end(), [&](Thread t) { return module.Waiting(t); });
            })) << c.held;
            const auto heldAt = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - heldAt < stall)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            module.Release();
        }
        ASSERT_TRUE(WaitManualIdle(60000)) << c.held;
        EXPECT_EQ(runner.lastError, 0) << c.held;
        const auto after = Emulator().GetMotionCounters();
        EXPECT_EQ(after.underruns > before.underruns, c.runsDry) << c.held;
        EXPECT_EQ(after.positionsRefused, 0u) << c.held;
        const double heldSeconds = static_cast<double>(module.Clock().HeldUs() - heldBefore) * 1e-6;
        if (!c.stream) {
            EXPECT_GE(heldSeconds, 0.9 * stall.count() * timeScale)
                << c.held << ": the module's time stood still while its threads were held off";
        }
        EXPECT_EQ(Emulator().GetSnapshot().counters[0], 0) << c.held;
    }
}

// One failed driver call closes the link once, with the operator message of -1201; the
// program then ends with -1201.
TEST_F(RealMachineLinkTest, AFailedDriverCallClosesTheLinkOnce)
{
    MessageLines messages;
    ASSERT_TRUE(machine->InitInOut());
    const ModuleId id = TheIoMapping.GetPrimaryModule()->GetModuleId();
    // The module holds the program at its first step, so that it still runs when the link
    // goes down, however late the test looks.
    Emulator().SetHoldTrigger([](const std::int32_t* counters) { return counters[0] > 0; });
    machine->RunText("%\nG1 X40 F1200\nG1 Y40\nM30\n");
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().positionsBuffered > 100; }));
    // The link goes down under the machine: its next call fails.
    TheDriver.load()->CloseModule(id);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(runner.lastError, NetworkError);
    EXPECT_FALSE(machine->safety.IsOperative());
    EXPECT_TRUE(machine->DriverFailed());
    const std::string text = GetErrorText(Error_t(NetworkError));
    const auto lines = messages.WaitLines(1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1) << "told once";
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopLinkDown);
}

// The stop states in their order: each row takes the strongest condition away, and the
// next one decides. Inputs: e-stop (module halts), servo ready of X, alarms 1 and 2, the
// X limit- switch (the module's stop condition).
TEST_F(RealMachineLinkTest, StopStatesAreRaisedInTheirOrder)
{
    // Servo-ready inputs of motors 0..4 and the alarm and limit inputs.
    const std::vector<std::pair<int, int>> inputs = {
        {SafetySignal::ServoReadyIn + 0, 31}, {SafetySignal::ServoReadyIn + 1, 32},
        {SafetySignal::ServoReadyIn + 2, 33}, {SafetySignal::ServoReadyIn + 3, 30},
        {SafetySignal::ServoReadyIn + 4, 35}, {SafetySignal::Alarm1In, 10},
        {SafetySignal::Alarm2In, 12},         {20, 13},
    };
    for (const auto& [signal, pin] : inputs) ASSERT_TRUE(TheIoMapping.AssignInputPin(signal, pin, false, ""));
    constexpr int XReadyBit = 9;
    for (const int bit : {9, 10, 11, 8, 12}) Emulator().SetInput(bit, true);
    ASSERT_TRUE(machine->InitInOut());

    struct Row {
        const char* what;
        std::function<void()> change;
        std::int32_t code;
        std::uint32_t detail;
        bool stopSent;
    };
    const std::vector<Row> rows = {
        {"all at once: the e-stop",
         [&] {
             Emulator().SetInput(EStopBit, false);
             Emulator().SetInput(XReadyBit, false);
             Emulator().SetInput(0, true);
             Emulator().SetInput(2, true);
             Emulator().SetInput(3, true);
         },
         -101, 0, false},
        {"e-stop released: the X drive", [&] { Emulator().SetInput(EStopBit, true); }, -105, 1, true},
        {"drive ready: the second alarm", [&] { Emulator().SetInput(XReadyBit, true); }, -104, 0, true},
        {"second alarm off: the first", [&] { Emulator().SetInput(2, false); }, -103, 0, true},
        {"alarms off: the limit switch", [&] { Emulator().SetInput(0, false); }, -102, 0, false},
        {"switch left: none",
         [&] { Emulator().SetInput(3, false); }, 0, 0, false},
    };
    std::vector<std::string> failures;
    runner.body = [&](LinkedRealMachine& m) {
        for (const Row& row : rows) {
            row.change();
            // Until the check finds the row's state, at most 50 times: a status report
            // that left the module before the change still shows the state before it, and
            // on a busy computer three polls may not yet have fetched a fresh one.
            Error_t caught(0);
            bool stopSent = false;
            for (int attempt = 0; attempt < 50; ++attempt) {
                // The module holds a stop until its buffer is cleared (as the wait for
                // standstill does after every stop); the states still present come back.
                m.SleepMs(50);
                TheDriver.load()->ClearBuffer(TheIoMapping.GetPrimaryModule()->GetModuleId());
                // Polls far enough apart that each fetches a fresh status report.
                for (int i = 0; i < 3; ++i) {
                    m.SleepMs(300);
                    m.DoPollIo(true);
                }
                const std::uint64_t stopsBefore = StopRecords();
                caught = Error_t(0);
                try {
                    m.CheckMachineStop(true);
                } catch (const Error_t& e) {
                    caught = e;
                }
                TheDriver.load()->Flush(TheIoMapping.GetPrimaryModule()->GetModuleId(), true);
                stopSent = StopRecords() > stopsBefore;
                if (caught.GetCode() == row.code && caught.GetDetail() == row.detail) break;
            }
            if (caught.GetCode() != row.code || caught.GetDetail() != row.detail || stopSent != row.stopSent)
                failures.push_back(std::string(row.what) + ": code " + std::to_string(caught.GetCode()) + " detail " +
                                   std::to_string(caught.GetDetail()) + " stop " + std::to_string(stopSent));
            if (row.code != 0) {
                EXPECT_TRUE(m.GetFlags() & BackEnd::stateBreak) << row.what;
            }
        }
    };
    ASSERT_TRUE(RunToEnd(""));
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Backlash compensation reaches the module: after a move back, its counter carries half
// the backlash below the programmed position, and the position read back is the
// programmed one.
TEST_F(RealMachineLinkTest, TheModuleCountsTheBacklashOffsetOfTheLastDirection)
{
    TheMachineConfig.BacklashEna = 1;
    TheMachineConfig.Axes[0].Backlash = 0.1; // half of it: 20 counts
    ASSERT_TRUE(machine->InitInOut());
    ASSERT_TRUE(RunToEnd("%\nG1 X10 F600\nG1 X5\nM30\n"));
    EXPECT_EQ(runner.lastError, 0);
    const int half = RoundToInt(0.05 * CountsPerUnit);
    EXPECT_EQ(Emulator().GetSnapshot().counters[0], RoundToInt(5 * CountsPerUnit) - half);
    EXPECT_EQ(StreamedSteps()[0], RoundToInt(5 * CountsPerUnit) - half);
    EXPECT_NEAR(machine->GetCurrentPosition()[0], 5.0, 1e-9);
}

// An engraver's S change on the point itself: both points lie on it, and the change comes
// at the start of the cycle (no division by zero).
TEST_F(RealMachineLinkTest, APwmChangeOnThePointItselfComesAtTheStartOfTheCycle)
{
    ASSERT_TRUE(machine->InitInOut());
    double pwmTime = -1.0;
    runner.body = [&](LinkedRealMachine& m) {
        PlannerState& s = m.Planner().State();
        s.engraverMode = true;
        s.pendSCount = 1;
        s.pendSStartX = s.lastOutPos[0];
        s.pendSStartY = s.lastOutPos[1];
        m.NextPosition(s.lastOutPos, PositionOptional);
        pwmTime = s.pwmTime;
        s.engraverMode = false;
        s.pendSCount = 0;
    };
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(pwmTime, 0.0);
}
