#pragma once

// The sink into which the G-code interpreter writes a program's motion and modal commands.
// The interpreter never knows what stands behind it: the same stream of calls drives the
// real machine, the simulated machine, the tool-path preview, the run-from-line tracker
// and the radius compensation (which corrects the stream and forwards it to another
// FrontEnd).
//
// Order of a program run: SetMachineState (on attaching), SetExecMode 0, StartProgram,
// SetExecMode 1 around the start (or resume) macro, SetExecMode 0; then per line SetLine
// followed by the line's AddCmd, SetMotionStart, AddLine and AddArc calls, with WaitIdle
// where positions are read; at the stop or end ResetRunFlags, SetExecMode 3 around the
// stop or end macro; finally EndProgram and SetExecMode 0.
//
// A FrontEnd is driven by exactly one thread (its back end's worker thread for the
// machines, the GUI thread for the preview). The machine stages may throw Error_t out of
// AddLine, AddArc, AddCmd and WaitIdle, above all -100 when a stop arrives while they
// wait; the exception unwinds the interpreter.

#include "core/Coordinates.h"
#include "machine/CommandWord.h"
#include "machine/ThcState.h"

#include <atomic>
#include <cstdint>
#include <string>

class Condition;
class MachineState;

// Execution levels (GetExecLevel).
constexpr int ExecLevelPreview = 0;   // also the radius compensation
constexpr int ExecLevelSimulated = 1; // also the run-from-line tracker
constexpr int ExecLevelReal = 2;

// Execution phases of a run (SetExecMode).
constexpr int ExecModeProgram = 0;
constexpr int ExecModeStartMacro = 1; // program-start or resume macro
constexpr int ExecModeEndMacro = 3;   // program-stop or program-end macro

class FrontEnd {
public:
    FrontEnd() = default;
    // The stage does not own its view.
    virtual ~FrontEnd() = default;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // A program run begins (the file name of the program).
    virtual void StartProgram(const std::string& fileName);
    // Clears the break and pause state after a program stop.
    virtual void ResetRunFlags();
    // The run ended, normally or by an error.
    virtual void EndProgram();
    // A straight move to a target in program coordinates of the view's current
    // transformation. feed: path speed, -1 with `rapid` for a rapid move. condition: a
    // probing move's end condition, or null. keepC: false lets a tangential knife turn
    // outside the path.
    virtual void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) = 0;
    // An arc to the target around the centre (program coordinates), in the plane normal
    // to `normalAxis` (2: XY, 1: ZX, 0: YZ).
    virtual void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                        bool clockwise) = 0;
    // The start point (X, Y, Z) of the following motion with its G number (1 line, 2 or 3
    // arc, 0 at the end of a compensated contour) and a tag (0 from the interpreter, the
    // radius compensation's state otherwise).
    virtual void SetMotionStart(const Point3D& start, int gNumber, int tag);
    // Kept only by the preview: true at the first line of a stretch with limit errors.
    virtual void SetViewFlag(bool flag);
    // The programmed, uncompensated contour while radius compensation is active; only
    // the preview draws it.
    virtual void BeginRadiusComp();
    virtual void AddProgrammedLine(const AxisVector& target);
    virtual void AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise);
    virtual void EndRadiusComp();
    // One modal command, in program order with the motion.
    virtual void AddCmd(const CommandWord& word) = 0;
    // Blocks until everything given so far has been executed.
    virtual void WaitIdle();
    // ExecLevelPreview, ExecLevelSimulated or ExecLevelReal.
    virtual int GetExecLevel();
    // The program line whose output follows.
    virtual void SetLine(std::int32_t line);
    // Attaches the stage to a view (and its torch-height state to the same view).
    virtual void SetMachineState(MachineState* view);
    // The highest spindle speed of the current tool.
    virtual void SetMaxRpm(double rpm);
    // The execution phase of the run (ExecModeProgram, ...StartMacro, ...EndMacro).
    virtual void SetExecMode(int mode);
    virtual int GetExecMode();
    // The stage's current position (machine coordinates for the machine stages).
    virtual AxisVector GetPosition();

    std::int32_t GetLine() const { return line.load(std::memory_order_relaxed); }
    MachineState* GetMachineState() const { return view; }

    // The torch-height state of the stage's view.
    ThcState thc;

protected:
    // The line given by SetLine; the GUI reads it while the worker writes it.
    std::atomic<std::int32_t> line{0};
    MachineState* view = nullptr;
};
