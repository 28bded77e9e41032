#pragma once

#include "core/AxisAssignment.h"
#include "core/MessageSink.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "interpreter/GCodeParser.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/RecordingFrontEnd.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects what the interpreter tells the operator.
class MessageCapture : public MessageSink {
public:
    MessageCapture() { TheMessageList = this; }
    ~MessageCapture() { TheMessageList = nullptr; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    void AddLine(const std::string& text) override
    {
        std::lock_guard guard(lock_);
        lines_.push_back(text);
    }
    void Clear() override
    {
        std::lock_guard guard(lock_);
        lines_.clear();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// How a run ended, as the run control reads it.
struct RunResult {
    int32_t endState = 0;
    int32_t code = 0;
    int32_t line = 0;
    int32_t column = 0;
    int32_t length = 0;
    std::string message;
};

// The interpreter on a fresh data root: nine axes X..W with 1000 steps per unit (position
// tolerance 0.0005), soft limits -1000..1000, 100 units per second at most (F6000), and
// the simulated machine's view as the attached view, driven through a recording front
// end. Everything is shut down afterwards.
class InterpreterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, AxisLayoutSettings{});
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.Resolution = 1000.0;
            axis.MaxVelocity = 100.0;
            axis.MinPosition = -1000.0;
            axis.MaxPosition = 1000.0;
        }
        TheMachineConfig.CheckLimits();
        OpenParameterFiles();
        InitMachineStates();
        ActiveMachineState = SimState;
    }

    void TearDown() override
    {
        parser_.reset();
        frontEnd_.reset();
        ShutDownMachineStates();
        ResetGlobals();
    }

    static void ResetGlobals()
    {
        CloseParameterFiles();
        ParameterFilesLoaded = false;
        TheMachineConfig = MachineConfig();
        TheGeneralConfig = GeneralConfig();
        TheAxisAssignment = AxisAssignment();
        ConfigTransformSet& nodes = GetConfigTransforms(TheMachineConfig);
        for (int n = 1; n <= ConfigTransformSet::NumWork; ++n) {
            nodes.Work(n).Clear();
            nodes.Work(n).SetOffset(AxisVector());
        }
    }

    // A program file in the data root.
    std::string WriteProgram(const std::string& text, const std::string& name = "program.nc")
    {
        return root_.Write(name, text).string();
    }

    // A file in the macro folder.
    void WriteMacro(const std::string& name, const std::string& text)
    {
        root_.Write("macros/" + name, text);
        ASSERT_EQ(GetMacroDir(), (root_.Path() / "macros").string());
    }

    // Loads the program text as a file and runs it from "%".
    RunResult Run(const std::string& program, int execLevel = ExecLevelSimulated)
    {
        return RunFile(WriteProgram(program), execLevel);
    }

    // Runs the program file at the path from "%".
    RunResult RunFile(const std::string& path, int execLevel = ExecLevelSimulated)
    {
        LoadFile(path, execLevel);
        return Execute();
    }

    // Loads the program file at the path, ready to run from "%" with Execute.
    GCodeParser& LoadFile(const std::string& path, int execLevel = ExecLevelSimulated)
    {
        Attach(std::make_unique<GCodeParser>(), execLevel);
        parser_->NewMainText(path);
        parser_->AttachMachine(frontEnd_.get(), SimState);
        parser_->Rewind();
        return *parser_;
    }

    // Runs a direct text (an MDI line).
    RunResult RunText(const std::string& text, int execLevel = ExecLevelSimulated)
    {
        Attach(std::make_unique<GCodeParser>(text), execLevel);
        parser_->AttachMachine(frontEnd_.get(), SimState);
        return Execute();
    }

    // The parser set up for a run of the program, for tests that set the run context.
    GCodeParser& Load(const std::string& program, int execLevel = ExecLevelSimulated)
    {
        return LoadFile(WriteProgram(program), execLevel);
    }

    RunResult Execute(const std::string& label = "%")
    {
        RunResult result;
        result.endState = parser_->ExecuteProgram(label);
        result.code = parser_->IsErrorFree() ? 0 : parser_->GetErrorCode();
        parser_->GetErrorPosition(result.line, result.column, result.length);
        result.message = parser_->GetMessage();
        return result;
    }

    // The motion calls of the last run.
    std::vector<RecordingFrontEnd::Call> Moves() const { return frontEnd_->CallsOf(RecordingFrontEnd::Op::AddLine); }

    // X of every move of the last run.
    std::vector<double> MovesX() const
    {
        std::vector<double> xs;
        for (const auto& call : Moves()) xs.push_back(call.target[0]);
        return xs;
    }

    double Var(int number) const { return parser_->GetPrivateView()->GetVar(number); }

    TempDataRoot root_;
    // Where the machine stands when a run starts (machine coordinates); the origin unless set.
    AxisVector machineStart_;
    std::unique_ptr<RecordingFrontEnd> frontEnd_;
    std::unique_ptr<GCodeParser> parser_;

private:
    void Attach(std::unique_ptr<GCodeParser> parser, int execLevel)
    {
        parser_.reset();
        // A recording stage that can be put where the machine stands.
        struct StandingFrontEnd : RecordingFrontEnd {
            using RecordingFrontEnd::RecordingFrontEnd;
            using RecordingFrontEnd::SetMachinePosition;
        };
        auto standing = std::make_unique<StandingFrontEnd>(execLevel);
        standing->SetMachinePosition(machineStart_);
        frontEnd_ = std::move(standing);
        frontEnd_->SetMachineState(SimState);
        parser_ = std::move(parser);
    }
};
