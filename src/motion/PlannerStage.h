#pragma once

// The look-ahead planner as a FrontEnd stage: the interpreter's motion calls go to a
// LookaheadPlanner feeding a PointSink, as they go on the real machine. Used where the
// interpreter drives the planner without the real machine around it: the tests (with a
// recording sink) and the planner benchmark (with a counting one). The real machine is
// such a stage over itself as the sink, and adds the machine's own effects of the modal
// commands (the pause, the deferred stop) to AddCmd.
//
// Modal commands are planned as on the real machine: the release rule, the change that
// travels with the motion, and the look-ahead transformation taken over after the
// interpreter scaled or turned the executing view. Their effects on the machine (spindle,
// outputs, dwell time, pause, homing) are the real machine's, through the two command
// hooks; here a dwell or homing only makes the machine stand first.
//
// Driven by one thread (the interpreter's); GetPosition asks the sink.

#include "machine/FrontEnd.h"
#include "motion/LookaheadPlanner.h"

class PointSink;

class PlannerStage : public FrontEnd {
public:
    // The sink is not owned and outlives the stage. Attach a view (SetMachineState)
    // before a run: it is the executing view.
    explicit PlannerStage(PointSink& sink);

    LookaheadPlanner& Planner() { return planner_; }

    void StartProgram(const std::string& fileName) override;
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool cTurn) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    void SetMotionStart(const Point3D& start, int gNumber, int tag) override;
    void AddCmd(const CommandWord& word) override;
    void WaitIdle() override;
    int GetExecLevel() override { return ExecLevelReal; }
    void SetMaxRpm(double rpm) override;
    void SetExecMode(int mode) override;
    int GetExecMode() override;
    AxisVector GetPosition() override;

protected:
    // The machine's part of a modal command before its change is recorded: false when the
    // command is done and makes no change. Here a dwell and homing only wait for
    // standstill, and an output word is left to the machine.
    virtual bool CommandBeforeChange(const CommandWord& word);
    // The machine's part after the look-ahead view has the change and before the change
    // travels with the motion. Nothing here.
    virtual void CommandAfterChange(const CommandWord&) {}

private:
    PointSink& sink_;
    LookaheadPlanner planner_;
};
