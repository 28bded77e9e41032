#pragma once

// The real machine connected to an emulated Tarvik through the real driver on an
// in-memory wire: the module runs its cycles TimeScale times faster than real time, and
// the machine sleeps and keeps its clock on the same scale, so that a second of machine
// time passes in a tenth of a second. Axes X, Y, Z, A and B on motors 0..4 (motor 5 is
// free), 400 counts per unit; the e-stop is mapped (inverted, the loop closed), the PWM
// output on pin 17, the charge pump on pin 16, the spindle on pin 24 and the mist on pin 26.
// Every record the module executes is kept. Programs are run from G-code text or files
// by the interpreter, or by a script body on the worker thread.

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "driver/src/LinkCommands.h"
#include "interpreter/GCodeParser.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "motion/ProgramRunner.h"
#include "motion/RealMachine.h"
#include "motion/SafetyHost.h"
#include "motion/TraceBuffer.h"

#include "EmulatedModules.h"
#include "MachineStateFixture.h"
#include "ModuleOnWire.h"
#include "SimulationFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The real machine on the test's time scale, with its stream seams counted.
class LinkedRealMachine : public RealMachine {
public:
    LinkedRealMachine(ProgramRunner* runner, double timeScale) : RealMachine(runner), scale_(timeScale) {}
    ~LinkedRealMachine() override
    {
        // The shut-down switches outputs through the worker and sleeps on this clock.
        ShutdownInOut();
        StopThread();
    }

    void SleepMs(int ms) override
    {
        const double slept = ms + lateWakeMs.load();
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(slept * 1000.0 / scale_)));
    }
    std::int64_t ClockMs() override
    {
        const auto real = std::chrono::steady_clock::now() - start_;
        return static_cast<std::int64_t>(std::chrono::duration<double, std::milli>(real).count() * scale_);
    }
    void NextPosition(const AxisVector& position, int mode) override
    {
        ++sinceLastPoll_;
        ++positionsHanded;
        RealMachine::NextPosition(position, mode);
    }
    void DoPollIo(bool flush) override
    {
        if (!flush) ++forcedPolls;
        if (sinceLastPoll_ > maxPositionsBetweenPolls) maxPositionsBetweenPolls = sinceLastPoll_;
        sinceLastPoll_ = 0;
        RealMachine::DoPollIo(flush);
        if (recordLevels) levels.emplace_back(positionsHanded.load(), GetModuleWord());
    }

    using RealMachine::CheckMachineStop;
    using RealMachine::GetInternalActPos;
    using RealMachine::SwitchThc;
    // The Modbus schedule taken as running (worker data: set it while the worker idles).
    void SetModbusOn(bool on) { modbusOn_ = on; }

    // Worker data: read while the worker waits.
    std::atomic<int> forcedPolls{0};
    std::atomic<int> maxPositionsBetweenPolls{0};
    std::atomic<long> positionsHanded{0};
    // A busy computer: every pause of the machine's thread ends this much later (ms of
    // machine time) than it asked for.
    std::atomic<int> lateWakeMs{0};
    // With recordLevels, every poll keeps (positions handed so far, the module's fill
    // level).
    bool recordLevels = false;
    std::vector<std::pair<long, int>> levels;

private:
    const double scale_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int sinceLastPoll_ = 0;
};

// Runs a script body on the worker, or the interpreter on a G-code file or text; keeps
// the interpreter error of the last run.
class LinkRunner : public ProgramRunner {
public:
    RunEnd Run(FrontEnd& machine, const std::string* text) override
    {
        lastError = 0;
        try {
            if (body) {
                body(static_cast<LinkedRealMachine&>(machine));
                return RunEnd::Normal;
            }
            if (main && !text) {
                main->ExecuteProgram("%");
                Keep(*main);
                return lastError == 0 ? RunEnd::Normal : lastError == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
            }
            std::unique_ptr<GCodeParser> parser;
            if (!file.empty()) {
                parser = std::make_unique<GCodeParser>();
                parser->NewMainText(file);
            } else {
                parser = std::make_unique<GCodeParser>(text ? *text : std::string());
            }
            parser->AttachMachine(&machine, machine.GetMachineState());
            parser->Rewind();
            parser->ExecuteProgram("%");
            Keep(*parser);
        } catch (const Error_t& e) {
            lastError = e.GetCode();
        }
        return lastError == 0 ? RunEnd::Normal : lastError == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
    }

