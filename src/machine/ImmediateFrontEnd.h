#pragma once

// A FrontEnd that executes everything at once, as the simulated machine would without
// its timing: command words are applied to the attached view (ExecuteStateChange), a
// motion start goes into the view's motion start and its letter G, every motion and
// command tags the view with the current line, a motion ends at its target at once, and
// WaitIdle leaves the view's position at the last target. The base of the recording
// stage of the tests (RecordingFrontEnd) and of the dry run's printing stage. Driven by
// one thread; GetPosition may be called from another.

#include "machine/FrontEnd.h"

#include <atomic>
#include <mutex>

class ImmediateFrontEnd : public FrontEnd {
public:
    explicit ImmediateFrontEnd(int execLevel = ExecLevelPreview) : execLevel_(execLevel) {}

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis, bool clockwise) override;
    void SetMotionStart(const Point3D& start, int gNumber, int tag) override;
    void AddCmd(const CommandWord& word) override;
    void WaitIdle() override;
    int GetExecLevel() override { return execLevel_; }
    void SetExecMode(int mode) override;
    int GetExecMode() override;
    // Machine coordinates of the last target (with no view attached: the target itself).
    AxisVector GetPosition() override;

protected:
    // Program coordinates in machine coordinates, with the view's current transformation
    // (unchanged with no view attached).
    AxisVector ToMachine(const AxisVector& program) const;
    // Moves to the target at once and tags the view with the current line.
    void MoveTo(const AxisVector& programTarget);
    void MoveToMachine(const AxisVector& machineTarget);
    // Puts the stage at a machine position (a jog or direct move of a machine stage).
    void SetMachinePosition(const AxisVector& machine);

private:
    const int execLevel_;
    std::atomic<int> execMode_{ExecModeProgram};
    mutable std::mutex mutex_;
    AxisVector position_; // guarded by mutex_
};
