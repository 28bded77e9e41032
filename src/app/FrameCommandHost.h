#pragma once

// The main window's side of the command lines (CommandLineHost): the guards of manual
// actions (homing, the machine state, the user's rights), the active machine and the
// window's interpreter, the Start element and the user-macro buttons. Made and owned by
// the window; GUI thread only.

#include "runctl/CommandLines.h"

class Corvanto2Frame;

class FrameCommandHost : public CommandLineHost {
public:
    explicit FrameCommandHost(Corvanto2Frame& frame) : f_(frame) {}

    bool CheckHoming(bool proceed) override;
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorOpen) override;
    bool CheckRight(int rightId, bool silent) override;
    void ReportMachineRunning() override;
    double GetVar(int number) override;
    void RunText(const std::string& text) override;
    AxisVector GetCurrentPosition() override;
    int GetCurrTransNum() override;
    void StopJog() override;
    void ResetOffsetChanged() override;
    void EnableJogging() override;
    void SetStartChecked(bool on) override;
    void EnableMacroButtons(bool run, bool stop) override;

private:
    Corvanto2Frame& f_;
};