    // The error of the run and its line.
    void Keep(GCodeParser& parser)
    {
        lastError = parser.GetErrorCode();
        std::int32_t column = 0;
        std::int32_t length = 0;
        std::int32_t line = 0;
        parser.GetErrorPosition(line, column, length);
        lastErrorLine = line;
    }

    std::function<void(LinkedRealMachine&)> body;
    // A program file to run instead of the text.
    std::string file;
    // With `main`, a run of the loaded program (RunProgram) executes this interpreter as
    // the main window executes its own: the test attaches it, rewinds it and gives it its
    // run context; what one run leaves the next (the state at its stop, for a resume) stays.
    GCodeParser* main = nullptr;
    std::atomic<int> lastError{0};
    // The line the interpreter names with the error of the last run.
    std::atomic<int> lastErrorLine{0};
};

// A configuration pair the module stored, in the order they came.
using ConfigPair = std::pair<int, int>;

class RealMachineLinkTest : public MachineStateTest {
protected:
    static constexpr double TimeScale = 10.0;
    static constexpr double CountsPerUnit = 400.0;
    // The scale of this test's module and machine: a fixture that must run in real time
    // sets it in its constructor.
    double timeScale = TimeScale;
    // Pins of the mapped signals.
    static constexpr int EStopPin = 11;
    static constexpr int EStopBit = 1;
    static constexpr int PwmPin = 17;
    static constexpr int ChargePumpPin = 16;
    static constexpr int SpindlePin = 24;
    static constexpr int MistPin = 26;
    // Input pins 10..15 are the module's input bits 0..5.
    static constexpr int FirstInputPin = 10;

