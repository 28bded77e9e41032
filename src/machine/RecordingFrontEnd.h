#pragma once

// A FrontEnd that writes down every call with its arguments (the three queries
// GetExecLevel, GetExecMode and GetPosition are answered, not written down), for the
// tests of everything that drives a FrontEnd. Besides recording it behaves as an
// immediate stage (ImmediateFrontEnd), as the simulated machine does. Safe to read from
// another thread while the driving thread records.

#include "machine/ImmediateFrontEnd.h"

#include <mutex>
#include <string>
#include <vector>

class RecordingFrontEnd : public ImmediateFrontEnd {
public:
    enum class Op {
        StartProgram,
        ResetRunFlags,
        EndProgram,
        AddLine,
        AddArc,
        SetMotionStart,
        SetViewFlag,
        BeginRadiusComp,
        AddProgrammedLine,
        AddProgrammedArc,
        EndRadiusComp,
        AddCmd,
        WaitIdle,
        SetLine,
        SetMachineState,
        SetMaxRpm,
        SetExecMode,
    };

    // One call. Only the fields of the operation's arguments are set; the rest stay 0.
    struct Call {
        Op op = Op::StartProgram;
        std::int32_t line = 0;      // the FrontEnd line at the time of the call
        std::string text;           // StartProgram: file name
        AxisVector target;          // AddLine, AddArc, AddProgrammedLine/Arc
        Point3D point;              // AddArc, AddProgrammedArc: centre; SetMotionStart: start
        double value = 0.0;         // AddLine, AddArc: feed; SetMaxRpm: speed
        int number = 0;             // AddArc, AddProgrammedArc: normal axis; SetMotionStart:
                                    // G number; SetLine: line; SetExecMode: mode
        int tag = 0;                // SetMotionStart
        bool flag = false;          // AddLine: rapid; AddArc, AddProgrammedArc: clockwise;
                                    // SetViewFlag: flag
        bool keepC = false;         // AddLine
        Condition* condition = nullptr; // AddLine
        CommandWord word;           // AddCmd
        MachineState* view = nullptr;   // SetMachineState
    };

    explicit RecordingFrontEnd(int execLevel = ExecLevelPreview) : ImmediateFrontEnd(execLevel) {}

    std::vector<Call> Calls() const;
    // The calls of one operation, in order.
    std::vector<Call> CallsOf(Op op) const;
    void ClearCalls();

    // One line of text per call, numbers written locale-independently, e.g.
    // "AddLine X10 Y0 Z0 A0 B0 C0 U0 V0 W0 F100 rapid=0 keepC=1" (line prefix "N12 ").
    static std::string Describe(const Call& call);
    static const char* OpName(Op op);

    void StartProgram(const std::string& fileName) override;
    void ResetRunFlags() override;
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis, bool clockwise) override;
    void SetMotionStart(const Point3D& start, int gNumber, int tag) override;
    void SetViewFlag(bool flag) override;
    void BeginRadiusComp() override;
    void AddProgrammedLine(const AxisVector& target) override;
    void AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise) override;
    void EndRadiusComp() override;
    void AddCmd(const CommandWord& word) override;
    void WaitIdle() override;
    void SetLine(std::int32_t line) override;
    void SetMachineState(MachineState* view) override;
    void SetMaxRpm(double rpm) override;
    void SetExecMode(int mode) override;

protected:
    void Record(const Call& call);
    // The call with its operation and the current line filled in.
    Call NewCall(Op op) const;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};
