#pragma once

// The interpreter fixture with what the M-code and tool tests share: an empty tool table
// and surface map, a spindle speed range, the command words a run sent, and a machine
// target that is also a back end.

#include "InterpreterFixture.h"

#include "machine/BackEnd.h"
#include "machine/SurfaceMapping.h"
#include "machine/ToolTable.h"

#include <string>
#include <vector>

// A machine target without hardware: records like the preview, answers as a back end
// with a spindle override, and lets a test request a stop at the moment a chosen
// variable word (#trigger) reaches it, as a stop key pressed while that line runs.
class StubMachine : public RecordingFrontEnd, public BackEnd {
public:
    explicit StubMachine(int execLevel = ExecLevelSimulated) : RecordingFrontEnd(execLevel) { SetFlags(stateBusy); }

    double spindleOverride = 100.0;
    int stopTrigger = -1;

    double GetSpindleOverride() override { return spindleOverride; }
    AxisVector GetCurrentPosition() override { return GetPosition(); }
    MachineState* GetExecutingView() override { return GetMachineState(); }
    std::int32_t Poll(std::int32_t) override
    {
        ThrowIfStopped();
        return static_cast<std::int32_t>(state_.load());
    }
    void AddCmd(const CommandWord& word) override
    {
        RecordingFrontEnd::AddCmd(word);
        if (word.code == '#' && word.number == stopTrigger) {
            ApplyStop(DeferralOn(), GetExecMode(), false);
            ThrowIfStopped();
        }
    }
};

class MCodeTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        GlobalToolTable.Clear();
        TheSurfaceMapping.Reset();
        TheGeneralConfig.MaxS = 30000.0;
    }

    void TearDown() override
    {
        ActiveBackEnd = nullptr;
        GlobalToolTable.Clear();
        TheSurfaceMapping.Reset();
        InterpreterTest::TearDown();
    }

    // Runs the program on a machine target of the test's.
    RunResult RunOn(RecordingFrontEnd& machine, const std::string& program)
    {
        parser_ = std::make_unique<GCodeParser>();
        parser_->NewMainText(WriteProgram(program));
        machine.SetMachineState(SimState);
        parser_->AttachMachine(&machine, SimState);
        parser_->Rewind();
        return Execute();
    }

    static std::vector<CommandWord> WordsOf(const RecordingFrontEnd& target)
    {
        std::vector<CommandWord> words;
        for (const auto& call : target.CallsOf(RecordingFrontEnd::Op::AddCmd)) words.push_back(call.word);
        return words;
    }

    std::vector<CommandWord> Words() const { return WordsOf(*frontEnd_); }

    // The words of the given codes, written like "M3", "m3", "L49", "#920=7", "T7", "P500".
    std::vector<std::string> Sent(const std::string& codes) const
    {
        std::vector<std::string> out;
        for (const CommandWord& word : Words()) {
            if (codes.find(word.code) == std::string::npos) continue;
            std::string text(1, word.code);
            if ((word.code == 'M' || word.code == 'm' || word.code == 'L') && word.number >= 0)
                text += std::to_string(word.number);
            else if (word.code == '#')
                text += std::to_string(word.number) + "=" + FormatValue(word.argument);
            else
                text += FormatValue(word.argument);
            out.push_back(text);
        }
        return out;
    }

    static std::string FormatValue(double value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }

    static ToolRecord Tool(int number, int place = 0)
    {
        ToolRecord tool;
        tool.numT = number;
        tool.numP = place;
        return tool;
    }
};