    void SetUp() override
    {
        MachineStateTest::SetUp();
        // The link first: it starts from a fresh general configuration.
        EmulatorConfig config;
        config.kind = ModuleKind();
        config.mac = ModuleMacA;
        config.estopInput = EStopBit;
        config.estopActiveHigh = false;
        config.restingInputs = 1u << EStopBit;
        ConnectModule(config);
        Emulator().SetRecordObserver([this](const DecodedCommand& record) { Observe(record); });

        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 0, 0, 0, 0}, AxisLayoutSettings{});
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.Resolution = CountsPerUnit / 4.0;
            axis.MaxVelocity = 50.0;
            axis.WorkAcceler = 500.0;
            axis.StopAcceler = 1000.0;
            axis.MaxJumpVel = 10.0;
            axis.MinPosition = -1e4;
            axis.MaxPosition = 1e4;
        }
        TheMachineConfig.CheckLimits();
        TheMachineConfig.DrumAxis = -1;
        TheGeneralConfig.MaxBendAngle = 120.0;
        TheGeneralConfig.MaxStopAngle = 30.0;
        TheGeneralConfig.TrajectTol = 0.01;
        TheGeneralConfig.CvAcceler = 400.0;
        TheGeneralConfig.CenterTolerance = 0.01;
        TheGeneralConfig.PwmFreq = 0.05;
        ActiveMachineState = RealState;
        RealState->SetSoftLimitsOn(false);

        ListModules(TheIoMapping, {ModuleMacA});
        EXPECT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
        EXPECT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, EStopPin, true, ""));
        EXPECT_TRUE(TheIoMapping.AssignOutputPin(5, PwmPin, ""));
        EXPECT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::ChargePumpOut, ChargePumpPin, ""));
        EXPECT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::SpindleForwardOut, SpindlePin, ""));
        EXPECT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::MistCoolantOut, MistPin, ""));
        TheIoMapping.CloseModules();

        machine = std::make_unique<LinkedRealMachine>(&runner, timeScale);
        ASSERT_TRUE(machine->Start());
    }
    void TearDown() override
    {
        machine.reset();
        Disconnect();
        StateChange::Init();
        MachineStateTest::TearDown();
    }

    // The kind of the emulated module (a Tarvik; its torch-height variant for plasma).
    virtual EmulatedKind ModuleKind() const { return EmulatedKind::Tarvik; }
    // The module and TheDriver: here the emulator on an in-memory wire of the test
    // computer, running on the test's time scale.
    virtual void ConnectModule(const EmulatorConfig& config)
    {
        scope_ = std::make_unique<EmulatedDriverScope>();
        module_ = std::make_unique<ModuleOnWire>(scope_->computer.Wire0(), config, timeScale);
    }
    virtual void Disconnect()
    {
        extra_.clear();
        module_.reset();
        scope_.reset();
    }
    virtual ModuleEmulator& Emulator() { return module_->Emulator(); }
    // The module on the in-memory wire (none where a fixture puts it elsewhere).
    ModuleOnWire* WireModule() { return module_.get(); }
    // A further module on the in-memory wire of the first, on the same time scale.
    ModuleEmulator& AddModule(const EmulatorConfig& config)
    {
        extra_.push_back(std::make_unique<ModuleOnWire>(scope_->computer.Wire0(), config, timeScale));
        return extra_.back()->Emulator();
    }

    // Runs the program text (or the script body) to its end; false when it did not end
    // within the time limit.
    bool RunToEnd(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        machine->RunText(text);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (machine->IsBusy() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !machine->IsBusy();
    }

    // Waits until the jog, move or handwheel jog has ended (the worker is idle again).
    bool WaitManualIdle(int ms = 5000)
    {
        return WaitUntil([&] { return !(machine->GetFlags() & (BackEnd::stateBusy | BackEnd::stateHandWheel)); },
                         ms);
    }
    // The main window's I/O poll, on a status the module sent after everything that
    // happened so far.
    void PollFresh()
    {
        TheDriver.load()->Flush(TheIoMapping.GetPrimaryModule()->GetModuleId(), true);
        machine->PollIo();
    }
    // The module's output bit of the signal's first pin.
    static int OutputBit(int signal)
    {
        const OutputSignal* output = TheIoMapping.GetOutput(signal);
        const IoModuleBase* module = output->modules[0];
        return module->GetOutputBit(output->pins[0].GetPinNumber() - module->GetFirstPin());
    }

    std::vector<ConfigPair> ConfigPairs()
    {
        std::lock_guard lock(mutex_);
        return configPairs_;
    }
    // The module's counters widened from the positions it was sent (motors 0..5).
    AxisIntVector StreamedSteps()
    {
        std::lock_guard lock(mutex_);
        return streamed_;
    }
    std::vector<AxisIntVector> StreamedPoints()
    {
        std::lock_guard lock(mutex_);
        return points_;
    }
    // Stop-motion records the module executed.
    std::uint64_t StopRecords()
    {
        std::lock_guard lock(mutex_);
        return stopRecords_;
    }
    // Positions records of a wheel jog the module executed: the wheel jog's loop has taken
    // the wheel's count it starts from once the first came (a turn before that would be
    // taken as its start and move nothing).
    std::uint64_t WheelRecords()
    {
        std::lock_guard lock(mutex_);
        return wheelRecords_;
    }
    void ClearRecords()
    {
        std::lock_guard lock(mutex_);
        configPairs_.clear();
        points_.clear();
    }
    // Sees every record the module executes as well (on the module's thread).
    void SetRecordWatcher(std::function<void(const DecodedCommand&)> watcher)
    {
        std::lock_guard lock(mutex_);
        watcher_ = std::move(watcher);
    }

    LinkRunner runner;
    std::unique_ptr<LinkedRealMachine> machine;

private:
    std::unique_ptr<EmulatedDriverScope> scope_;
    std::unique_ptr<ModuleOnWire> module_;
    std::vector<std::unique_ptr<ModuleOnWire>> extra_;

    void Observe(const DecodedCommand& record)
    {
        std::lock_guard lock(mutex_);
        if (watcher_) watcher_(record);
        if (record.code == LinkCmd::ConfigPair) configPairs_.emplace_back(record.output, record.state);
        if (record.code == LinkCmd::StopMotion) ++stopRecords_;
        if (record.code == LinkCmd::HandwheelPositions) ++wheelRecords_;
        if (record.code != LinkCmd::Positions) return;
        for (int m = 0; m < record.count && m < RealMachine::MaxModuleAxes; ++m) {
            const auto low = static_cast<std::uint16_t>(record.values[m]);
            streamed_[m] += static_cast<std::int16_t>(static_cast<std::uint16_t>(low - low_[m]));
            low_[m] = low;
        }
        points_.push_back(streamed_);
    }

    std::mutex mutex_;
    std::vector<ConfigPair> configPairs_;
    AxisIntVector streamed_;
    std::uint16_t low_[RealMachine::MaxModuleAxes] = {};
    std::vector<AxisIntVector> points_;
    std::uint64_t stopRecords_ = 0;
    std::uint64_t wheelRecords_ = 0;
    std::function<void(const DecodedCommand&)> watcher_;
};
