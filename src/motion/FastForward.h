#pragma once

// The stage a run from a chosen line is prepared on: the interpreter runs the program up
// to the line before the start against it. It moves nothing and waits for nothing; every
// modal command takes effect in its view at once, and it keeps only the machine position
// at which the last move ends (with the knife's angle after an arc on a knife cutter).
// One tracker lives for one preparation, on the caller's thread.

#include "machine/FrontEnd.h"

class GCodeParser;

class FastForward : public FrontEnd {
public:
    // The interpreter that runs against the tracker (kept, not used); whether the machine
    // carries a tangential knife is read from the configuration now.
    explicit FastForward(GCodeParser* parser);

    // The machine stands here (machine coordinates) before the first move.
    void StartAt(const AxisVector& machinePosition) { endPos_ = machinePosition; }
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool turnC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    // Keeps the start point; the G number and the tag are not kept.
    void SetMotionStart(const Point3D& start, int gNumber, int tag) override;
    void AddCmd(const CommandWord& word) override;
    int GetExecLevel() override { return ExecLevelSimulated; }
    // Where the machine stands for the interpreter when it synchronises (after a macro or
    // a subprogram): the end of the last move, as it does on a machine. Without it the
    // interpreter would take the machine to stand at zero and lose its place.
    AxisVector GetPosition() override { return endPos_; }

    virtual bool IsFastForward() const { return true; }
    // The machine position at the end of the last move; zero before any.
    virtual void GetEndPosition(AxisVector& position) const { position = endPos_; }

private:
    AxisVector ToMachine(const AxisVector& target) const;

    AxisVector endPos_;
    GCodeParser* parser_;
    bool knifeMachine_;
};
